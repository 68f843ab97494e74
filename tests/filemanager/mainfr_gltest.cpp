/*
 * Tests, with real OpenGL panels, how the main form reads its INI settings when created, applies
 * them at the first activation, and writes them back on close. Panel values carry a Left or Right
 * prefix inside the Panels section, and the tracert and privchat sections belong to the web tools.
 * Other tests cover the redraw timer, the limits on ps's first size, the order of steps at
 * shutdown, the about box, tray minimising and modifier-key tracking. Forms come from start() and
 * are activated through activate(); boxes collects message texts and modal dialogs.
 */
#include "FakeWebTools.h"
#include "MainFormFixture.h"
#include "filemanager/About.h"
#include "filemanager/CommandInProgress.h"
#include "filemanager/OpenGLPanel.h"
#include "filemanager/glform.h"
#include "filemanager/mainfr.h"
#include "platform/fs/CurrentDir.h"
#include "platform/ui/Application.h"
#include "platform/ui/IniFile.h"
#include "platform/ui/Locations.h"
#include "support/FileContents.h"
#include "support/ScriptedMessages.h"
#include "support/gl/GlTestHelpers.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

// The panels are OpenGL views: the program's own context set-up comes first.
const bool glReady = testsupport::useProgramOpenGLSetup();

using testsupport::readFile;
using testsupport::writeFile;

// The directory every panel falls back to when no usable dir is stored.
std::string home() { return homeDirectory(); }

// What the work writes on the standard error stream.
std::string errorStreamOf(const std::function<void()>& work)
{
    QTemporaryFile caught;
    EXPECT_TRUE(caught.open());
    std::fflush(stderr);
    const int kept = ::dup(STDERR_FILENO);
    ::dup2(caught.handle(), STDERR_FILENO);
    work();
    std::fflush(stderr);
    ::dup2(kept, STDERR_FILENO);
    ::close(kept);
    return readFile(caught.fileName().toStdString());
}

// Claims a tray even where the desktop has none, so minimising hides the window into the tray.
class TrayForm : public TMainForm {
protected:
    bool TrayAvailable() const override { return true; }
};

// Before activation only the stored defaults exist: Timer1 is idle and ps is split roughly in
// half; activation applies them.
TEST_F(MainFormTest, FirstRunAppliesTheDefaultsAtTheFirstActivation)
{
    auto form = start();
    ASSERT_TRUE(form->leftPanel && form->rightPanel);
    EXPECT_EQ(form->leftPanel->otherPanel, form->rightPanel);
    EXPECT_EQ(form->rightPanel->otherPanel, form->leftPanel);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer1->interval(), 200);
    EXPECT_NEAR(form->ps->sizes().value(0), form->ps->width() / 2, 4);
    EXPECT_EQ(form->bkgFileName, platform::programDirectory() + "ngc3132a.jpg");
    EXPECT_EQ(form->icon3DDir, platform::programDirectory() + "icon3d/");
    EXPECT_TRUE(form->viewBkgPic);

    activate(*form);
    EXPECT_TRUE(form->Timer1->isActive());
    // Activation sets ps's first size to 30 and starts Timer1.
    EXPECT_EQ(form->ps->sizes().value(0), 30);
    EXPECT_EQ(form->leftPanel->width(), 30);
    EXPECT_EQ(form->icon3DLimit, 150);
    EXPECT_TRUE(form->draw3DText && form->viewFilePlane);
    for (Tglfr* panel : {form->leftPanel, form->rightPanel}) {
        EXPECT_EQ(panel->DirPath(), home());
        EXPECT_EQ(panel->FilterEdit->text(), "*.*");
        EXPECT_EQ(panel->trany, 4.0);
        EXPECT_EQ(panel->actcol, QColor(152, 226, 245));
        EXPECT_TRUE(panel->dspnam && panel->dspsizasheight && panel->dirtreevisible);
        EXPECT_TRUE(panel->byname2->isChecked());
    }
    EXPECT_TRUE(boxes.texts().empty());

    // Closing writes every key; the "missing" default exposes any key that was left out.
    form->close();
    const platform::IniFile written(settings());
    const std::vector<std::string> viewKeys = {
        "Ctrlbuttons", "Buttons",  "Status",      "Header",     "Lasticon",   "3dtext",
        "3diconlimit", "viewfileplane", "viewbkgpic", "Splitter", "Fontname", "Fontsize",
        "Fontcharset", "bkgfilenam", "ic3ddirnam", "FontBold", "FontItalic"};
    for (const std::string& key : viewKeys)
        EXPECT_NE(written.readString("View", key, "missing"), "missing") << key;
    const std::vector<std::string> panelKeys = {
        "filter", "dir", "Tranx", "Trany", "Tranz", "Rotx", "Roty", "bkgcol0", "bkgcol1", "bkgcol2",
        "filplancol0", "filplancol1", "filplancol2", "selcol0", "selcol1", "selcol2", "actcol0", "actcol1",
        "actcol2", "dspnam", "dspsizasheight", "dspsiz", "dspdat", "dspatr", "sort", "reversesort",
        "dirtreevisible", "dirsizevisible"};
    for (const char* side : {"Left", "Right"}) {
        for (const std::string& key : panelKeys)
            EXPECT_NE(written.readString("Panels", side + key, "missing"), "missing") << side << key;
    }
    EXPECT_EQ(written.readInteger("View", "Splitter", 0), 30);
    EXPECT_EQ(written.readString("Panels", "Leftdir", ""), home());
    // The web tool windows were never shown, so tracert gets no lasthost.
    EXPECT_EQ(written.readString("tracert", "lasthost", "none"), "none");
}

// Stored values differ from the defaults where possible; an unknown key and a leading comment must
// come back untouched.
TEST_F(MainFormTest, StoredSettingsAreAppliedWhateverTheirValueAndWrittenBackUnchanged)
{
    QTemporaryDir leftDir;
    const std::string left = leftDir.path().toStdString();
    // Leftactcol1 0.5019607843137255 is 128/255, so it becomes the green channel 128 in QColor(0,
    // 128, 255).
    const std::string stored =
        "; kept\n[View]\nCtrlbuttons=0\nButtons=0\nStatus=0\nHeader=1\nLasticon=0\n3dtext=0\n3diconlimit=12\n"
        "viewfileplane=0\nviewbkgpic=0\nSplitter=200\nFontname=DejaVu Sans\nFontsize=11\nFontcharset=204\n"
        "bkgfilenam=/nowhere/pic.jpg\nic3ddirnam=/icons/\nFontBold=1\nFontItalic=0\nmine=yes\n"
        "[Panels]\nLeftfilter=*.txt\nLeftdir=" + left + "\nLeftTranx=1.5\nLeftTrany=-2\nLeftTranz=-60\n"
        "LeftRotx=45\nLeftRoty=10\nLeftbkgcol0=0.25\nLeftbkgcol1=0.5\nLeftbkgcol2=0.75\n"
        "Leftactcol0=0\nLeftactcol1=0.5019607843137255\nLeftactcol2=1\nLeftdspnam=0\nLeftdspsizasheight=0\n"
        "Leftdspsiz=1\nLeftdspdat=1\nLeftdspatr=1\nLeftsort=bydat\nLeftreversesort=1\nLeftdirtreevisible=0\n"
        "Leftdirsizevisible=1\nRightsort=bysiz\n";
    writeFile(settings(), stored);
    auto form = start();
    EXPECT_FALSE(form->viewBkgPic);
    EXPECT_EQ(form->bkgFileName, "/nowhere/pic.jpg");
    activate(*form);

    EXPECT_FALSE(form->ctrlbuttons1->isChecked() || form->buttons1->isChecked() || form->status1->isChecked());
    EXPECT_TRUE(form->header1->isChecked());
    EXPECT_FALSE(form->ToolBar1->isVisible());
    EXPECT_FALSE(form->leftPanel->StatusBar1->isVisible());
    EXPECT_TRUE(form->leftPanel->ToolBar1->isVisible());
    EXPECT_FALSE(form->draw3DText || form->viewFilePlane);
    EXPECT_FALSE(form->lasticonuservisible1->isChecked());
    EXPECT_EQ(form->icon3DLimit, 12);
    EXPECT_EQ(form->ps->sizes().value(0), 200);

    Tglfr& panel = *form->leftPanel;
    EXPECT_EQ(panel.DirPath(), left);
    EXPECT_EQ(panel.FilterEdit->text(), "*.txt");
    EXPECT_EQ(panel.tranx, 1.5);
    EXPECT_EQ(panel.rotx, 45.0);
    EXPECT_EQ(panel.bkgcol[2], 0.75f);
    EXPECT_EQ(panel.actcol, QColor(0, 128, 255));
    EXPECT_FALSE(panel.dspnam || panel.dspsizasheight || panel.dirtreevisible);
    EXPECT_TRUE(panel.dspsiz && panel.dspdat && panel.dspatr && panel.reversesort && panel.dirsizevisible);
    EXPECT_FALSE(panel.displaynames2->isChecked());
    EXPECT_TRUE(panel.directorysize1->isChecked());
    EXPECT_TRUE(panel.bydate2->isChecked());
    EXPECT_FALSE(panel.byname2->isChecked());
    EXPECT_TRUE(form->rightPanel->bysize2->isChecked());
    // The right panel has no stored dir, so it falls back to home.
    EXPECT_EQ(form->rightPanel->DirPath(), home());

    form->close();
    const std::string written = readFile(settings());
    const platform::IniFile back(settings());
    // The file must still begin with the original comment line followed by the View section.
    EXPECT_EQ(written.rfind("; kept\n[View]\n", 0), 0u);
    EXPECT_EQ(back.readString("View", "mine", ""), "yes");
    EXPECT_EQ(back.readString("View", "Fontname", ""), "DejaVu Sans");
    EXPECT_EQ(back.readInteger("View", "Fontcharset", 0), 204);
    EXPECT_TRUE(back.readBool("View", "FontBold", false));
    EXPECT_EQ(back.readInteger("View", "Splitter", 0), 200);
    EXPECT_FALSE(back.readBool("View", "Buttons", true));
    EXPECT_EQ(back.readString("Panels", "Leftdir", ""), left);
    EXPECT_EQ(back.readString("Panels", "Leftsort", ""), "bydat");
    EXPECT_EQ(back.readString("Panels", "Rightsort", ""), "bysiz");
    // Written back as a float, the green channel scaled by 255 rounds to 128 again.
    EXPECT_EQ(std::lround(back.readFloat("Panels", "Leftactcol1", 0) * 255), 128);
    EXPECT_TRUE(back.readBool("Panels", "Leftdirsizevisible", false));
    EXPECT_FALSE(back.readBool("Panels", "Leftdspnam", true));
}

// Each panel flag is paired with its menu action through member pointers, so one loop checks both
// the field and the tick mark.
TEST_F(MainFormTest, EveryPanelOptionSurvivesARestartTrueAndFalse)
{
    const std::pair<bool Tglfr::*, QAction* Tglfr::*> options[] = {
        {&Tglfr::dspnam, &Tglfr::displaynames2},     {&Tglfr::dspsizasheight, &Tglfr::sizeasheight},
        {&Tglfr::dspsiz, &Tglfr::size1},             {&Tglfr::dspdat, &Tglfr::date1},
        {&Tglfr::dspatr, &Tglfr::attributes1},       {&Tglfr::reversesort, &Tglfr::reversesort1},
        {&Tglfr::dirtreevisible, &Tglfr::directorytree2}, {&Tglfr::dirsizevisible, &Tglfr::directorysize1}};
    for (const bool value : {true, false}) {
        std::string stored = "[Panels]\n";
        for (const char* side : {"Left", "Right"}) {
            // Sort is bysiz for true and bydat for false, so exactly one sort item is checked in
            // either case.
            stored += std::string(side) + "sort=" + (value ? "bysiz" : "bydat") + "\n";
            for (const char* key : {"dspnam", "dspsizasheight", "dspsiz", "dspdat", "dspatr", "reversesort",
                                    "dirtreevisible", "dirsizevisible"})
                stored += std::string(side) + key + "=" + (value ? "1" : "0") + "\n";
        }
        writeFile(settings(), stored);
        // Run 0 reads the hand-written file; run 1 reads the file that run 0 wrote on close, so
        // every value must also survive a write.
        for (int run = 0; run < 2; ++run) {
            auto form = start();
            activate(*form);
            for (Tglfr* panel : {form->leftPanel, form->rightPanel}) {
                for (const auto& [field, item] : options) {
                    EXPECT_EQ(panel->*field, value) << (panel->*item)->text().toStdString() << " run " << run;
                    EXPECT_EQ((panel->*item)->isChecked(), value) << (panel->*item)->text().toStdString();
                }
                EXPECT_EQ(panel->bysize2->isChecked(), value);
                EXPECT_EQ(panel->bydate2->isChecked(), !value);
                EXPECT_FALSE(panel->byname2->isChecked() || panel->byextension2->isChecked());
            }
            form->close();
        }
    }
    EXPECT_TRUE(boxes.texts().empty());
}

// The dir exists at the first activation; it is then made current and removed, so the next
// activation finds it gone.
TEST_F(MainFormTest, ALaterActivationReportsADeletedDirectoryAndFallsBack)
{
    QTemporaryDir parent;
    const std::string gone = parent.path().toStdString() + "/gone";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(gone)));
    writeFile(settings(), "[Panels]\nLeftdir=" + gone + "\n");
    auto form = start();
    activate(*form);
    EXPECT_EQ(form->leftPanel->DirPath(), gone);
    ASSERT_TRUE(platform::ChangeDir(gone));
    ASSERT_TRUE(QDir(QString::fromStdString(gone)).removeRecursively());

    activate(*form);
    // One message, and the panel moves up to the parent of the removed directory.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"cannot change to current dir: " + gone});
    EXPECT_EQ(form->leftPanel->DirPath(), parent.path().toStdString());
    EXPECT_FALSE(form->rightPanel->DirPath().empty());
}

// A stored dir that never existed is reported, and the panel stays at home.
TEST_F(MainFormTest, AStoredDirectoryThatCannotBeEnteredIsReportedAndTheListingStaysWhereItWas)
{
    QTemporaryDir parent;
    const std::string missing = parent.path().toStdString() + "/missing";
    writeFile(settings(), "[Panels]\nLeftdir=" + missing + "\n");
    auto form = start();
    activate(*form);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"cannot change to current dir: " + missing});
    EXPECT_EQ(form->leftPanel->DirPath(), home());
}

// Timer1Timer repaints nothing while a drag is running and leaves labelsSuppressed set.
TEST_F(MainFormTest, TheTimerRedrawsWhatADragLeftOutAndANewTextureOnceBothScenesExist)
{
    auto form = start();
    activate(*form);
    Tglfr& left = *form->leftPanel;
    Tglfr& right = *form->rightPanel;
    PaintCounter leftPaints(left.OpenGLPanel1);
    PaintCounter rightPaints(right.OpenGLPanel1);

    left.labelsSuppressed = true;
    left.dragMode = 2;
    form->Timer1Timer();
    QCoreApplication::processEvents();
    EXPECT_TRUE(left.labelsSuppressed);
    EXPECT_EQ(leftPaints.count, 0);

    left.dragMode = 0;
    // The real timer runs every 200 ms, so 300 ms covers at least one tick with the drag over.
    QTest::qWait(300); // the running timer itself
    EXPECT_FALSE(left.labelsSuppressed);
    EXPECT_EQ(leftPaints.count, 1);
    EXPECT_EQ(rightPaints.count, 0);

    textureReady = true;
    left.drawnOnce = true;
    // While one panel has not drawn a whole frame, the tick keeps textureReady; once both have, it
    // clears the flag and repaints both, raising the counts to 2 and 1.
    right.drawnOnce = false; // as before a panel's first whole frame
    form->Timer1Timer();
    EXPECT_TRUE(textureReady);
    right.drawnOnce = true;
    form->Timer1Timer();
    QCoreApplication::processEvents();
    EXPECT_FALSE(textureReady);
    EXPECT_EQ(leftPaints.count, 2);
    EXPECT_EQ(rightPaints.count, 1);
}

TEST_F(MainFormTest, TheSplitterKeepsTheLeftPanelAtLeast15PixelsWide)
{
    // A stored -500 is clamped up to 15.
    writeFile(settings(), "[View]\nSplitter=-500\n");
    auto form = start();
    activate(*form);
    EXPECT_EQ(form->ps->sizes().value(0), 15);
    form->ps->setSizes({5, 700});
    EXPECT_GE(form->ps->sizes().value(0), 15);
    // With 100000 requested, the first size is capped at ps's width minus its handle width minus
    // 10.
    EXPECT_EQ(form->psCanResize(100000), form->ps->width() - form->ps->handleWidth() - 10);
}

// After the first close has written the file, a second close path must not write it again.
TEST_F(MainFormTest, ClosingWritesTheSettingsOnceWhicheverWayTheProgramEnds)
{
    auto form = start();
    activate(*form);
    form->close();
    ASSERT_TRUE(QFile::exists(QString::fromStdString(settings())));
    QFile::remove(QString::fromStdString(settings()));
    form->FormClose(); // the close event Qt's quit sends, and aboutToQuit
    EXPECT_FALSE(QFile::exists(QString::fromStdString(settings())));
    EXPECT_FALSE(form->Timer1->isActive());
}

// A form closed without being activated leaves the file byte for byte as it was.
TEST_F(MainFormTest, SettingsNeverAppliedAreNeverWritten)
{
    writeFile(settings(), "[View]\nSplitter=333\n");
    auto form = start();
    form->close();
    EXPECT_EQ(readFile(settings()), "[View]\nSplitter=333\n");
}

TEST_F(MainFormTest, AFailedWriteIsSaidOnTheErrorStreamAndTheWindowClosesAskingNothing)
{
    auto form = start();
    activate(*form);
    // A directory at the settings path makes the write fail.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(settings())));
    const std::string said = errorStreamOf([&] { form->close(); });
    QDir(QString::fromStdString(settings())).removeRecursively();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_NE(said.find("cannot write settings file " + settings()), std::string::npos) << said;
}

TEST_F(MainFormTest, ASettingsFileThatCannotBeReadIsSaidOnceAtStartAndKeptAsItIs)
{
    // Just over 4 MiB, so the read is refused; the "222" inside must not be applied.
    const std::string oversized = "[View]\nSplitter=222\n;" + std::string(4 * 1024 * 1024, 'x') + "\n";
    writeFile(settings(), oversized);
    auto form = start();
    activate(*form);
    EXPECT_EQ(form->ps->sizes().value(0), 30) << "the defaults of a first run";
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0], "cannot read settings file " + settings()
                                    + ": larger than 4194304 bytes; the program runs on its defaults and leaves "
                                      "the file as it is");
    // A second activation repeats no message, and closing neither writes nor reports anything.
    activate(*form);
    const std::string said = errorStreamOf([&] { form->close(); });
    EXPECT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(said, "");
    EXPECT_TRUE(readFile(settings()) == oversized);
}

// whenServingEnds records whether the settings file already exists when the web tools stop
// serving.
TEST_F(MainFormTest, TheSettingsAreOnDiskBeforeTheWebToolsEndAndThePanelsCloseOnceTheCommandIsOver)
{
    FakeWebTools tools;
    bool writtenFirst = false;
    tools.whenServingEnds = [&] { writtenFirst = QFile::exists(QString::fromStdString(settings())); };
    auto form = start();
    form->webTools = &tools;
    activate(*form);
    ASSERT_FALSE(form->leftPanel->dir.entries.empty());
    {
        // While this object lives, a command is still using the panel listings, so FormClose must
        // not free them.
        const CommandInProgress waitingForAnAnswer;
        form->FormClose();
        EXPECT_TRUE(writtenFirst);
        EXPECT_EQ(tools.servingEnded, 1);
        EXPECT_FALSE(form->leftPanel->dir.entries.empty()) << "freed under the command still using them";
    }
    EXPECT_TRUE(form->leftPanel->dir.entries.empty());
    form->close();
    // A later close ends serving no second time.
    EXPECT_EQ(tools.servingEnded, 1);
}

TEST_F(MainFormTest, WebToolSectionsAreWrittenOnlyOnceTheirWindowsWereShown)
{
    // Odd spacing and quoting prove the sections are copied verbatim rather than rewritten.
    const std::string foreign = "[tracert]\nlasthost = \"old.example\"\nglobeused=0\n[privchat]\nlasthost=friend\n";
    writeFile(settings(), foreign);
    FakeWebTools tools;
    {
        auto form = start();
        form->webTools = &tools;
        activate(*form);
        form->close();
    }
    EXPECT_NE(readFile(settings()).find(foreign), std::string::npos);

    // Once the windows count as shown, their sections are rewritten from the form and the tools
    // object.
    tools.traceShown = tools.chatShown = true;
    auto form = start();
    form->webTools = &tools;
    form->traceLastHost = "new.example";
    activate(*form);
    form->close();
    const platform::IniFile back(settings());
    EXPECT_EQ(back.readString("tracert", "lasthost", ""), "new.example");
    EXPECT_FALSE(back.readBool("tracert", "globeused", true));
    EXPECT_EQ(back.readString("privchat", "lasthost", ""), "peer.example");
}

TEST_F(MainFormTest, HelpAboutRunsTheAboutBoxModally)
{
    auto form = start();
    TAboutBox box;
    // The global AboutBox points at a local box and is cleared before the box is destroyed.
    AboutBox = &box;
    form->findChild<QAction*>("About1")->trigger();
    EXPECT_EQ(boxes.modalDialogs(), std::vector<std::string>{"AboutBox"});
    AboutBox = nullptr;
}

TEST_F(MainFormTest, MinimisingWithoutATrayLeavesTheWindowMapped)
{
    auto form = start();
    activate(*form);
    form->showMinimized();
    // Waits 400 ms so that a minimise, counted only once it has held, has had its chance to hide
    // the window.
    QTest::qWait(400); // a minimising counts once it has held
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainFormTest, MinimisingToATrayHidesTheWindowUntilADoubleClick)
{
    auto form = start<TrayForm>();
    activate(*form);
    form->showMinimized();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !form->isVisible(); }));
    auto* tray = form->findChild<QSystemTrayIcon*>();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip(), "Doubleclick to activate");

    // A single click (Trigger) does not restore the window; only a double click does.
    form->TrayIconMessage(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(form->isVisible());
    form->TrayIconMessage(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
    // The tray icon is removed through deferred deletion, so those events are delivered before
    // checking that it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->findChild<QSystemTrayIcon*>(), nullptr);
}

TEST_F(MainFormTest, KeysKeepTheModifierFlags)
{
    auto form = start();
    // The flags follow each key event's modifiers, so a release without modifiers clears both
    // Shift and Alt.
    QTest::keyPress(form->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(form->shiftDown);
    QTest::keyPress(form->windowHandle(), Qt::Key_F5, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(form->altDown);
    EXPECT_FALSE(form->ctrlDown);
    QTest::keyRelease(form->windowHandle(), Qt::Key_F5, Qt::NoModifier);
    EXPECT_FALSE(form->shiftDown || form->altDown);
}

} // namespace
