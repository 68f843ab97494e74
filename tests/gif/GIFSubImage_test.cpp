/*
 * Tests TGIFSubImage's rendering: indexed bitmaps with a padded palette and a transparency mask,
 * QImage conversion, and drawing with scaling, clipping and tiling. They also cover bounds that
 * grow the screen, the DIB writer and reader with their row limits, and text sub-blocks. Inputs
 * come from GifBuilder, whose table entry i is (i*40, 255-i, i*7), so entry 0 is (0,255,0), entry
 * 1 is (40,254,7) and entry 2 is (80,253,14).
 */
#include "GifTestKit.h"

#include "gif/GIFDIB.h"
#include "gif/GIFQImage.h"
#include "support/Deadline.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace giftest;
using namespace gifstrings;
using platform::PixelFormat;
using platform::Rgb;

TEST(GIFSubImage, RendersTopDownWithThePaddedTableAndAMask)
{
    GifBuilder b;
    // Flags 0x01 set the transparent flag with index 2. A minimum code size of 4 lets index 9 be
    // coded, though the table has only four entries.
    b.header(3, 2, 4).graphicControl(0x01, 0, 2).frame(0, 0, 3, 2, {0, 1, 2, 3, 2, 9}, 4).trailer();
    Loaded l = Load(b.bytes);
    TGIFSubImage& frame = l.frame(0);
    std::vector<std::string> progress;
    l.image->OnProgress = [&](GifPersistent*, TProgressStage, int percent, bool, std::string_view m) {
        progress.push_back(std::string(m) + " " + std::to_string(percent));
    };
    const platform::Bitmap* bitmap = frame.GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->format(), PixelFormat::Indexed8);
    EXPECT_EQ(bitmap->palette.size(), 256u);
    // The pixels fill rows left to right, so row 1 starts with pixels[3], which is 3.
    EXPECT_EQ(bitmap->pixelIndex(0, 1), 3) << "row 0 is the top row";
    EXPECT_EQ(bitmap->pixelColor(1, 0), (Rgb{40, 254, 7}));
    // An index outside the table reads as the all-zero colour.
    EXPECT_EQ(bitmap->pixelColor(2, 1), (Rgb{})) << "index 9 is beyond the table";
    EXPECT_EQ(progress, (std::vector<std::string>{"Rendering... 0", "Rendering... 0", "Rendering... 100"}));
    ASSERT_TRUE(frame.HasMask());
    // The mask holds 1 where the index equals the transparent index 2, as at (2,0) and (1,1), and
    // 0 elsewhere.
    EXPECT_EQ(frame.GetMask()->pixelIndex(2, 0), 1u);
    EXPECT_EQ(frame.GetMask()->pixelIndex(1, 1), 1u);
    EXPECT_EQ(frame.GetMask()->pixelIndex(0, 0), 0u);

    // A transparent frame none of whose pixels is transparent draws opaque.
    GifBuilder opaque;
    // The transparent index is 3, but only indices 0 and 1 occur, so no mask is made.
    opaque.header(2, 1, 4).graphicControl(0x01, 0, 3).frame(0, 0, 2, 1, {0, 1}).trailer();
    l = Load(opaque.bytes);
    EXPECT_FALSE(l.frame(0).HasMask());
}

TEST(GIFSubImage, DrawsThroughQImageTopDownWithTransparencyAndClipped)
{
    GifBuilder b;
    // The frame sits at left 2 on a 4x2 screen and covers columns 2 to 4, one column past the
    // screen's edge.
    b.header(4, 2, 4).graphicControl(0x01, 0, 3).frame(2, 0, 3, 2, {0, 1, 3, 2, 3, 0}).trailer();
    Loaded l = Load(b.bytes);
    TGIFSubImage& frame = l.frame(0);
    const QImage plain = toQImage(*frame.GetBitmap());
    EXPECT_EQ(plain.format(), QImage::Format_Indexed8);
    EXPECT_EQ(plain.colorCount(), 256);
    // Frame pixel (0,0) is index 0, so (0,255,0); (0,1) is index 2, so (80,253,14).
    EXPECT_EQ(plain.pixel(0, 0), qRgb(0, 255, 0)) << "(0, 0) is the top left";
    EXPECT_EQ(plain.pixel(0, 1), qRgb(80, 253, 14));
    ASSERT_TRUE(frame.HasMask());
    const QImage masked = toQImage(*frame.GetBitmap(), frame.GetMask());
    EXPECT_EQ(masked.format(), QImage::Format_ARGB32_Premultiplied);
    // Both of these pixels hold index 3, the transparent index.
    EXPECT_EQ(qAlpha(masked.pixel(2, 0)), 0);
    EXPECT_EQ(qAlpha(masked.pixel(1, 1)), 0);
    EXPECT_EQ(masked.pixel(1, 0), qRgb(40, 254, 7));

    // Drawn into a picture-sized place twice as large: the frame's part, stretched by
    // nearest neighbour, with the overhanging column cut and transparent pixels untouched.
    QImage canvas(8, 4, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    frame.Draw(painter, QRect(0, 0, 8, 4), true, false);
    painter.end();
    // Doubling the 4x2 screen maps the frame's left 2 and width 3 to 4 and 6, so it would reach x
    // 9. The 8-wide place cuts columns 8 and 9.
    EXPECT_EQ(frame.ScaleRect(QRect(0, 0, 8, 4)), QRect(4, 0, 6, 4));
    EXPECT_EQ(canvas.pixel(3, 0), qRgb(255, 255, 255));
    // Canvas (4,1) scales back to frame pixel (0,0), which is index 0 and green.
    EXPECT_EQ(canvas.pixel(4, 1), qRgb(0, 255, 0));
    // Canvas (6,3) and (7,3) map to frame pixel (1,1), which is index 3, so the white underneath
    // shows through.
    EXPECT_EQ(canvas.pixel(6, 3), qRgb(255, 255, 255)) << "transparent";
    EXPECT_EQ(canvas.pixel(7, 3), qRgb(255, 255, 255)) << "transparent";
    QImage beyond(9, 4, QImage::Format_RGB32);
    beyond.fill(Qt::white);
    painter.begin(&beyond);
    // The target is one column wider than the place, and that column must stay white.
    frame.Draw(painter, QRect(0, 0, 8, 4), false, false);
    painter.end();
    EXPECT_EQ(beyond.pixel(8, 0), qRgb(255, 255, 255)) << "nothing beyond the picture's place";
}

TEST(GIFSubImage, TilesWithinThePlaceAtEveryPictureSizeStep)
{
    GifBuilder b;
    // A 10x10 frame of index 1 at (5,5) on a 20x20 screen.
    b.header(20, 20, 4).frame(5, 5, 10, 10, Bytes(100, 1)).trailer();
    Loaded l = Load(b.bytes);
    QImage canvas(60, 60, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    l.frame(0).Draw(painter, QRect(0, 0, 50, 50), true, true);
    painter.end();
    const QRgb frameColour = qRgb(40, 254, 7);
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 60; ++y) {
            // Tiles repeat every 20 pixels, the picture's size. For example x 47 gives 47 % 20 =
            // 7, which lies inside the frame, while anything at 50 or beyond is outside the place.
            const bool inTile = x < 50 && y < 50 && (x % 20) >= 5 && (x % 20) < 15 && (y % 20) >= 5 && (y % 20) < 15;
            ASSERT_EQ(canvas.pixel(x, y), inTile ? frameColour : qRgb(255, 255, 255)) << x << "," << y;
        }

    // A 1 x 1 picture tiles a large place in a draw a row, not one a pixel.
    GifBuilder dot;
    dot.header(1, 1, 4).frame(0, 0, 1, 1, {2}).trailer();
    l = Load(dot.bytes);
    QImage large(4000, 3000, QImage::Format_RGB32);
    // A 4000x3000 place must be filled within five seconds, and its last pixel must carry index
    // 2's colour.
    testsupport::finishWithin(std::chrono::seconds(5), [&] {
        QPainter p(&large);
        l.frame(0).Draw(p, large.rect(), false, true);
    });
    EXPECT_EQ(large.pixel(3999, 2999), qRgb(80, 253, 14));
}

TEST(GIFSubImage, BoundsGrowTheScreenWithWarnings)
{
    TGIFImage image;
    std::vector<std::string> warnings;
    image.OnCodecWarning = [&](GifPersistent*, TGIFSeverity, std::string_view m) { warnings.emplace_back(m); };
    image.Header.SetWidth(10);
    image.Header.SetHeight(10);
    TGIFSubImage frame(&image);
    // The bounds fit the 10x10 screen exactly, so there are no warnings and 8*7 = 56 indices.
    frame.DoSetBounds(2, 3, 8, 7);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(frame.CopyIndices().size(), 56u);
    frame.SetBounds(3, 9);
    // The new bounds reach past the screen, which widens to 11 with two warnings.
    EXPECT_EQ(image.GetWidth(), 11);
    EXPECT_EQ(warnings, (std::vector<std::string>{std::string(sBadWidth), std::string(sScreenSizeExceeded)}));
    EXPECT_EQ(frame.GetBoundsRect(), (GifRect{2, 3, 11, 10}));
    frame.GetScanline(6)[8] = 5;
    EXPECT_EQ(frame.GetPixel(8, 6), 5);
    // The height is still 7, so rows 0 to 6 exist and row 7 throws.
    EXPECT_THROW(frame.GetScanline(7), GIFException);
    EXPECT_THROW(frame.DoSetBounds(0, 0, 65535, 65535), GIFException);
    EXPECT_EQ(frame.GetBoundsRect(), (GifRect{2, 3, 11, 10})) << "a refused size changes nothing";
    EXPECT_EQ(frame.GetPixel(8, 6), 5);
}

TEST(GIFSubImage, DIBReaderAndWriter)
{
    platform::Bitmap target;
    const std::vector<Rgb> palette{{1, 2, 3}};
    // The Indexed4 format is refused, and so is zero as the first size argument.
    EXPECT_THROW(TDIBWriter(target, palette, 2, 2, PixelFormat::Indexed4), GIFException);
    EXPECT_THROW(TDIBWriter(target, palette, 0, 2, PixelFormat::Indexed8), GIFException);
    {
        TDIBWriter abandoned(target, palette, 2, 2, PixelFormat::Indexed8);
        abandoned.ScanLine(0)[0] = 1;
    }
    // A writer dropped without Finish leaves the target untouched.
    EXPECT_TRUE(target.isNull()) << "without Finish the target is left as it was";
    TDIBWriter writer(target, palette, 2, 3, PixelFormat::Indexed8);
    // With 2 rows and width 3, row 2 is out of range; after Finish every row is refused.
    EXPECT_THROW(writer.ScanLine(2), GIFException);
    writer.ScanLine(0)[2] = 7;
    writer.Finish();
    EXPECT_THROW(writer.ScanLine(0), GIFException);
    ASSERT_EQ(target.width(), 3);
    EXPECT_EQ(target.pixelIndex(2, 0), 7u);
    // The one-entry palette is padded to 256 entries, and entry 0 keeps the given colour.
    EXPECT_EQ(target.palette.size(), 256u);
    EXPECT_EQ(target.palette[0], (Rgb{1, 2, 3}));

    const TDIBReader reader(target, PixelFormat::Rgb24);
    // Read as Rgb24, each pixel of index 0 gives the bytes 1, 2, 3 in order, so byte 0 of row 0 is
    // 1 and byte 2 of row 1 is 3.
    EXPECT_EQ(reader.ScanLine(0)[0], 1);
    EXPECT_EQ(reader.ScanLine(1)[2], 3);
    EXPECT_THROW(reader.ScanLine(2), GIFException);
    // A reader's bitmap in Rgb24 cannot be read back as Indexed8.
    EXPECT_THROW(TDIBReader(reader.Bitmap(), PixelFormat::Indexed8), GIFException);
}

TEST(GIFSubImage, TextSubBlocks)
{
    platform::MemoryStream out;
    WriteTextSubBlocks(out, {std::string(255, 'a'), std::string(256, 'b'), ""});
    const Bytes bytes(out.bytes().begin(), out.bytes().end());
    // The 255 a's make one block of 256 bytes, and the 256 b's make one of 256 plus one of 2. The
    // empty string writes nothing, and 1 byte terminates.
    ASSERT_EQ(bytes.size(), 256u + 256 + 2 + 1);
    // bytes[256] and bytes[512] are the length bytes of the two b blocks.
    EXPECT_EQ(bytes[256], 255);
    EXPECT_EQ(bytes[512], 1);
    EXPECT_EQ(bytes.back(), 0);

    auto in = platform::MemoryStream::borrowing(bytes);
    std::vector<std::string> text{"old"};
    ReadTextSubBlocks(in, text);
    // Reading replaces "old": each sub-block becomes one string, so the third string is the single
    // leftover "b".
    EXPECT_EQ(text.size(), 3u);
    EXPECT_EQ(text[2], "b");

    const Bytes nul{4, 'a', 0, 'b', 'c', 0};
    auto withNul = platform::MemoryStream::borrowing(nul);
    ReadTextSubBlocks(withNul, text);
    // The block holds a, NUL, b and c, and the text stops at the NUL.
    EXPECT_EQ(text, std::vector<std::string>{"a"});
    for (const Bytes& cut : {Bytes{4, 'a'}, Bytes{1, 'a'}}) {
        auto stream = platform::MemoryStream::borrowing(cut);
        // {4,'a'} promises four bytes but holds one and throws. {1,'a'} is a whole block that ends
        // where a length byte would follow, and it reads as "a".
        if (cut[0] == 4) {
            EXPECT_THROW(ReadTextSubBlocks(stream, text), GIFException) << "cut inside the data";
        } else {
            ReadTextSubBlocks(stream, text);
            EXPECT_EQ(text, std::vector<std::string>{"a"}) << "cut before a length byte";
        }
    }
}
