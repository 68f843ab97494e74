// GIF files through the program's picture registry: our codec reads them whatever the
// extension's case, anywhere pictures are loaded, and never Qt's own GIF reader.

#include "app/GifPicture.h"
#include "filemanager/PictureImage.h"
#include "filemanager/grfview.h"
#include "filemanager/myBMPTexture.h"
#include "platform/ui/PictureRegistry.h"
#include "support/FileContents.h"
#include "support/MetafileBytes.h"
#include "support/ScriptedMessages.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A 3 x 2 frame of red, green, blue / white, black, grey on a 4 x 3 screen whose background
// is black; grey is the transparent index. Animated, a second frame of white follows and
// the two loop for ever.
std::string SmallGif(const std::string& prefix = "", bool animated = false)
{
    // Builds the test GIF in memory with the codec's own types and saves it, so every test reads
    // bytes that the codec itself wrote.
    TGIFImage image;
    // The order of this map fixes the indices used below: 0 red, 1 green, 2 blue, 3 white, 4
    // black, 5 grey.
    image.Header.ColorMap.ImportColorMap(
        std::vector<platform::Rgb>{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {128, 128, 128}});
    // The screen is one column and one row larger than the first frame, so column 3 and row 2 show
    // only the black background (index 4).
    image.SetWidth(4);
    image.SetHeight(3);
    image.SetBackgroundColorIndex(4);
    // The frame is handed to the image by Add below; until then its raw pointer is what the
    // extensions are built with.
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->DoSetBounds(0, 0, 3, 2);
    // Each row holds palette indices, so pixel (2,1) is index 5, the grey that the control
    // extension makes transparent.
    const std::uint8_t rows[2][3] = {{0, 1, 2}, {3, 4, 5}};
    for (int y = 0; y < 2; ++y)
        std::copy_n(rows[y], 3, frame->GetScanline(y));
    // Marking index 5 transparent is what lets the tests expect black background, the window
    // colour or a clear canvas pixel where grey was drawn.
    auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
    control->SetTransparent(true);
    control->TransparentColorIndex = 5;
    frame->Extensions.Add(std::move(control));
    // Inserted at position 0, the loop extension comes before the control extension; the copy test
    // looks for it at item 0.
    if (animated)
        frame->Extensions.Insert(0, std::make_unique<TGIFAppExtNSLoop>(frame.get()));
    image.Add(std::move(frame));
    if (animated) {
        // The second frame covers the whole 4 x 3 screen with index 3, so a white pixel at (0,0)
        // proves frame 1 is showing.
        auto white = std::make_unique<TGIFSubImage>(&image);
        white->DoSetBounds(0, 0, 4, 3);
        for (int y = 0; y < 3; ++y)
            std::fill_n(white->GetScanline(y), 4, 3);
        image.Add(std::move(white));
    }
    platform::MemoryStream out;
    image.SaveToStream(out);
    // The prefix goes before the GIF signature, so a test can check that the reader still finds a
    // signature that is not at the first byte.
    return prefix + std::string(out.bytes().begin(), out.bytes().end());
}

class GifPictureTest : public ::testing::Test {
protected:
    // Registration runs before every test; the first test registers once more to show that
    // repeated calls leave a single entry.
    void SetUp() override { registerGifFormat(); }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = dir.path().toStdString() + "/" + name;
        testsupport::writeFile(path, bytes);
        return path;
    }
    // Gives back the text of a platform::Exception, or "loaded" when nothing is thrown, so tests
    // can compare whole messages; any other exception type still propagates.
    std::string failure(const std::string& path) const
    {
        try {
            platform::LoadPicture(path);
        } catch (const platform::Exception& e) {
            return e.what();
        }
        return "loaded";
    }
    QTemporaryDir dir;
};

TEST_F(GifPictureTest, GifFilesOfAnyCaseReachOurCodec)
{
    registerGifFormat();
    int gifs = 0;
    // A bool adds 0 or 1, so gifs ends up as the number of registry entries whose extension is
    // exactly "gif".
    for (const auto& format : platform::PictureFormats())
        gifs += format.extension == "gif";
    EXPECT_EQ(gifs, 1) << "registered once however often asked";

    // The same bytes under a lower-case and an upper-case extension must both reach GifPicture.
    for (const char* name : {"small.gif", "SMALL.GIF"}) {
        const auto picture = platform::LoadPicture(write(name, SmallGif()));
        ASSERT_NE(dynamic_cast<GifPicture*>(picture.get()), nullptr) << name;
        EXPECT_EQ(picture->width(), 4);
        EXPECT_EQ(picture->height(), 3);
        const QImage still = picture->toImage();
        EXPECT_EQ(still.pixel(0, 0), qRgb(255, 0, 0));
        EXPECT_EQ(still.pixel(2, 0), qRgb(0, 0, 255));
        // Index 5 is transparent here, so the screen's black background shows through; (3,2) lies
        // outside the 3 x 2 frame and is background too.
        EXPECT_EQ(still.pixel(2, 1), qRgb(0, 0, 0)) << "transparent over the background";
        EXPECT_EQ(still.pixel(3, 2), qRgb(0, 0, 0));
    }
    // Only our reader finds a signature after a 4-byte prefix.
    EXPECT_NE(platform::LoadPicture(write("prefixed.gif", SmallGif("abcd"))), nullptr);
}

TEST_F(GifPictureTest, AssignedFromTheRegistryAnAnimationKeepsEveryFrame)
{
    const auto picture = platform::LoadPicture(write("animated.gif", SmallGif("", true)));
    const TGIFImage& source = static_cast<GifPicture&>(*picture).image();
    ASSERT_EQ(source.Images.GetCount(), 2);
    TGIFImage copy;
    // Assigning from the registry's picture object, not from the TGIFImage inside it, is the path
    // under test.
    copy.Assign(*picture);
    ASSERT_EQ(copy.Images.GetCount(), 2) << "not flattened to its still picture";
    EXPECT_EQ(copy.GetWidth(), 4);
    EXPECT_EQ(copy.GetHeight(), 3);
    for (int i = 0; i < 2; ++i) {
        TGIFSubImage& frame = *copy.Images.GetImage(i);
        TGIFSubImage& original = *source.Images.GetImage(i);
        EXPECT_EQ(frame.GetBoundsRect(), original.GetBoundsRect()) << i;
        // Raw palette indices are compared, so a copy that kept the colours but renumbered them
        // would fail.
        EXPECT_EQ(frame.CopyIndices(), original.CopyIndices()) << i;
        EXPECT_EQ(frame.GetTransparentIndex(), original.GetTransparentIndex()) << i;
    }
    EXPECT_NE(dynamic_cast<const TGIFAppExtNSLoop*>(copy.Images.First()->Extensions.GetItem(0)), nullptr)
        << "it still loops";
}

TEST_F(GifPictureTest, WrongNamesAndDamagedFilesFailNamingTheFile)
{
    // The bytes are a GIF under a .bmp name; the test only asks that the message name the file.
    const std::string renamed = write("really-a-gif.bmp", SmallGif());
    EXPECT_NE(failure(renamed).find(renamed), std::string::npos);

    const std::string damaged = write("damaged.gif", SmallGif().substr(0, 10));
    // A copy cut after ten bytes has to fail with exactly this text, which names the file.
    EXPECT_EQ(failure(damaged), "Cannot read picture \"" + damaged + "\": Premature end of data");
    // For a file that does not exist, the message comes from opening it and carries the system's
    // error text.
    EXPECT_EQ(failure(dir.path().toStdString() + "/missing.gif"),
              "Cannot open file \"" + dir.path().toStdString() + "/missing.gif\": No such file or directory");

    // Files that hold no image: a screen alone, a comment alone, a frame of no size.
    const std::string screen("GIF89a\x05\x00\x04\x00\x00\x00\x00", 13);
    const std::string comment = screen + std::string("!\xFE\x02hi\x00", 6);
    const std::string nothing = std::string("GIF89a\x00\x00\x00\x00\x00\x00\x00", 13)
                                + std::string(",\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x01\x44\x00", 14);
    for (const auto& [name, bytes] : {std::pair{"screen.gif", screen}, {"comment.gif", comment}, {"none.gif", nothing}}) {
        // The ';' trailer closes each stream, so the only remaining fault is that no image is
        // present.
        const std::string empty = write(name, bytes + ";");
        EXPECT_EQ(failure(empty), "Cannot read picture \"" + empty + "\": " + std::string(gifstrings::sEmptyImage));
    }
}

TEST_F(GifPictureTest, ServesAsTextureAndDrawsOverTheWindowColour)
{
    const std::string path = write("texture.gif", SmallGif());
    // The texture is 4 x 4 although the picture is 4 x 3.
    const auto texture = LoadTextureRecord(path, false);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 4);
    EXPECT_EQ(texture->height, 4);
    // Rows run from the bottom: the picture's top row is the texture's last.
    const unsigned char* top = texture->data.data() + 3 * 4 * 3;
    EXPECT_EQ(std::vector<int>(top, top + 6), (std::vector<int>{255, 0, 0, 0, 255, 0}));

    const auto picture = platform::LoadPicture(path);
    int repaints = 0;
    // Counts change notifications; the SetWidth call below has to fire exactly one.
    picture->OnFrameChanged = [&] { ++repaints; };
    // The canvas is twice the picture's size, so canvas (5,3) shows picture pixel (2,1), the
    // transparent one, and (7,5) shows (3,2), outside the frame; magenta exposes any pixel the
    // draw leaves untouched.
    QImage canvas(8, 6, QImage::Format_RGB32);
    canvas.fill(Qt::magenta);
    QPainter painter(&canvas);
    picture->draw(painter, canvas.rect());
    painter.end();
    const QRgb window = QGuiApplication::palette().color(QPalette::Window).rgb();
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(5, 3), window) << "a transparent pixel";
    EXPECT_EQ(canvas.pixel(7, 5), window) << "beyond the frame";
    static_cast<GifPicture&>(*picture).image().SetWidth(6);
    EXPECT_EQ(repaints, 1) << "a change of the picture repaints whoever shows it";
}

TEST_F(GifPictureTest, TheViewerPlaysAnAnimationFromItsFirstFrameAndClosesMidway)
{
    // Collects every message box shown, so the empty check below proves the viewer reported no
    // error.
    testsupport::ScriptedMessages boxes;
    auto owner = std::make_unique<QWidget>();
    // The QPointer turns null once the viewer is deleted, which is how the end of the test sees it
    // go with its owner.
    QPointer<TgrfviewForm> viewer = new TgrfviewForm(owner.get());
    viewer->ShowPicture(write("animated.gif", SmallGif("", true)));
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(viewer->Image1->size(), QSize(4, 3));
    // Frame 0 shows at once, the white frame 1 after its 120 ms.
    const QImage shown = viewer->Image1->grab().toImage();
    EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(shown.pixel(1, 1), qRgb(0, 0, 0));
    QElapsedTimer clock;
    clock.start();
    // Polls for at most 5 s, handling events 20 ms at a time, until frame 1's white reaches (0,0).
    while (viewer->Image1->grab().toImage().pixel(0, 0) != qRgb(255, 255, 255) && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(viewer->Image1->grab().toImage().pixel(0, 0), qRgb(255, 255, 255));

    // It loops for ever: the viewer closes and goes while its painter waits.
    viewer->close();
    // The viewer is a child of owner, so resetting owner deletes it while the looping animation is
    // still running.
    owner.reset();
    EXPECT_FALSE(viewer);
}

TEST_F(GifPictureTest, OneSinkAndPlaceKeepOnePainterAnotherPlaceReplacesIt)
{
    const auto picture = platform::LoadPicture(write("direct.gif", SmallGif("", true)));
    TGIFImage& image = static_cast<GifPicture&>(*picture).image();
    image.SetDrawOptions(image.GetDrawOptions() | goDirectDraw);
    image.SetAnimationSpeed(1); // frame 1 would come in 12 s: the painter waits throughout
    int repaints = 0;
    TGIFPaintSink sink([&] { ++repaints; });
    QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // An 8 x 6 place doubles the 4 x 3 picture; the first Draw creates the one painter.
    image.Draw(painter, QRect(0, 0, 8, 6), &sink);
    ASSERT_EQ(image.Painters().size(), 1u);
    const TGIFPainter* first = image.Painters().front().get();
    EXPECT_GE(repaints, 1) << "frame 0 went to the sink";
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 0, 0));
    // In premultiplied ARGB, 0 is a fully transparent pixel: (7,5) maps to (3,2), where no frame
    // has drawn.
    EXPECT_EQ(canvas.pixel(7, 5), 0u) << "transparent where no frame has been";
    // The same sink and the same rectangle reuse the existing painter.
    image.Draw(painter, QRect(0, 0, 8, 6), &sink);
    ASSERT_EQ(image.Painters().size(), 1u);
    EXPECT_EQ(image.Painters().front().get(), first);
    // A 12 x 9 place scales by three and replaces the painter, so there is still only one.
    image.Draw(painter, QRect(0, 0, 12, 9), &sink);
    ASSERT_EQ(image.Painters().size(), 1u);
    EXPECT_NE(image.Painters().front().get(), first);
    // Canvas x = 8 maps to picture x = 8 / 3 = 2, which is blue; x = 11 maps to 3, outside the
    // frame.
    EXPECT_EQ(canvas.pixel(8, 0), qRgb(0, 0, 255)) << "stretched three times";
    EXPECT_EQ(canvas.pixel(11, 0), 0u);
    painter.end();
}

TEST_F(GifPictureTest, AnEmptyPlaceNeitherStartsNorStopsTheAnimation)
{
    const auto picture = platform::LoadPicture(write("empty.gif", SmallGif("", true)));
    TGIFImage& image = static_cast<GifPicture&>(*picture).image();
    image.SetAnimationSpeed(1);
    TGIFPaintSink sink([] {});
    QImage canvas(8, 6, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // A rectangle of zero width creates no painter.
    image.Draw(painter, QRect(0, 0, 0, 6), &sink);
    EXPECT_TRUE(image.Painters().empty());
    image.Draw(painter, QRect(0, 0, 8, 6), &sink);
    ASSERT_EQ(image.Painters().size(), 1u);
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 0, 0));
    const TGIFPainter* playing = image.Painters().front().get();
    // A rectangle of zero height leaves the running painter in place.
    image.Draw(painter, QRect(2, 2, 5, 0), &sink);
    ASSERT_EQ(image.Painters().size(), 1u);
    EXPECT_EQ(image.Painters().front().get(), playing);
    painter.end();
}

// A metafile from the registry, as the program's pictures come: drawn into a frame that is
// transparent where it draws nothing, and in the picture viewer over the window colour.
TEST(GifPictureMetafile, AMetafileBecomesAFrameTransparentWhereItDrawsNothing)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/shapes.wmf";
    testsupport::writeFile(path, testsupport::shapesWmf());
    const auto picture = platform::LoadPicture(path);
    TGIFImage image;
    // With no colour reduction, the metafile's red and blue should survive exactly.
    image.ColorReduction = TColorReduction::rmNone;
    image.Assign(*picture);
    ASSERT_EQ(image.Images.GetCount(), 1);
    EXPECT_EQ(image.GetWidth(), 200);
    EXPECT_EQ(image.GetHeight(), 100);
    const TGIFSubImage& frame = *image.Images.First();
    ASSERT_TRUE(frame.GetTransparent());
    // Converts a pixel's index to its colour through the frame's active colour map.
    const auto colour = [&](int x, int y) { return frame.GetActiveColorMap().LookupPadded(frame.GetPixel(x, y)); };
    EXPECT_EQ(colour(50, 50), (platform::Rgb{255, 0, 0}));
    EXPECT_EQ(colour(150, 50), (platform::Rgb{0, 0, 255}));
    // At (104,3) the metafile draws nothing, so the frame must hold its transparent index there.
    EXPECT_EQ(frame.GetPixel(104, 3), frame.GetTransparentIndex());

    QImage canvas(200, 100, QImage::Format_RGB32);
    canvas.fill(Qt::magenta);
    QPainter painter(&canvas);
    picture->draw(painter, canvas.rect());
    painter.end();
    // Drawn through the picture itself, that undrawn point shows the window colour instead of the
    // magenta underneath.
    EXPECT_EQ(canvas.pixel(104, 3), QGuiApplication::palette().color(QPalette::Window).rgb());
    EXPECT_EQ(canvas.pixel(50, 50), qRgb(255, 0, 0));
}

} // namespace
