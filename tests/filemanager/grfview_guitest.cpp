/*
 * Tests of the picture viewer form. Each test writes pictures into a temporary tree, makes a new
 * TgrfviewForm under a hidden owner widget, calls ShowPicture and waits until Loading is false. It
 * then checks the size, caption, window flags, pixels and the error boxes collected. QPointer
 * tracks each viewer, so a test can see it destroyed once Settle delivers deferred deletions.
 * Other tests cover fitting oversize pictures to the screen, slow reads through SlowPictures that
 * can be held and released, and resident memory across many views.
 */
#include "SlowPictures.h"
#include "filemanager/PictureImage.h"
#include "filemanager/grfview.h"
#include "platform/shell/RunProgram.h"
#include "support/LoopWatch.h"
#include "support/FileContents.h"
#include "support/PictureBytes.h"
#include "support/ScriptedMessages.h"
#include "support/TempTree.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

using testsupport::writeFile;

class PictureViewerTest : public ::testing::Test {
protected:
    // A picture of one colour in the format, written under the name.
    std::string Picture(const std::string& name, int width, int height, const char* format = "bmp")
    {
        // One fill colour means any pixel checked later must match it.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(200, 30, 40));
        const std::string path = tree.Path(name);
        writeFile(path, testsupport::pictureBytes(image, format));
        return path;
    }

    // What a panel's view command does: a new viewer for each picture, here shown once the
    // picture is read (a busy machine may take longer than the viewer waits).
    QPointer<TgrfviewForm> View(const std::string& path)
    {
        QPointer<TgrfviewForm> viewer = new TgrfviewForm(&owner);
        viewer->ShowPicture(path);
        // Waits up to 10 s. A viewer that fails to load may be destroyed meanwhile, so a null
        // pointer also ends the wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !viewer || !viewer->Loading(); }, 10000)) << path;
        return viewer;
    }

    // Delivers pending deleteLater events, so a closed viewer is really destroyed and its QPointer
    // turns null.
    static void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    testfs::TempTree tree;
    testsupport::ScriptedMessages boxes;
    // Every viewer is made with this widget as its parent, yet is checked to be its own window.
    QWidget owner;
};

TEST_F(PictureViewerTest, ShowsAPictureAtItsSizeCaptionedWithItsPath)
{
    const std::string path = Picture("sunset view.bmp", 300, 200);
    QPointer<TgrfviewForm> viewer = View(path);
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isVisible());
    // Both the window and the image widget take exactly the picture's 300x200.
    EXPECT_EQ(viewer->size(), QSize(300, 200));
    EXPECT_EQ(viewer->Image1->size(), QSize(300, 200));
    EXPECT_EQ(viewer->windowTitle().toStdString(), "Pelvaxon - " + path);
    EXPECT_TRUE(viewer->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(viewer->isWindow());
    EXPECT_EQ(viewer->parentWidget(), &owner);
    EXPECT_EQ(viewer->Image1->grab().toImage().pixelColor(150, 100), QColor(200, 30, 40));
    EXPECT_TRUE(boxes.texts().empty());
    viewer->close();
}

TEST_F(PictureViewerTest, ShowsAJpegMadeByAnotherEncoder)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 220));
    writeFile(tree.Path("in.ppm"), testsupport::pictureBytes(image, "ppm"));
    const std::string jpeg = tree.Path("photo.jpg");
    // An outside encoder, cjpeg, converts the PPM; the test needs it to exit with 0.
    ASSERT_EQ(platform::RunProgram("cjpeg", {"-outfile", jpeg, tree.Path("in.ppm")}, platform::ProgramWait::UntilExit),
              0);
    QPointer<TgrfviewForm> viewer = View(jpeg);
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->size(), QSize(64, 48));
    const QColor centre = viewer->Image1->grab().toImage().pixelColor(32, 24);
    // JPEG is lossy, so each channel is allowed to be 8 away from the fill.
    EXPECT_NEAR(centre.blue(), 220, 8);
    EXPECT_NEAR(centre.red(), 20, 8);
    viewer->close();
}

TEST_F(PictureViewerTest, AFileThatIsNoPictureIsReportedAndLeavesNoWindow)
{
    const std::string damaged = tree.File("broken.bmp", "BM this is not a bitmap");
    // A .wmf file made of four fixed bytes followed by forty zero bytes.
    const std::string metafile = tree.File("drawing.wmf", std::string("\xd7\xcd\xc6\x9a", 4) + std::string(40, '\0'));
    for (const std::string& path : {damaged, metafile, tree.Path("missing.jpg")}) {
        QPointer<TgrfviewForm> viewer = View(path);
        // A viewer that failed is either already gone or hidden.
        EXPECT_TRUE(!viewer || !viewer->isVisible()) << path;
        Settle();
        EXPECT_FALSE(viewer) << path;
    }
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Error loading " + damaged, "Error loading " + metafile,
                                                       "Error loading " + tree.Path("missing.jpg")}));
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible() && dynamic_cast<TgrfviewForm*>(window));
}

TEST_F(PictureViewerTest, EscClosesAndDestroysTheViewerAndTheNextViewIsANewOne)
{
    const std::string path = Picture("a.bmp", 40, 30);
    QPointer<TgrfviewForm> first = View(path);
    ASSERT_TRUE(first);
    // Escape acts on key release, closing and destroying the viewer.
    QTest::keyRelease(first.data(), Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(first);

    QPointer<TgrfviewForm> second = View(path);
    QPointer<TgrfviewForm> third = View(path);
    ASSERT_TRUE(second && third);
    EXPECT_NE(second.data(), third.data());
    // Any other key leaves the viewer open.
    QTest::keyRelease(second.data(), Qt::Key_A);
    Settle();
    EXPECT_TRUE(second && second->isVisible());
    second->close();
    third->close();
}

TEST_F(PictureViewerTest, APictureLargerThanTheScreenIsMadeToFitInItsOwnProportionsWithItsFrame)
{
    owner.show();
    const QSize screen = QApplication::primaryScreen()->availableGeometry().size();
    const int wide = 3 * screen.width();
    const int tall = 3 * screen.height();
    // A wide strip, a tall strip, a 4:3 picture three screens tall, and a 4:3 picture three
    // screens wide.
    for (const QSize picture :
         {QSize(wide, 100), QSize(100, tall), QSize(4 * tall / 3, tall), QSize(wide, 3 * wide / 4)}) {
        QPointer<TgrfviewForm> viewer = View(Picture("big.bmp", picture.width(), picture.height()));
        ASSERT_TRUE(viewer);
        const QSize shown = viewer->size();
        // The frame's thickness, the frame size minus the client size, is taken off the screen to
        // give the space the picture may fill.
        const QSize available = screen - (viewer->frameGeometry().size() - shown);
        EXPECT_TRUE(shown.width() == available.width() || shown.height() == available.height()) << shown.width();
        EXPECT_TRUE(shown.width() <= available.width() && shown.height() <= available.height()) << shown.width();
        // Width over height as the picture's, to the pixel.
        EXPECT_LE(std::abs(qint64(shown.width()) * picture.height() - qint64(shown.height()) * picture.width()),
                  std::max(picture.width(), picture.height()))
            << picture.width() << "x" << picture.height() << " shown " << shown.width() << "x" << shown.height();
        viewer->close();
        Settle();
    }
}

TEST_F(PictureViewerTest, APictureSlowToReadHoldsNeitherTheProgramNorTheUserWhoMayCloseItsViewer)
{
    SlowPictures slow;
    const std::string path = tree.File("drawing.slow", "x");
    const testsupport::LoopWatch loop(50);

    QPointer<TgrfviewForm> viewer = new TgrfviewForm(&owner);
    viewer->ShowPicture(path);
    // Its frame shows meanwhile, at the stored size, captioned, with no picture yet.
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->Loading());
    EXPECT_TRUE(viewer->isVisible());
    // Before the picture is read, the frame has the stored size of 320x240.
    EXPECT_EQ(viewer->size(), QSize(320, 240));
    EXPECT_EQ(viewer->windowTitle().toStdString(), "Pelvaxon - " + path);
    // After 600 ms the reader is still held, yet the viewer has already shown.
    QTest::qWait(600);
    EXPECT_TRUE(slow.waiting());
    // Then the picture, at its size.
    slow.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->Loading(); }, 10000));
    // The released picture is 40x30, and the window resizes to it.
    EXPECT_EQ(viewer->size(), QSize(40, 30));
    EXPECT_EQ(viewer->Image1->grab().toImage().pixelColor(20, 15), QColor(255, 128, 0));
    // The event loop never stalled for half a second while the read was held.
    EXPECT_LT(loop.longestStallMs(), 500);
    viewer->close();

    // Closed while the picture is read, the viewer goes at once; the picture read after that
    // is dropped without a word, and so is a failure.
    for (const bool fail : {false, true}) {
        slow.hold();
        slow.fail = fail;
        QPointer<TgrfviewForm> closed = new TgrfviewForm(&owner);
        closed->ShowPicture(path);
        ASSERT_TRUE(closed && closed->isVisible());
        QTest::keyRelease(closed.data(), Qt::Key_Escape);
        Settle();
        EXPECT_FALSE(closed);
        // The reader reaches its hold only after the viewer is gone, and only then is it released.
        ASSERT_TRUE(QTest::qWaitFor([&] { return slow.waiting(); }, 10000));
        slow.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !slow.waiting(); }, 10000));
        // A short grace period gives any late result a chance to show a box, which must not
        // happen.
        QTest::qWait(100);
    }
    EXPECT_TRUE(boxes.texts().empty());

    // A slow picture that cannot be read is reported when that is known, and its viewer goes.
    slow.hold();
    slow.fail = true;
    QPointer<TgrfviewForm> failed = new TgrfviewForm(&owner);
    failed->ShowPicture(path);
    EXPECT_TRUE(failed && failed->isVisible());
    slow.release();
    // A failure known only after release hides the viewer and reports the path.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed || !failed->isVisible(); }, 10000));
    Settle();
    EXPECT_FALSE(failed);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Error loading " + path});
}

// Reads resident pages, the second field of /proc/self/statm, and converts them to KiB. With
// 4096-byte pages, 1000 pages give 4000. If the file cannot be read, the result is 0.
long ResidentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST_F(PictureViewerTest, ViewingManyPicturesInARowKeepsMemoryFlat)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer holds freed memory back, so the resident size grows anyway";
#endif
    const std::string path = Picture("big.bmp", 600, 400);
    const auto viewMany = [&](int count) {
        for (int i = 0; i < count; ++i) {
            QPointer<TgrfviewForm> viewer = View(path);
            QCoreApplication::processEvents();
            viewer->close();
            Settle();
        }
    };
    // The first 20 views let one-time allocations settle before the baseline is taken.
    viewMany(20);
    const long after20 = ResidentKilobytes();
    viewMany(180);
    // 180 more views may add less than 5 MiB, about 28 KiB per view.
    EXPECT_LT(ResidentKilobytes() - after20, 5 * 1024);
}

} // namespace
