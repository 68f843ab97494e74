// A long comparison under the program's own progress window: the window answers while it
// runs, and its Cancel stops it.
#include "filemanager/FileCompare.h"
#include "support/LoopWatch.h"
#include "support/ScriptedMessages.h"
#include "support/TempTree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

#include <chrono>
#include <thread>

namespace {

TEST(CompareWindow, AnswersDuringALongComparisonAndItsCancelStopsIt)
{
    testfs::TempTree tree;
    const testsupport::ScriptedMessages boxes;
    // Two sparse files of 1 GiB each, 1073741824 bytes.
    const std::string first = tree.Sparse("first", std::int64_t(1) << 30);
    const std::string second = tree.Sparse("second", std::int64_t(1) << 30);
    // A disk that gives 64 KiB every 2 ms: the gigabyte would take half a minute.
    const auto slowDisk = [](int fd, char* buffer, std::size_t size) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return ::read(fd, buffer, size);
    };

    QElapsedTimer clock;
    qint64 shownAt = -1;
    qint64 cancelledAt = -1;
    // The loop watch is made only once the dialog first appears, so its stall measurement covers
    // the time the window is up.
    std::optional<testsupport::LoopWatch> loop;
    QString title;
    QTimer timer;
    timer.setInterval(20);
    // Fires every 20 ms, only while CompareFiles is running, so the test relies on the comparison
    // letting the event loop run.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QProgressDialog*>(window);
            // Once cancelled, the dialog is skipped, so Cancel is clicked only until wasCanceled
            // turns true.
            if (!dialog || !dialog->isVisible() || dialog->wasCanceled())
                continue;
            if (shownAt < 0) {
                shownAt = now;
                loop.emplace();
                title = dialog->windowTitle();
            } else if (now - shownAt > 500) {
                cancelledAt = now;
                // The first push button found among the dialog's children is taken to be Cancel.
                QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
            }
        }
    });
    clock.start();
    timer.start();
    const auto progress = platform::MakeProgressDialog("compare");
    const CompareResult result = CompareFiles(first, second, *progress, slowDisk);
    const qint64 ended = clock.elapsed();
    timer.stop();

    ASSERT_GE(shownAt, 0) << "no progress window";
    EXPECT_LT(shownAt, 1500) << "shown once the work lasts";
    EXPECT_EQ(title, "compare");
    // Dereferencing loop here is only valid because the assertion on shownAt above guarantees it
    // was emplaced.
    EXPECT_LT(loop->longestStallMs(), 400) << "the window stops answering";
    ASSERT_GE(cancelledAt, 0);
    // The comparison must end within 500 ms of the click, far short of the half minute the slow
    // disk needs for the whole gigabyte.
    EXPECT_LT(ended - cancelledAt, 500) << "Cancel stops the comparison at once";
    EXPECT_EQ(result, CompareResult::Failed) << "a stopped comparison has no verdict";
    EXPECT_TRUE(boxes.texts().empty());
}

} // namespace
