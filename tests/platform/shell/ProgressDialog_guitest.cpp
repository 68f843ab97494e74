/*
 * Checks the progress dialog of the file operations inside a running Qt application. It shows only
 * once the work has lasted a while, shows names as plain text, and its Cancel makes later advance
 * and beginItem calls return false. No progress dialog shows while a question is open, nor during
 * the quick work after it. VisibleProgressDialog looks for a shown dialog among the top-level
 * widgets, and ShownProgressDialogs counts Show events of any progress dialog through an event
 * filter on the whole application.
 */
#include "platform/shell/FileOperation.h"
#include "support/FileContents.h"
#include "support/ScriptedMessages.h"
#include "support/TempTree.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Returns the first visible QProgressDialog among the top-level widgets, or null when none is
// shown.
QProgressDialog* VisibleProgressDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QProgressDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

TEST(ProgressDialog, AppearsOnlyOnceTheWorkLastsAndItsCancelStopsTheWork)
{
    auto progress = platform::MakeProgressDialog("copy");
    progress->addWork(1000);
    EXPECT_TRUE(progress->beginItem("/quick/one"));
    EXPECT_EQ(VisibleProgressDialog(), nullptr);
    // The 450 ms wait makes the work last long enough for the next calls to bring the dialog up.
    // Before the wait, one quick item showed nothing.
    QTest::qWait(450);
    EXPECT_TRUE(progress->beginItem("/slow/\xff\xfe.txt"));
    EXPECT_TRUE(progress->advance(500));
    QProgressDialog* dialog = VisibleProgressDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "copy");
    EXPECT_EQ(dialog->labelText(), QString::fromUtf8("/slow/\xef\xbf\xbd\xef\xbf\xbd.txt"));
    // A name's markup is shown as written, never rendered.
    const QLabel* label = dialog->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    QPushButton* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    QTest::mouseClick(cancel, Qt::LeftButton);
    // After the click, advance and beginItem both return false, which is how the operation learns
    // to stop.
    EXPECT_FALSE(progress->advance(1));
    EXPECT_FALSE(progress->beginItem("/slow/next"));
    // Destroying the progress object takes its dialog off the screen.
    progress.reset();
    EXPECT_EQ(VisibleProgressDialog(), nullptr);
}

// Counts the progress dialogs shown anywhere in the program while it lives.
class ShownProgressDialogs final : public QObject {
public:
    ShownProgressDialogs() { qApp->installEventFilter(this); }
    int count = 0;

protected:
    // Returning false lets every event go on to its target, so the filter only counts.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(watched))
            ++count;
        return false;
    }
};

// Each question is answered after the user has read it longer than Qt's progress dialog
// waits before showing itself, the event loop running meanwhile: the answer is what happens,
// and no progress window ever comes up over the question or over the quick work after it.
TEST(ProgressDialog, NeverShowsOverAQuestionAndTheAnswerIsWhatHappens)
{
    using platform::MsgResult;
    testfs::TempTree tree;
    tree.File("src/f", "new");
    tree.File("dst/f", "old");
    tree.File("src/d/inner", "moved");
    tree.File("dst/d/kept", "kept");
    tree.File("bin/g", "trashed");
    testsupport::ScriptedMessages boxes;
    const ShownProgressDialogs shown;
    // whileAsked runs this 4300 ms wait while each question is open, with events processed
    // meanwhile, so any timer that would show a dialog has time to fire.
    boxes.whileAsked([] { QTest::qWait(4300); });

    boxes.answer(MsgResult::Yes);
    EXPECT_EQ(platform::Copy({tree.Path("src/f")}, tree.Path("dst")), platform::OperationDone);
    EXPECT_EQ(testsupport::readFile(tree.Path("dst/f")), "new");
    boxes.answer(MsgResult::Yes);
    EXPECT_EQ(platform::Move({tree.Path("src/d")}, tree.Path("dst")), platform::OperationDone);
    EXPECT_EQ(testsupport::readFile(tree.Path("dst/d/inner")), "moved");
    EXPECT_EQ(testsupport::readFile(tree.Path("dst/d/kept")), "kept");
    EXPECT_NE(access(tree.Path("src/d").c_str(), F_OK), 0);
    boxes.answer(MsgResult::Yes);
    EXPECT_EQ(platform::Delete({tree.Path("bin/g")}, true), platform::OperationDone);
    EXPECT_NE(access(tree.Path("bin/g").c_str(), F_OK), 0);

    // The three questions are the replace, the merge and the trash confirmation, since the Delete
    // call above passes true.
    ASSERT_EQ(boxes.texts().size(), 3u);
    EXPECT_TRUE(boxes.texts()[0].ends_with("Replace it with \"" + tree.Path("src/f") + "\"?")) << boxes.texts()[0];
    EXPECT_TRUE(boxes.texts()[1].starts_with("The directory \"" + tree.Path("dst/d") + "\" already exists. Merge"))
        << boxes.texts()[1];
    EXPECT_EQ(boxes.texts()[2], "Move 1 item(s) to the trash?");
    // A count of zero means no progress dialog showed at any point, not over a question and not
    // during the work after it.
    EXPECT_EQ(shown.count, 0);
}

} // namespace
