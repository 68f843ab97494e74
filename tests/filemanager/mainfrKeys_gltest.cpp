/*
 * Tests of the main window's command keys and tool bar, run against real OpenGL panels over a
 * temporary directory tree. The CommandBar fixture starts a TMainForm with no stored settings,
 * gives it one mount (the tree's cdrom directory) and a fake web-tools sink, and shows the left
 * and right panels in the tree's left and right directories. Each test types keys or triggers
 * actions through the helpers, then checks the texts and dialogs that the scripted message boxes
 * recorded, the file system, and the panels' flags and listings. Mark and SetCurrent change a
 * panel's entries in place, so they act only on what the last Reread loaded.
 */
#include "FakeWebTools.h"
#include "MainFormFixture.h"
#include "filemanager/OpenGLPanel.h"
#include "filemanager/findfiledlg.h"
#include "filemanager/glform.h"
#include "filemanager/viewfil.h"
#include "platform/shell/RunProgram.h"
#include "support/ProgramRun.h"
#include "support/RecordingLauncher.h"
#include "support/TempTree.h"
#include "support/gl/GlTestHelpers.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <unistd.h>

namespace {

// Computed once at static initialisation; SetUp asserts it, so every test stops at once when the
// OpenGL setup failed.
const bool glReady = testsupport::useProgramOpenGLSetup();

using platform::MsgResult;
using Texts = std::vector<std::string>;

// access with F_OK is true for any kind of entry, so directories and FIFOs count as existing too.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A main window with real panels over a left and a right directory, the left one active.
class CommandBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(glReady);
        // Removing the settings file first makes each form start from defaults, so colours, sort
        // orders and view switches stored by one test cannot reach the next.
        QFile::remove(QString::fromStdString(platform::settingsFilePath()));
        const std::string cdrom = tree.Dir("cdrom");
        form = std::make_unique<TMainForm>();
        // The drive list then holds only the cdrom directory, which is why Ctrl+C later lands
        // there and any other Ctrl+letter reports no such drive.
        form->mountSource = [cdrom] { return std::vector<platform::MountEntry>{{cdrom, "fuse.sshfs", true}}; };
        form->webTools = &trace;
        platform::Application::instance().OnActivate = nullptr;
        form->resize(800, 600);
        form->show();
        QCoreApplication::processEvents();
        form->AppActivate();
        left = form->leftPanel;
        right = form->rightPanel;
        left->GoToDirectory(tree.Dir("left"));
        right->GoToDirectory(tree.Dir("right"));
        // The global find dialog points at the fixture's own dialog; TearDown sets it back to
        // null.
        FindFilDlg = &findDialog;
        Activate(left);
        // Asserted here so that no test body runs when a panel failed to enter its directory.
        ASSERT_EQ(left->DirPath(), tree.Path("left"));
        ASSERT_EQ(right->DirPath(), tree.Path("right"));
    }
    void TearDown() override
    {
        // The global dialog pointer and the form's tool pointer both refer to fixture members, so
        // both are cleared before the fixture is torn down.
        FindFilDlg = nullptr;
        if (form)
            form->webTools = nullptr;
    }
    // Files created with tree.File after SetUp show up in dir.entries only after this reread.
    static void Reread(Tglfr* panel)
    {
        panel->ChangeToListingDir();
        panel->RefreshListing(true);
    }
    void Activate(Tglfr* panel)
    {
        // Passing nullptr leaves neither panel active, which several tests use to check the
        // commands' fallback.
        left->SetActive(panel == left);
        right->SetActive(panel == right);
    }
    static void Mark(Tglfr& panel, const Texts& names)
    {
        // Every entry is set: listed names become selected and all others unselected, so an empty
        // list unmarks the panel, and names that are not listed in the panel are ignored.
        for (const auto& entry : panel.dir.entries)
            entry->selected = std::find(names.begin(), names.end(), entry->name) != names.end();
    }
    static bool Lists(const Tglfr& panel, const std::string& name)
    {
        return std::any_of(panel.dir.entries.begin(), panel.dir.entries.end(),
                           [&](const auto& entry) { return entry->name == name; });
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* window = nullptr)
    {
        // A null window sends the key to the main form; a viewer can be passed so that the key
        // reaches that window instead.
        QTest::keyClick((window ? window : form.get())->windowHandle(), key, modifiers);
        // Lets the command that the key starts, and the work it queues, finish before the caller
        // checks anything.
        QCoreApplication::processEvents();
    }
    static void SetCurrent(Tglfr& panel, const std::string& name)
    {
        // An empty name clears the cursor from every entry.
        for (const auto& entry : panel.dir.entries)
            entry->current = entry->name == name;
    }

    testfs::TempTree tree;
    testfs::KeepCurrentDir keepDir;
    // Records the text of each message box, colour dialog and modal dialog, and hands out the
    // answers queued with answer and answerModal.
    testsupport::ScriptedMessages boxes;
    FakeWebTools trace;
    TFindFilDlg findDialog;
    std::unique_ptr<TMainForm> form;
    Tglfr* left = nullptr;
    Tglfr* right = nullptr;
};

TEST_F(CommandBar, TheBarHoldsNineButtonsThatEachReachTheirCommand)
{
    Texts captions;
    // The bar also carries label widgets, which are skipped so that only the command buttons are
    // compared.
    for (QAction* action : form->ToolBar1->actions())
        if (!qobject_cast<QLabel*>(form->ToolBar1->widgetForAction(action)))
            captions.push_back(action->text().toStdString());
    EXPECT_EQ(captions, (Texts{"rename F2", "view F3", "edit F4", "copy F5", "move F6", "make dir F7",
                               "delete F8 / Del", "compare F9", "find F10"}));

    // Buttons are looked up by object name, so the test reaches each command the way a click does.
    const auto click = [&](const char* name) { form->findChild<QAction*>(name)->trigger(); };
    click("renameSpeedButton");
    click("CopyItemsSpeedButton");
    click("MoveItemsSpeedButton");
    click("CompareSpeedButton");
    // With nothing marked, the four commands that need files only report it, one text each, in the
    // order they were clicked.
    EXPECT_EQ(boxes.texts(), (Texts{"No files selected", "No file selected", "No files selected",
                                    "More or less than two files are selected"}));
    // One rejection is queued for each of the two modal dialogs opened below, so neither one waits
    // for input.
    boxes.answerModal(QDialog::Rejected);
    boxes.answerModal(QDialog::Rejected);
    click("makedirSpeedButton");
    click("FindSpeedButton");
    EXPECT_EQ(boxes.modalDialogs(), (Texts{"MakedirDlg", "FindFilDlg"}));
}

TEST_F(CommandBar, FunctionKeysCopyMoveAndOpenTheDialogsOfTheActivePanel)
{
    tree.File("left/a.txt", "A");
    tree.File("left/b.txt", "B");
    Reread(left);
    Mark(*left, {"a.txt"});
    // F5 copies the marked file from the active left panel into the right panel's directory.
    Key(Qt::Key_F5);
    EXPECT_TRUE(Exists(tree.Path("right/a.txt")));
    // The source is read again first, so the target's directory is the current one afterwards.
    EXPECT_EQ(testfs::CurrentDirectory(), tree.Path("right"));
    EXPECT_TRUE(Lists(*right, "a.txt") && Lists(*left, "a.txt"));
    Mark(*left, {"b.txt"});
    // F6 moves: the file is listed on the right and is gone from both the left listing and the
    // disk.
    Key(Qt::Key_F6);
    EXPECT_TRUE(Lists(*right, "b.txt"));
    EXPECT_FALSE(Lists(*left, "b.txt") || Exists(tree.Path("left/b.txt")));

    // With neither panel active copy goes from right to left; the other commands do nothing.
    Activate(nullptr);
    Mark(*right, {"b.txt"});
    Key(Qt::Key_F5);
    EXPECT_TRUE(Exists(tree.Path("left/b.txt")) && Lists(*left, "b.txt"));
    EXPECT_EQ(testfs::CurrentDirectory(), tree.Path("left"));
    Key(Qt::Key_F7);
    Key(Qt::Key_F2);
    EXPECT_TRUE(boxes.modalDialogs().empty());

    Activate(left);
    Mark(*left, {"a.txt"});
    for (Qt::Key key : {Qt::Key_F2, Qt::Key_F7, Qt::Key_F10})
        boxes.answerModal(QDialog::Rejected), Key(key);
    EXPECT_EQ(boxes.modalDialogs(), (Texts{"RenameDlg", "MakedirDlg", "FindFilDlg"}));
    boxes.clear();
    // F1 shows the mouse help as a single message.
    Key(Qt::Key_F1);
    EXPECT_EQ(boxes.texts(), (Texts{"Rotate: CTRL+left Mouse button, Pan: ALT+left mouse button, Zoom: CTRL+ALT+left "
                                    "mouse button,Select: SHIFT+left mouse button or right mouse button alone"}));

    // F3 views the cursor file and Shift+F3 shows it in hex; an F3 typed in a viewer is the viewer's.
    SetCurrent(*left, "a.txt");
    Key(Qt::Key_F3);
    Key(Qt::Key_F3, Qt::ShiftModifier);
    const QList<TViewForm*> viewers = left->findChildren<TViewForm*>();
    ASSERT_EQ(viewers.size(), 2);
    // The plain F3 viewer has mode 0 and the Shift+F3 viewer mode 1.
    EXPECT_EQ(viewers[0]->viewMode, 0);
    EXPECT_EQ(viewers[1]->viewMode, 1);
    Key(Qt::Key_F3, Qt::NoModifier, viewers[0]);
    // Still two viewers: the F3 sent to the viewer's window opened nothing more from the panel.
    EXPECT_EQ(left->findChildren<TViewForm*>().size(), 2);
    for (TViewForm* viewer : viewers)
        viewer->close();

    // A target that vanished is named when it is read again after the copy.
    Mark(*left, {});
    std::filesystem::remove_all(tree.Path("right"));
    boxes.clear();
    Key(Qt::Key_F5);
    // With nothing marked the copy reports it, yet the target is still read again, which fails on
    // the removed directory and names it.
    EXPECT_EQ(boxes.texts(), (Texts{"No file selected", "cannot change to current dir: " + tree.Path("right")}));
}

TEST_F(CommandBar, DeleteAsksForGoodOnlyWithShiftAndCompareFindsTwoMarkedFiles)
{
    tree.File("left/a.txt", "same");
    tree.File("left/b.txt", "same and more");
    tree.File("right/c.txt", "other");
    Reread(left);
    Reread(right);
    Mark(*left, {"a.txt"});
    // Two No answers are queued, one for each delete prompt, so the file is kept both times.
    boxes.answer(MsgResult::No);
    boxes.answer(MsgResult::No);
    Key(Qt::Key_Delete, Qt::ShiftModifier);
    Mark(*left, {"a.txt"});
    Key(Qt::Key_Delete);
    // Each prompt records two texts; the questions are the first and the third.
    ASSERT_EQ(boxes.texts().size(), 4u);
    EXPECT_TRUE(boxes.texts()[0].starts_with("Permanently delete 1 item(s)")) << boxes.texts()[0];
    EXPECT_EQ(boxes.texts()[2], "Move 1 item(s) to the trash?");
    EXPECT_TRUE(Exists(tree.Path("left/a.txt")));
    boxes.clear();

    Mark(*left, {"a.txt", "b.txt"});
    Key(Qt::Key_F9);
    Mark(*left, {"a.txt"});
    // The right panel's c.txt counts but its marked .. entry does not, so a.txt and c.txt are
    // compared and differ.
    Mark(*right, {"c.txt", ".."});
    Key(Qt::Key_F9);
    Mark(*left, {"a.txt", "b.txt"});
    Key(Qt::Key_F9);
    // The first pair shares the prefix "same" and only the lengths differ; the third compare sees
    // a.txt and b.txt on the left plus c.txt still marked on the right, which makes three.
    EXPECT_EQ(boxes.texts(), (Texts{"the files are identical till the length of the shorter one",
                                    "the files are not identical", "More or less than two files are selected"}));

    // A FIFO would wait for a writer: a regression ends the program by the alarm instead of hanging.
    tree.Fifo("left/fifo");
    tree.File("left/locked", "x");
    Reread(left);
    boxes.clear();
    Mark(*right, {});
    Mark(*left, {"a.txt", "fifo"});
    alarm(20);
    Key(Qt::Key_F9);
    alarm(0);
    // Opening the root of the tree and the left directory to everyone lets the unprivileged user
    // reach locked, whose mode 0 then refuses the read.
    tree.Chmod("", 0755);
    tree.Chmod("left", 0755);
    tree.Chmod("left/locked", 0);
    // The later file in the listing is opened first, and fails alone.
    Mark(*left, {"fifo", "locked"});
    {
        const testfs::AsNobody nobody; // root reads any file
        Key(Qt::Key_F9);
    }
    // The first text comes from the compare of a.txt with the FIFO, the second from the compare of
    // the FIFO with locked.
    EXPECT_EQ(boxes.texts(),
              (Texts{"can't open: " + tree.Path("left/fifo"), "can't open: " + tree.Path("left/locked")}));
}

TEST_F(CommandBar, TypingInATextFieldReachesNoCommand)
{
    tree.File("left/a.txt", "A");
    Reread(left);
    // Each key below would otherwise delete, mark all, switch to pan, move the scene, or change
    // the drive; after the keys, nothing of that may have happened.
    const auto check = [&](const char* how) {
        Mark(*left, {"a.txt"});
        left->rotateRadioButton->setChecked(true);
        // Kept so the check can show that Up did not rotate the scene.
        const double rotx = left->rotx;
        Key(Qt::Key_Delete);
        Key(Qt::Key_Delete, Qt::ShiftModifier);
        Key(Qt::Key_Asterisk, Qt::KeypadModifier);
        Key(Qt::Key_P);
        Key(Qt::Key_Up);
        Key(Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(boxes.texts().empty()) << how;
        EXPECT_TRUE(Exists(tree.Path("left/a.txt"))) << how;
        EXPECT_TRUE(left->rotateRadioButton->isChecked()) << how;
        EXPECT_EQ(left->rotx, rotx) << how;
        EXPECT_TRUE(trace.traceModes.empty()) << how;
        EXPECT_EQ(left->DirPath(), tree.Path("left")) << how;
    };
    // The form's flag alone must be enough to hand keys to the text field.
    form->filterEditFocused = true;
    check("flag");
    form->filterEditFocused = false;
    left->FilterEdit->setFocus();
    QCoreApplication::processEvents();
    // Real focus is checked only when the window system actually gave the focus to the field;
    // otherwise that half is skipped.
    if (form->focusWidget() == left->FilterEdit)
        check("focus");
}

TEST_F(CommandBar, ModeKeysDriveKeysAndEscapeReachBothPanels)
{
    Key(Qt::Key_P);
    // Mode keys set the same mode in both panels, and each switch is reported to the web tools in
    // order.
    EXPECT_TRUE(left->panRadioButton->isChecked() && right->panRadioButton->isChecked());
    Key(Qt::Key_Z);
    EXPECT_TRUE(left->zoomRadioButton->isChecked() && right->zoomRadioButton->isChecked());
    Key(Qt::Key_R);
    EXPECT_TRUE(left->rotateRadioButton->isChecked() && right->rotateRadioButton->isChecked());
    EXPECT_EQ(trace.traceModes, (Texts{"panRadioButton", "zoomRadioButton", "rotateRadioButton"}));

    Key(Qt::Key_P, Qt::ControlModifier);
    // Ctrl+P is not the pan key; like Ctrl+Q it names a drive, which accounts for the two
    // identical messages.
    EXPECT_TRUE(left->rotateRadioButton->isChecked());
    Key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(boxes.texts(), (Texts{"no such drive", "no such drive"}));
    Key(Qt::Key_C, Qt::ControlModifier);
    // Ctrl+C picks the drive named cdrom, for the active panel only.
    EXPECT_EQ(left->DirPath(), tree.Path("cdrom"));
    EXPECT_EQ(left->drvComboBox->currentText(), "cdrom");
    EXPECT_EQ(right->DirPath(), tree.Path("right"));
    Activate(nullptr);
    boxes.clear();
    Key(Qt::Key_C, Qt::ControlModifier);
    // A drive key with no active panel asks for a window instead.
    EXPECT_EQ(boxes.texts(), (Texts{"select window"}));

    // While Esc is down a paint draws nothing; its release draws each panel once.
    QTest::keyPress(form->windowHandle(), Qt::Key_Escape);
    for (Tglfr* panel : {left, right}) {
        // drawnOnce is reset and a repaint requested, so a draw that happens while Esc is down
        // shows up afterwards.
        panel->drawnOnce = false;
        panel->RepaintScene();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(left->drawnOnce || right->drawnOnce);
    // The counters start only after the suppressed repaints have been processed, so they count
    // just the paint caused by the release.
    PaintCounter leftPaints(left->OpenGLPanel1);
    PaintCounter rightPaints(right->OpenGLPanel1);
    QTest::keyRelease(form->windowHandle(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(left->drawnOnce && right->drawnOnce);
    EXPECT_EQ(leftPaints.count, 1);
    EXPECT_EQ(rightPaints.count, 1);
    // An Esc released in another window must not leave the panels dark.
    QTest::keyPress(form->windowHandle(), Qt::Key_Escape);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(form.get(), &deactivate);
    EXPECT_FALSE(left->drawingSuppressed || right->drawingSuppressed);
    // The Shift of a key pressed here and released elsewhere is forgotten on coming back.
    form->FormKeyDown(platform::vk::Shift, {true, false, false});
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(form.get(), &activate);
    EXPECT_FALSE(form->shiftDown);
}

// A key as the X server gives it: each event to the window that holds the keyboard then.
void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The focus window is read afresh for the release, because the press may have moved the
    // keyboard, for instance by closing a list.
    for (const bool press : {true, false}) {
        QWindow* focused = QGuiApplication::focusWindow();
        // A failed assertion here returns only from Type; the calling test goes on.
        ASSERT_NE(focused, nullptr);
        if (press)
            QTest::keyPress(focused, key, modifiers);
        else
            QTest::keyRelease(focused, key, modifiers);
        QCoreApplication::processEvents();
    }
}

// Whatever control holds the keyboard, the command keys reach the window, and the control
// does not act on them too: a drive box opened its list on F4, kept the keys while the list
// was open, and changed the drive on Up and Down; a radio button changed the mode on an arrow.
TEST_F(CommandBar, CommandKeysReachTheWindowWhateverControlHoldsTheKeyboard)
{
    // Records the programs and links that the form starts, instead of running them.
    testsupport::RecordingLauncher launcher;
    tree.File("left/a.txt", "A");
    tree.File("left/b.txt", "B");
    Reread(left);
    QComboBox* box = left->drvComboBox;
    const auto openList = [&] {
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    };
    const auto ready = [&] {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        Activate(left);
    };
    // Each entry gives the keyboard to one control before every key case is typed.
    const std::vector<std::pair<const char*, std::function<void()>>> controls = {
        {"the drive box after a pick from its list",
         [&, picked = false]() mutable {
             ready();
             // After the first pick, the box is given the keyboard back as the pick left it.
             if (picked) {
                 box->setFocus(Qt::MouseFocusReason);
                 return;
             }
             picked = true;
             openList();
             // The list opens on "/", so the Down that follows selects the next entry, the cdrom
             // mount.
             ASSERT_EQ(box->currentText(), "/");
             Type(Qt::Key_Down);
             Type(Qt::Key_Return);
             ASSERT_TRUE(testsupport::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
             ASSERT_EQ(left->DirPath(), tree.Path("cdrom"));
             // The panel returns to the left directory so that later cases start there, while the
             // box keeps the focus the pick gave it.
             left->GoToDirectory(tree.Path("left"));
             ASSERT_EQ(QApplication::focusWidget(), box);
         }},
        {"the drive box's open list",
         [&] {
             ready();
             openList();
         }},
        {"a radio button clicked",
         [&] {
             ready();
             QTest::mouseClick(left->panRadioButton, Qt::LeftButton);
             ASSERT_EQ(QApplication::focusWidget(), left->panRadioButton);
         }},
        {"a tool-bar button clicked",
         [&] {
             ready();
             // Clears the active control first so that the tool-bar button, and not a control from
             // an earlier case, holds the keyboard after the click.
             form->ClearActiveControl();
             QTest::mouseClick(form->ToolBar1->widgetForAction(form->findChild<QAction*>("CompareSpeedButton")),
                               Qt::LeftButton);
         }},
    };

    const auto said = [&](const std::string& text) {
        // Compares only the first recorded text, since some commands record more than one.
        return [&, text] { return !boxes.texts().empty() && boxes.texts().front() == text; };
    };
    const auto ranModal = [&](const std::string& name) {
        return [&, name] { return !boxes.modalDialogs().empty() && boxes.modalDialogs().back() == name; };
    };
    const auto marked = [&] {
        Texts names;
        for (const auto& entry : left->dir.entries)
            if (entry->selected)
                names.push_back(entry->name);
        return names;
    };
    const auto mode = [&](const std::string& name, QRadioButton* button) {
        // Exactly one mode report, naming this button, and the button checked.
        return [&, name, button] { return trace.traceModes == Texts{name} && button->isChecked(); };
    };
    const auto markToTrash = [&] {
        Mark(*left, {"a.txt"});
        boxes.answer(MsgResult::No);
    };
    const auto nothing = [] {};
    const auto onA = [&] { SetCurrent(*left, "a.txt"); };
    struct KeyCase {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<void()> arrange;
        std::function<bool()> reached;
    };
    // Taken before any pick, so the Down case can show that the drive box did not move.
    const int driveIndex = box->currentIndex();
    // Launcher count before each key, so the F4 case can tell that exactly one program was
    // started.
    std::size_t started = 0;
    const std::vector<KeyCase> keys = {
        {Qt::Key_F1, {}, nothing, [&] { return boxes.texts().size() == 1 && boxes.texts()[0].starts_with("Rotate:"); }},
        {Qt::Key_F2, {}, nothing, said("No files selected")},
        {Qt::Key_F3, {}, onA, [&] { return left->findChildren<TViewForm*>().size() == 1; }},
        {Qt::Key_F4, {}, onA,
         [&] {
             // F4 either starts one program or reports that no terminal program is installed;
             // either result shows the key reached the command.
             return launcher.programs().size() == started + 1
                    || said("No terminal program found: neither x-terminal-emulator nor xterm is installed.")();
         }},
        {Qt::Key_F5, {}, nothing, said("No file selected")},
        {Qt::Key_F6, {}, nothing, said("No files selected")},
        {Qt::Key_F7, {}, [&] { boxes.answerModal(QDialog::Rejected); }, ranModal("MakedirDlg")},
        {Qt::Key_F8, {}, markToTrash, said("Move 1 item(s) to the trash?")},
        {Qt::Key_Delete, {}, markToTrash, said("Move 1 item(s) to the trash?")},
        {Qt::Key_F9, {}, nothing, said("More or less than two files are selected")},
        {Qt::Key_F10, {}, [&] { boxes.answerModal(QDialog::Rejected); }, ranModal("FindFilDlg")},
        {Qt::Key_Q, Qt::ControlModifier, nothing, said("no such drive")},
        {Qt::Key_Asterisk, Qt::KeypadModifier, nothing, [&] { return marked() == Texts{"a.txt", "b.txt"}; }},
        {Qt::Key_Z, {}, nothing, mode("zoomRadioButton", left->zoomRadioButton)},
        {Qt::Key_R, {}, nothing, mode("rotateRadioButton", left->rotateRadioButton)},
        {Qt::Key_P, {}, [&] { left->zoomRadioButton->setChecked(true); }, mode("panRadioButton", left->panRadioButton)},
        // Moves of the scene, never a change of drive or mode.
        {Qt::Key_Down, {}, nothing,
         [&] {
             return box->currentIndex() == driveIndex && left->DirPath() == tree.Path("left")
                    && left->panRadioButton->isChecked() && boxes.texts().empty();
         }},
    };
    for (const auto& [control, giveKeys] : controls) {
        for (const KeyCase& key : keys) {
            giveKeys();
            // ASSERTs inside giveKeys leave only the lambda, so the test stops here once one has
            // failed.
            if (HasFatalFailure())
                return;
            // Pan, no marks, no cursor, no texts and no mode reports: each key case starts from
            // the same state.
            left->panRadioButton->setChecked(true);
            Mark(*left, {});
            SetCurrent(*left, "");
            boxes.clear();
            trace.traceModes.clear();
            // The started count is taken before arrange.
            started = launcher.programs().size();
            key.arrange();
            Type(key.key, key.modifiers);
            EXPECT_TRUE(key.reached()) << QKeySequence(key.key | key.modifiers).toString().toStdString() << " from "
                                       << control << (boxes.texts().empty() ? "" : ", said: " + boxes.texts()[0]);
            // A list that is still open would take the next key, so it is closed between cases.
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            // Deleting the viewers lets each F3 case expect exactly one.
            for (TViewForm* viewer : left->findChildren<TViewForm*>())
                delete viewer;
        }
        // Esc is seen going down and coming up: the panels draw nothing while it is held. In
        // an open list its press is the list's too, and closing the list hands the keyboard
        // back through a deactivation, after which the panels draw again anyway.
        giveKeys();
        const bool listOpen = QApplication::activePopupWidget() != nullptr;
        QTest::keyPress(QGuiApplication::focusWindow(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        if (listOpen)
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << control;
        else
            EXPECT_TRUE(left->drawingSuppressed && right->drawingSuppressed) << control;
        // Both flags are forced on so that in either branch the release must be what clears them.
        left->drawingSuppressed = right->drawingSuppressed = true;
        PaintCounter paints(left->OpenGLPanel1);
        QTest::keyRelease(QGuiApplication::focusWindow(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_FALSE(left->drawingSuppressed || right->drawingSuppressed) << control;
        // Exactly one paint of the left panel follows the release.
        EXPECT_EQ(paints.count, 1) << control;
    }
}

// A dialog of the main window's, as the picture picker is: the keys typed into its open
// drop-down list are the list's, never commands of the main window.
TEST_F(CommandBar, ADialogsDropDownListKeepsItsKeys)
{
    QDialog dialog(form.get());
    auto* places = new QComboBox(&dialog);
    places->addItems({"home", "pictures", "root"});
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    places->setFocus();
    places->showPopup();
    ASSERT_TRUE(testsupport::waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    // Zoom is checked first, so a P that reached the main window would switch to pan.
    left->zoomRadioButton->setChecked(true);
    Type(Qt::Key_P);
    Type(Qt::Key_F2);
    EXPECT_NE(QApplication::activePopupWidget(), nullptr) << "the list stays open";
    // Row 1 is "pictures", the only entry that begins with p.
    EXPECT_EQ(places->view()->currentIndex().row(), 1) << "p picked the entry it begins";
    EXPECT_TRUE(left->zoomRadioButton->isChecked());
    EXPECT_TRUE(trace.traceModes.empty());
    EXPECT_TRUE(boxes.texts().empty()) << "F2 renamed nothing";
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

TEST_F(CommandBar, AnF5HeldOnTheXServerCopiesOnce)
{
    // The held key has to come from the X server itself, which xdotool drives.
    ASSERT_FALSE(platform::FindProgram("xdotool").empty()) << "xdotool is not installed";
    tree.File("left/a.txt", "A");
    Reread(left);
    Mark(*left, {"a.txt"});
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Counts only the auto-repeated presses reaching the form, which shows that the key was really
    // held.
    EventCounter repeats(form->windowHandle(), [](const QEvent& event) {
        return event.type() == QEvent::KeyPress && static_cast<const QKeyEvent&>(event).isAutoRepeat();
    });
    // Held past the server's repeat delay (660 ms by default), so it repeats as a real key does.
    ASSERT_EQ(testsupport::runProgram({"xdotool", "keydown", "F5", "sleep", "1.2", "keyup", "F5"}), 0)
        << "xdotool could not type through the XTest extension";
    // Waits for the first copy, which may take longer than the key is held.
    ASSERT_TRUE(testsupport::waitUntil([&] { return Exists(tree.Path("right/a.txt")); }));
    // Gives the release and any repeats still queued time to arrive before the message boxes are
    // checked.
    QTest::qWait(200);
    EXPECT_GT(repeats.count, 0) << "the held key never repeated";
    // A second copy would have found nothing marked, or asked whether to replace the file.
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

} // namespace
