// The picture class: its setters, the still composite, copying and packing, the clipboard.

#include "PainterTestKit.h"
#include "support/Deadline.h"

#include "gif/GIFLZWDecoder.h"
#include "gif/GIFQImage.h"

#include <QMimeData>

#include <gtest/gtest.h>

using namespace giftest;
using namespace gifstrings;
using platform::Rgb;

namespace {

// The colour GifBuilder gives entry i.
Rgb Entry(int i)
{
    // Each channel is simple arithmetic on i: red i*40, green 255-i, blue i*7. Entry 0 is {0, 255,
    // 0}, the qRgb(0, 255, 0) expected at 243, and entry 2 is {80, 253, 14}, the background colour
    // the clipboard test reads at 398.
    return {static_cast<std::uint8_t>(i * 40), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)};
}

// A 6x4 screen with background entry 2 and a 2x2 frame at (3, 1) whose pixel (1, 0) is
// transparent, then a second full-screen frame of entry 1.
Bytes SmallFirstFrame()
{
    GifBuilder b;
    b.header(6, 4, 4, 2);
    // NETSCAPE2.0 application extension: sub-block of 3 bytes, id 1, loop count 0 little-endian,
    // then the terminator, so the animation loops.
    Append(b.bytes, {'!', 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
    // Flag 0x01 marks index 3 transparent. The 2x2 pixels land at (3,1)=0, (4,1)=3, (3,2)=1 and
    // (4,2)=0; these are the cells the still-composite test checks.
    b.graphicControl(0x01, 5, 3).frame(3, 1, 2, 2, {0, 3, 1, 0});
    // An opaque full-screen frame of entry 1. Its colour must never reach the still composite,
    // which shows frame 0 only.
    b.graphicControl(0x00, 5, 0).frame(0, 0, 6, 4, Bytes(24, 1));
    return b.trailer().bytes;
}

} // namespace

TEST(GIFImage, SettersRefuseWhatTheFramesCannotTakeAndClampTheRest)
{
    Loaded l = Load(SmallFirstFrame());
    TGIFImage& image = *l.image;
    // The frame spans x 3..4 and y 1..2, so width 4 and height 2 would cut it off and are refused.
    // The getters below prove a refused setter leaves the size untouched.
    EXPECT_THROW(image.SetWidth(4), GIFException);
    EXPECT_THROW(image.SetHeight(2), GIFException);
    EXPECT_EQ(image.GetWidth(), 6);
    EXPECT_EQ(image.GetHeight(), 4);
    // Only the message is checked here: if width 5 is refused, the exception must carry sBadWidth.
    try {
        image.SetWidth(5);
    } catch (const GIFException& e) {
        EXPECT_EQ(e.what(), std::string(sBadWidth));
    }
    image.SetWidth(8);
    EXPECT_EQ(image.GetWidth(), 8);

    // Speed is clamped into 0..1000 rather than rejected.
    image.SetAnimationSpeed(-5);
    EXPECT_EQ(image.GetAnimationSpeed(), 0);
    image.SetAnimationSpeed(5000);
    EXPECT_EQ(image.GetAnimationSpeed(), 1000);
    // Reduction bits outside 3..8 throw; both bounds are accepted and kept.
    for (int bits : {2, 9})
        EXPECT_THROW(image.SetReductionBits(bits), GIFException) << bits;
    for (int bits : {3, 8}) {
        image.SetReductionBits(bits);
        EXPECT_EQ(image.GetReductionBits(), bits);
    }
    EXPECT_TRUE(image.Equals(image));
    EXPECT_FALSE(image.Equals(TGIFImage()));
}

TEST(GIFImage, StillCompositeIsTheFirstFrameOnTheBackgroundClippedToTheScreen)
{
    Loaded l = Load(SmallFirstFrame());
    platform::Bitmap still;
    l.image->AssignTo(still);
    ASSERT_EQ(still.width(), 6);
    ASSERT_EQ(still.height(), 4);
    // Pixels outside the 2x2 frame take the background entry 2 from the header.
    EXPECT_EQ(still.pixelColor(0, 0), Entry(2)) << "background around the frame";
    EXPECT_EQ(still.pixelColor(3, 1), Entry(0));
    EXPECT_EQ(still.pixelColor(4, 1), Entry(2)) << "transparent pixel shows the background";
    EXPECT_EQ(still.pixelColor(3, 2), Entry(1)) << "frame 0, never the later full frame";
    EXPECT_EQ(still.pixelColor(5, 3), Entry(2));

    // Changing the disposal fill colour recomposes, so the next GetBitmap shows {9, 8, 7} where
    // the background was.
    l.image->SetDisposalFillColor(Rgb{9, 8, 7});
    EXPECT_EQ(l.image->GetBitmap()->pixelColor(0, 0), (Rgb{9, 8, 7}));
    // With alpha, background and transparent cells become fully transparent, while frame pixels
    // keep their colour: (3,1) is entry 0, pure green.
    const platform::Bitmap alpha = l.image->ComposeStill(true);
    const QImage qimage = toQImage(alpha);
    EXPECT_EQ(qAlpha(qimage.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(qimage.pixel(4, 1)), 0);
    EXPECT_EQ(qimage.pixel(3, 1), qRgb(0, 255, 0));

    // Frames beyond or across the screen's edge are cut to it.
    GifBuilder b;
    // A frame wholly outside the 100x100 screen leaves only background entry 1, and the bitmap
    // still exists.
    b.header(100, 100, 4, 1).frame(300, 300, 20, 20, Bytes(400, 3)).trailer();
    l = Load(b.bytes);
    const platform::Bitmap* beyond = l.image->GetBitmap();
    ASSERT_NE(beyond, nullptr);
    EXPECT_EQ(beyond->pixelColor(99, 99), Entry(1));
    GifBuilder across;
    // The frame covers x 90..109 and y 95..114, clipped to 99. So (99,99) is inside it (entry 3),
    // and (89,99), one column left of it, is background.
    across.header(100, 100, 4, 1).frame(90, 95, 20, 20, Bytes(400, 3)).trailer();
    l = Load(across.bytes);
    EXPECT_EQ(l.image->GetBitmap()->pixelColor(99, 99), Entry(3));
    EXPECT_EQ(l.image->GetBitmap()->pixelColor(89, 99), Entry(1));
}

TEST(GIFImage, RowsTheDataNeverReachedShowTheFillToEveryReader)
{
    // A 6x5 frame on a 4-colour screen of background 2 whose data stops two pixels into its
    // second row (in arrival order): the rest is the fill, the transparent index or else 0,
    // whichever way the frame is read, copied, saved or drawn.
    for (const int transparent : {-1, 0, 1, 255})
        for (const bool interlaced : {false, true}) {
            const std::string what = "transparent " + std::to_string(transparent) + (interlaced ? " interlaced" : "");
            GifBuilder b;
            b.header(6, 5, 4, 2).graphicControl(transparent >= 0, 5, std::max(transparent, 0));
            // Eight pixels of entry 3 on a 6-wide frame fill row 0 and two cells of the second row
            // to arrive. The graphic control's flag is 1 only when transparent >= 0.
            b.frame(0, 0, 6, 5, Bytes(8, 3), 2, interlaced ? 0x40 : 0).trailer();
            const auto fill = static_cast<std::uint8_t>(std::max(transparent, 0));
            Bytes expected;
            for (int y = 0; y < 5; ++y) {
                // Rank is the arrival order of row y. With the GIF interlace order 0, 4, 2, 1, 3,
                // row 4 is second, so in interlaced mode row 4 gets the two data cells. A cell
                // holds data only when rank*6+x < 8.
                const int rank = interlaced ? InterlacedRowRank(y, 5) : y;
                for (int x = 0; x < 6; ++x)
                    expected.push_back(rank * 6 + x < 8 ? 3 : fill);
            }
            const auto at = [](int x, int y) { return static_cast<std::size_t>(y * 6 + x); };
            Loaded l = Load(b.bytes);
            ASSERT_EQ(l.error, "") << what;
            TGIFSubImage& frame = l.frame(0);
            const TGIFColorMap& table = frame.GetActiveColorMap();
            // The still shows transparent cells as background entry 2. Other indices, including
            // 255 beyond the 4-entry table, go through the padded lookup.
            const auto shown = [&](std::uint8_t index) {
                return static_cast<int>(index) == transparent ? Entry(2) : table.LookupPadded(index);
            };
            std::array<std::uint64_t, 256> counts{};
            for (const std::uint8_t index : expected)
                ++counts[index];
            EXPECT_EQ(frame.CountIndices(), counts) << what;
            const platform::Bitmap* drawn = frame.GetBitmap();
            ASSERT_NE(drawn, nullptr) << what;
            EXPECT_EQ(frame.HasMask(), transparent >= 0) << what;
            const platform::Bitmap still = *l.image->GetBitmap();
            platform::Bitmap opaque(6, 5, platform::PixelFormat::Argb32);
            // Drawing without transparency gives every cell its table colour, the transparent
            // index included.
            frame.DrawInto(opaque, false);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 6; ++x) {
                    const std::string where = what + " at " + std::to_string(x) + "," + std::to_string(y);
                    EXPECT_EQ(frame.GetPixel(x, y), expected[at(x, y)]) << where;
                    EXPECT_EQ(frame.GetRow(y)[x], expected[at(x, y)]) << where;
                    EXPECT_EQ(drawn->pixelIndex(x, y), expected[at(x, y)]) << where;
                    if (transparent >= 0) {
                        // The mask is set exactly where the index equals the transparent one, fill
                        // cells included.
                        EXPECT_EQ(frame.GetMask()->pixelIndex(x, y), expected[at(x, y)] == transparent) << where;
                    }
                    EXPECT_EQ(still.pixelColor(x, y), shown(expected[at(x, y)])) << where;
                    EXPECT_EQ(opaque.pixelColor(x, y), table.LookupPadded(expected[at(x, y)])) << where;
                }

            // Saved and read again, copied into another picture: the same pixels and still picture.
            Loaded again = Load(Saved(*l.image));
            ASSERT_EQ(again.error, "") << what;
            EXPECT_EQ(again.frame(0).CopyIndices(), expected) << what;
            TGIFImage copy;
            copy.Assign(l.image.get());
            EXPECT_EQ(Pixels(*copy.GetBitmap()), Pixels(still)) << what;
            EXPECT_EQ(copy.Images.GetImage(0)->CopyIndices(), expected) << what;

            // Colours renumbered before anything wrote the fill: it follows its colour.
            Loaded mapped = Load(b.bytes);
            // Renumbering before any read must carry the unwritten rows along. Cell (5,4) is
            // unreached in both orders (rank 4, or rank 1 with x=5 giving 11 >= 8), so its new
            // index is the new fill. The new fill must occur exactly as often as the old one did.
            mapped.image->OptimizeColorMap();
            TGIFSubImage& renumbered = mapped.frame(0);
            EXPECT_FALSE(renumbered.RowHoldsData(interlaced ? 2 : 4)) << what;
            EXPECT_EQ(Pixels(*mapped.image->GetBitmap()), Pixels(still)) << what;
            const std::uint8_t newFill = renumbered.GetPixel(5, 4);
            const std::vector<std::uint8_t> renumberedIndices = renumbered.CopyIndices();
            EXPECT_EQ(std::count(renumberedIndices.begin(), renumberedIndices.end(), newFill),
                      std::count(expected.begin(), expected.end(), fill))
                << what;
        }
}

TEST(GIFImage, AHugeScreenRefusesCompositionAtOnce)
{
    GifBuilder b;
    b.header(65535, 65535, 2).frame(0, 0, 1, 1, {1}).trailer();
    Loaded l = Load(b.bytes);
    ASSERT_EQ(l.error, "");
    // A 65535x65535 screen is about 4.3 billion pixels. Composition must refuse with sBadDimension
    // within two seconds instead of trying to allocate.
    const std::string error = testsupport::finishWithin(std::chrono::seconds(2), [&] {
        try {
            l.image->GetBitmap();
        } catch (const GIFException& e) {
            return std::string(e.what());
        }
        return std::string("composed");
    });
    EXPECT_EQ(error, sBadDimension);
}

TEST(GIFImage, AssignCopiesEverythingAndKeepsItsOwnHandlers)
{
    Loaded l = Load(SmallFirstFrame());
    std::vector<std::string> sourceProgress;
    l.image->OnProgress = [&](GifPersistent*, TProgressStage, int percent, bool, std::string_view m) {
        sourceProgress.push_back(std::string(m) + " " + std::to_string(percent));
    };
    TGIFImage copy;
    int ownProgress = 0;
    copy.OnProgress = [&](GifPersistent*, TProgressStage, int, bool, std::string_view) { ++ownProgress; };
    copy.Assign(l.image.get());
    // Assign reports its progress through the source's handler. It neither replaces the copy's own
    // handler nor calls it.
    EXPECT_EQ(sourceProgress,
              (std::vector<std::string>{"Copying... 0", "Copying... 50", "Copying... 100", "Copying... 100"}));
    EXPECT_EQ(ownProgress, 0);
    ASSERT_TRUE(copy.OnProgress);
    // Equal saved bytes show frames, tables and extensions were all copied. Saving the copy is
    // what first fires its own handler.
    EXPECT_EQ(Saved(copy), Saved(*l.image)) << "frames, tables and extensions";
    EXPECT_GT(ownProgress, 0) << "the copy reports its own saving to its own handler";

    // An empty frame keeps its extensions too; null clears.
    TGIFSubImage comments(&copy);
    comments.Assign(*l.image->Images.First());
    TGIFSubImage trailing(&copy);
    trailing.Extensions.Add(std::make_unique<TGIFCommentExtension>(&trailing));
    // Assigning a frame that holds only an extension leaves the frame empty but keeps that one
    // extension.
    comments.Assign(trailing);
    EXPECT_TRUE(comments.GetEmpty());
    EXPECT_EQ(comments.Extensions.GetCount(), 1);
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.GetEmpty());
}

TEST(GIFImage, PackMovesALoneFramesTableToTheGlobalOne)
{
    GifBuilder b;
    // No global table. The frame carries a local table: flag 0x80 with size field 1, meaning
    // 2^(1+1) = 4 entries. Loading moves that table to the global map, leaving the frame with
    // none, and colours stay unchanged.
    b.header(2, 1, 0).descriptor(0, 0, 2, 1, 0x81).colorTable(4).raw(EncodeLZW({2, 3}, 2)).trailer();
    Loaded l = Load(b.bytes);
    const platform::Bitmap before = *l.image->GetBitmap();
    l.image->SetDrawOptions(l.image->GetDrawOptions() | goTile);
    EXPECT_EQ(l.image->GetGlobalColorMap().GetCount(), 4);
    EXPECT_EQ(l.frame(0).ColorMap.GetCount(), 0);
    EXPECT_EQ(l.image->GetBitmap()->pixelColor(1, 0), before.pixelColor(1, 0));
    EXPECT_EQ(l.image->GetPalette().size(), 4u);
    // Dithering switches the palette to the 216-colour web palette (6x6x6), independent of the
    // file's 4 entries.
    l.image->SetDrawOptions(goDither);
    EXPECT_EQ(l.image->GetPalette().size(), 216u) << "dithering draws with the web palette";
}

TEST(GIFImage, ClipboardCarriesTheGifAndItsStillImage)
{
    Loaded l = Load(SmallFirstFrame());
    QMimeData data;
    l.image->SaveToClipboardFormat(data);
    // The clipboard's still image has the background entry 2 at (0,0), which is {80, 253, 14}.
    EXPECT_EQ(qvariant_cast<QImage>(data.imageData()).pixel(0, 0), qRgb(80, 253, 14));
    TGIFImage pasted;
    pasted.LoadFromClipboardFormat(data);
    EXPECT_EQ(Saved(pasted), Saved(*l.image));
    // A bitmap without GIF data is the one frame.
    QMimeData bitmap;
    // A plain bitmap becomes a single frame that keeps its colours, including the red used twice.
    QImage colours(3, 1, QImage::Format_RGB32);
    colours.setPixel(0, 0, qRgb(255, 0, 0));
    colours.setPixel(1, 0, qRgb(0, 0, 255));
    colours.setPixel(2, 0, qRgb(255, 0, 0));
    bitmap.setImageData(colours);
    pasted.LoadFromClipboardFormat(bitmap);
    ASSERT_EQ(pasted.Images.GetCount(), 1);
    EXPECT_EQ(pasted.GetWidth(), 3);
    EXPECT_EQ(toQImage(*pasted.GetBitmap()).pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_EQ(toQImage(*pasted.GetBitmap()).pixel(2, 0), qRgb(255, 0, 0));
    QMimeData text;
    text.setText("GIF89a");
    // Text that merely starts like a GIF header is refused with sUnsupportedClipboard; if nothing
    // throws, the test fails.
    try {
        pasted.LoadFromClipboardFormat(text);
        ADD_FAILURE() << "text pasted as a picture";
    } catch (const GIFException& e) {
        EXPECT_EQ(e.what(), std::string(sUnsupportedClipboard));
    }
}
