/*
 * GUI tests for the panel's rename, delete, copy, move and make-directory commands. Each test
 * marks entries in the left panel, scripts dialogs and answers through boxes, and then checks the
 * files on disk, the panel listings and the exact texts shown. The last test builds the whole main
 * form. It checks that an activation arriving while a command's dialog is open refreshes nothing
 * until the command has ended, and that CommandInProgress is released afterwards.
 */
#include "PanelCommandsFixture.h"
#include "filemanager/CommandInProgress.h"
#include "filemanager/mainfr.h"
#include "platform/ui/Application.h"
#include "support/gl/GlTestHelpers.h"

#include <QCoreApplication>
#include <QStatusBar>

namespace {

// Runs during static initialization, before any test body; the value is never read here.
const bool glReady = testsupport::useProgramOpenGLSetup();

TEST_F(PanelCommands, RenameNeedsExactlyOneMarkNeverReplacesAndKeepsNamesAsBytes)
{
    // Both names are given as raw bytes; the test checks that acting on one never touches the
    // other.
    const std::string bad = "\xff\xfe.txt", lookalike = "\xef\xbf\xbd\xef\xbf\xbd.txt";
    tree.File("a/one", "1");
    tree.File("a/two", "2");
    tree.File("a/" + bad, "bytes");
    tree.File("a/" + lookalike, "lookalike");
    Open(tree.Path("a"), tree.Dir("b"));
    // Nothing marked, only "..", and two marks give three refusals, and none of them opens the
    // rename dialog.
    left->RenameMarked();
    Mark(*left, {".."});
    left->RenameMarked();
    Mark(*left, {"one", "two"});
    left->RenameMarked();
    EXPECT_EQ(boxes.texts(), (Texts{"No files selected", "No files selected", "select one item only"}));
    EXPECT_TRUE(boxes.modalDialogs().empty());

    boxes.clear();
    Mark(*left, {"one", ".."});
    // Renaming one to the existing name two must fail rather than replace two.
    TypeIntoNextDialog("NewNameEdit", "two");
    left->RenameMarked();
    Mark(*left, {bad});
    boxes.answerModal(QDialog::Accepted); // the name as shown is kept: the rename is refused
    left->RenameMarked();
    // Each refused rename gives its own failure box, naming its source.
    EXPECT_EQ(boxes.texts(), (Texts{"unsuccessful rename: one", "unsuccessful rename: " + bad}));
    EXPECT_EQ(readFile(tree.Path("a/one")), "1");
    EXPECT_EQ(readFile(tree.Path("a/two")), "2");

    boxes.clear();
    Mark(*left, {"one"});
    // A message left in the status bar beforehand must be cleared by a rename that succeeds.
    left->StatusBar1->showMessage("old");
    TypeIntoNextDialog("NewNameEdit", "three");
    left->RenameMarked();
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(readFile(tree.Path("a/three")), "1");
    EXPECT_TRUE(Lists(*left, "three"));
    EXPECT_FALSE(Lists(*left, "one"));
    EXPECT_TRUE(left->StatusBar1->currentMessage().isEmpty());

    // The move must take the exact bytes of bad, leaving lookalike in a.
    Mark(*left, {bad});
    left->MoveMarked(right->DirPath());
    EXPECT_EQ(readFile(tree.Path("b/" + bad)), "bytes");
    EXPECT_EQ(readFile(tree.Path("a/" + lookalike)), "lookalike");
    EXPECT_FALSE(Exists(tree.Path("a/" + bad)));
}

TEST_F(PanelCommands, DeleteActsOnlyOnConfirmedMarksAndNeverOnTheParent)
{
    tree.File("a/f", "f");
    tree.File("a/d/inner", "i");
    Open(tree.Path("a"), tree.Path("a/d"));
    // Nothing marked, or only "..", returns before any question is asked.
    left->DeleteMarked(false);
    Mark(*left, {".."});
    left->DeleteMarked(true);
    EXPECT_TRUE(boxes.texts().empty()) << "nothing marked asks nothing";

    Mark(*left, {"f", ".."});
    // No at the trash question keeps the file, and this is reported as a failed deletion.
    boxes.answer(MsgResult::No);
    left->DeleteMarked(false);
    EXPECT_EQ(boxes.texts(), (Texts{"Move 1 item(s) to the trash?", "unsuccessful deletion"}));
    EXPECT_EQ(readFile(tree.Path("a/f")), "f");

    boxes.clear();
    Mark(*left, {"f", ".."});
    // Yes sends f to the trash; the ".." marked with it is skipped.
    boxes.answer(MsgResult::Yes);
    left->DeleteMarked(false);
    EXPECT_EQ(boxes.texts(), Texts{"Move 1 item(s) to the trash?"});
    EXPECT_EQ(readFile(Trashed("f")), "f");
    EXPECT_TRUE(Exists(tree.Root())) << "the parent stays";
    EXPECT_FALSE(Lists(*left, "f"));

    boxes.clear();
    Mark(*left, {"d"});
    boxes.answer(MsgResult::Yes);
    // The permanent delete asks its own question; only its start is checked.
    left->DeleteMarked(true);
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_NE(boxes.texts()[0].find("Permanently delete 1 item(s)"), std::string::npos);
    EXPECT_FALSE(Exists(tree.Path("a/d")));
    // The right panel was inside a/d, so once a/d is gone it shows a instead.
    EXPECT_EQ(right->DirPath(), tree.Path("a")) << "the sibling inside it moves up";
}

TEST_F(PanelCommands, CopyAndMoveTakeTheMarksIntoTheTargetAndNeverOntoThemselves)
{
    tree.File("a/f", "content");
    tree.File("a/g", "g");
    // Both panels are on a, so every target here is the source directory itself.
    Open(tree.Path("a"), tree.Path("a"));
    left->CopyMarked(right->DirPath());
    left->MoveMarked(right->DirPath());
    Mark(*left, {".."});
    left->CopyMarked(right->DirPath());
    EXPECT_EQ(boxes.texts(), (Texts{"No file selected", "No files selected", "No file selected"}));

    // The refusal says it all: no second box after it.
    boxes.clear();
    tree.File("a/d/inner", "i");
    // A fresh listing is read so that the new directory d can be marked.
    left->ChangeToListingDir();
    left->RefreshListing(true);
    Mark(*left, {"f"});
    left->CopyMarked(right->DirPath());
    Mark(*left, {"f"});
    left->MoveMarked(right->DirPath());
    Mark(*left, {"d"});
    // The target lies inside the directory being moved, which is refused.
    left->MoveMarked(tree.Path("a/d/deeper"));
    ASSERT_EQ(boxes.texts().size(), 3u);
    EXPECT_NE(boxes.texts()[0].find("Cannot copy"), std::string::npos);
    EXPECT_NE(boxes.texts()[1].find("Cannot move"), std::string::npos);
    EXPECT_NE(boxes.texts()[1].find("onto itself"), std::string::npos);
    EXPECT_NE(boxes.texts()[2].find("lies inside it"), std::string::npos);
    EXPECT_EQ(readFile(tree.Path("a/f")), "content") << "a copy onto itself truncates nothing";
    EXPECT_EQ(readFile(tree.Path("a/d/inner")), "i");

    boxes.clear();
    tree.Dir("b");
    // The ".." mark is skipped and only f is copied.
    Mark(*left, {"..", "f"});
    left->CopyMarked(tree.Path("b"));
    Mark(*left, {"g"});
    // Moving into the absent b/new creates it and puts g inside.
    left->MoveMarked(tree.Path("b/new"));
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(readFile(tree.Path("b/f")), "content");
    EXPECT_EQ(readFile(tree.Path("b/new/g")), "g");
    EXPECT_FALSE(Exists(tree.Path("b/a"))) << "the parent is never copied";
    EXPECT_FALSE(Lists(*left, "g"));

    // No to replacing one file skips it and is no failure; Cancel is.
    boxes.clear();
    tree.File("a/h", "h");
    tree.File("b/f", "old");
    left->ChangeToListingDir();
    left->RefreshListing(true);
    Mark(*left, {"f", "h"});
    // No applies to f only: f keeps its old content, h is still copied, and no failure box
    // follows.
    boxes.answer(MsgResult::No);
    left->CopyMarked(tree.Path("b"));
    ASSERT_EQ(boxes.texts().size(), 1u) << "the question alone";
    EXPECT_NE(boxes.texts()[0].find("already exists. Replace it"), std::string::npos);
    EXPECT_EQ(readFile(tree.Path("b/f")), "old");
    EXPECT_EQ(readFile(tree.Path("b/h")), "h");
    boxes.clear();
    Mark(*left, {"f"});
    // Cancel at the replace question stops the move, reports it, and leaves f in a.
    boxes.answer(MsgResult::Cancel);
    left->MoveMarked(tree.Path("b"));
    EXPECT_EQ(boxes.texts().back(), "unsuccessful move");
    EXPECT_EQ(readFile(tree.Path("a/f")), "content");
}

TEST_F(PanelCommands, ANewDirectoryLandsInThePanelsDirectory)
{
    Open(tree.Dir("a"), tree.Dir("b"));
    // The working directory is set to b, which shows that the new directory follows the panel and
    // not the process's current directory.
    ASSERT_TRUE(platform::ChangeDir(tree.Path("b")));
    TypeIntoNextDialog("newdirnameEdit", "made");
    left->MakeDirectory();
    EXPECT_TRUE(Exists(tree.Path("a/made")));
    EXPECT_FALSE(Exists(tree.Path("b/made")));
    EXPECT_TRUE(Lists(*left, "made"));

    // The second attempt at "made" fails because it already exists; the next attempt is rejected
    // and adds no box.
    TypeIntoNextDialog("newdirnameEdit", "made");
    left->MakeDirectory();
    boxes.answerModal(QDialog::Rejected);
    left->MakeDirectory();
    EXPECT_EQ(boxes.texts(), Texts{"unsuccessful directory creation"}) << "a cancel is no failure";
}

TEST(CommandGuard, TheActivationRefreshWaitsUntilTheCommandHasEnded)
{
    testfs::KeepCurrentDir keep;
    testfs::TempTree tree;
    testsupport::ScriptedMessages boxes;
    tree.File("a/old", "o");
    tree.Dir("b");
    TMainForm form;
    // With OnActivate cleared, only the explicit AppActivate calls below can trigger a refresh.
    platform::Application::instance().OnActivate = nullptr;
    form.resize(800, 600);
    form.show();
    QCoreApplication::processEvents();
    form.AppActivate();
    form.leftPanel->GoToDirectory(tree.Path("a"));
    form.rightPanel->GoToDirectory(tree.Path("b"));
    for (const auto& entry : form.leftPanel->dir.entries)
        entry->selected = entry->name == "old";

    // The last entry's address changes if the left listing is re-read, which the dialog handler
    // checks.
    const ff* before = form.leftPanel->dir.entries.back().get();
    bool heldDuringDialog = false;
    // While the rename dialog is open, a file appears in b and activation fires. heldDuringDialog
    // is true only if the left listing is the same object and the right one still has its single
    // entry.
    boxes.answerModal(QDialog::Accepted, [&](QDialog& dialog) {
        tree.File("b/late");
        form.AppActivate();
        heldDuringDialog = form.leftPanel->dir.entries.back().get() == before && form.rightPanel->dir.entries.size() == 1;
        dialog.findChild<QLineEdit*>("NewNameEdit")->setText("new");
    });
    form.leftPanel->RenameMarked();
    EXPECT_TRUE(heldDuringDialog);
    // Once RenameMarked returns, the command guard has been released.
    EXPECT_FALSE(CommandInProgress::Running());
    EXPECT_EQ(readFile(tree.Path("a/new")), "o");
    // The right panel now lists b/late too, so the refresh that was held back ran after the
    // command.
    EXPECT_EQ(form.rightPanel->dir.entries.size(), 2u) << "the activation's refresh came after the command";
    form.FormClose();
}

} // namespace
