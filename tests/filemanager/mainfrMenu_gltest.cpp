/*
 * Tests of the main window's menu commands: panel colours, the 2D font, the background picture
 * including Windows metafiles, the Ctrl+O and Ctrl+H menus, the View switches, sort orders, the
 * last icon and the web menu. MenuTest writes an optional settings text before starting the form,
 * so the form reads it at start, and trigger fires a menu action by object name and waits for any
 * background picture to finish loading. Most tests close the form and then read the settings file
 * back to check what it wrote. Colour, font and file dialogs are answered from queues in boxes,
 * which also records how each dialog started.
 */
#include "FakeWebTools.h"
#include "MainFormFixture.h"
#include "filemanager/OpenGLPanel.h"
#include "filemanager/glform.h"
#include "platform/ui/IniFile.h"
#include "support/FileContents.h"
#include "support/MetafileBytes.h"
#include "support/PictureBytes.h"
#include "support/RecordingLauncher.h"
#include "support/gl/GlTestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

const bool glReady = testsupport::useProgramOpenGLSetup();

using testsupport::writeFile;
using ::testing::ElementsAre;
using ::testing::FloatEq;
using Floats = std::vector<float>;

// Copies the four RGBA floats so that a whole colour can be compared at once.
Floats Rgba(const float* colour) { return Floats(colour, colour + 4); }

class MenuTest : public MainFormTest {
protected:
    std::unique_ptr<TMainForm> startActive(const std::string& stored = "")
    {
        // An empty text writes nothing, so the form starts from the settings left by the fixture.
        if (!stored.empty())
            writeFile(settings(), stored);
        auto form = start();
        form->webTools = &tools;
        activate(*form);
        textureReady = false;
        return form;
    }
    // The command, and the background picture it reads, which a busy machine may read for
    // longer than the program waits.
    static void trigger(TMainForm& form, const char* item)
    {
        // A missing action fails only this helper, and the name is reported.
        auto* action = form.findChild<QAction*>(item);
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
        // EXPECT rather than ASSERT: a slow load is reported, and the test still goes on.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !form.BackgroundLoading(); }, 10000)) << item;
    }
    std::string picture(const std::string& name, QColor colour) const
    {
        // A 4x4 picture in one colour, so any pixel of the scaled background shows that colour.
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = dir.path().toStdString() + "/" + name;
        writeFile(path, testsupport::pictureBytes(image, "bmp"));
        return path;
    }
    QTemporaryDir dir;
    FakeWebTools tools;
};

TEST_F(MenuTest, ColourCommandsSetTheActivePanelsColoursAndNothingWithoutOneAndAreKept)
{
    auto form = startActive();
    Tglfr& left = *form->leftPanel;
    Tglfr& right = *form->rightPanel;
    left.active = right.active = false;
    for (const QColor colour : {QColor(51, 102, 204), QColor(255, 0, 0), QColor(0, 255, 0)})
        boxes.answerColor(colour);
    const char* colourItems[] = {"setbackgroundcolor1", "selectedfilecolor1", "fileplanecolor1",
                                 "setcolorofactivewindow1"};
    for (const char* item : colourItems)
        trigger(*form, item);
    // With no active panel none of the four commands even opens its colour dialog, and the queued
    // colours stay unused.
    EXPECT_TRUE(boxes.colorStarts().empty());
    EXPECT_EQ(left.bkgcol[0], 0.0f);

    right.active = true;
    trigger(*form, "setbackgroundcolor1");
    // Each channel is divided by 255: 51, 102 and 204 give 0.2, 0.4 and 0.8, and alpha is 1.
    EXPECT_THAT(Rgba(right.bkgcol), ElementsAre(FloatEq(0.2f), FloatEq(0.4f), FloatEq(0.8f), 1.0f));
    EXPECT_EQ(left.bkgcol[2], 0.0f);

    // The left panel wins when both claim to be active; each dialog starts at the last choice.
    left.active = true;
    trigger(*form, "selectedfilecolor1");
    trigger(*form, "fileplanecolor1");
    EXPECT_EQ(Rgba(left.selcol), (Floats{1.0f, 0.0f, 0.0f, 1.0f}));
    // The file plane takes the chosen RGB but keeps its own alpha of 0.44.
    EXPECT_EQ(Rgba(left.filplancol), (Floats{0.0f, 1.0f, 0.0f, 0.44f}));
    EXPECT_EQ(right.selcol[1], 0.0f);

    // A cancelled dialog changes nothing.
    trigger(*form, "fileplanecolor1");
    EXPECT_EQ(left.filplancol[1], 1.0f);
    // Each dialog starts at the previous choice of any colour command: black for the first, then
    // the blue chosen for the background, the red, and the green.
    EXPECT_EQ(boxes.colorStarts(), (std::vector<QColor>{Qt::black, QColor(51, 102, 204), QColor(255, 0, 0),
                                                        QColor(0, 255, 0)}));

    // The active window's colour goes to the status bar without redrawing the scene.
    QCoreApplication::processEvents();
    // Counting starts after the queued events, so only paints caused by the next commands are
    // counted.
    PaintCounter paints(left.OpenGLPanel1);
    boxes.answerColor(QColor(10, 20, 30));
    trigger(*form, "setcolorofactivewindow1");
    QCoreApplication::processEvents();
    EXPECT_EQ(left.actcol, QColor(10, 20, 30));
    EXPECT_EQ(left.StatusBar1->palette().color(QPalette::Window), QColor(10, 20, 30));
    EXPECT_EQ(paints.count, 0);

    boxes.answerColor(QColor(0, 0, 255));
    trigger(*form, "setbackgroundcolor1");
    QCoreApplication::processEvents();
    EXPECT_GE(paints.count, 1);

    form->close();
    const platform::IniFile back(settings());
    // The active colour is stored as a fraction; 30/255 times 255, rounded, gives back 30.
    EXPECT_EQ(std::lround(back.readFloat("Panels", "Leftactcol2", 0) * 255), 30);
    // Index 2 is blue, which the last background choice (0, 0, 255) sets to 1.
    EXPECT_FLOAT_EQ(back.readFloat("Panels", "Leftbkgcol2", 0), 1.0f);
}

TEST_F(MenuTest, TheChosenFontGoesToBothPanelsAndIsStoredWithTheCharsetAsRead)
{
    // Charset 204 is stored only so the test can check that a new font keeps it.
    auto form = startActive("[View]\nFontname=DejaVu Sans\nFontsize=10\nFontcharset=204\n");
    trigger(*form, "Font1"); // cancelled
    EXPECT_TRUE(boxes.texts().empty());
    // The cancelled dialog still recorded the font it started from: the stored family and size.
    ASSERT_EQ(boxes.fontStarts().size(), 1u);
    EXPECT_EQ(boxes.fontStarts()[0].family(), "DejaVu Sans");
    EXPECT_EQ(boxes.fontStarts()[0].pointSize(), 10);

    QFont chosen("DejaVu Serif", 13);
    chosen.setBold(true);
    boxes.answerFont(chosen);
    trigger(*form, "Font1");
    for (Tglfr* panel : {form->leftPanel, form->rightPanel}) {
        EXPECT_EQ(panel->OpenGLPanel1->Font2D_Type().family(), "DejaVu Serif");
        EXPECT_EQ(panel->OpenGLPanel1->Font2D_Type().pointSize(), 13);
    }
    // The new font is applied to both panels at once, and the program still asks for a restart.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"You must restart the program."});
    form->close();
    form.reset();
    const platform::IniFile back(settings());
    EXPECT_EQ(back.readString("View", "Fontname", ""), "DejaVu Serif");
    EXPECT_EQ(back.readInteger("View", "Fontsize", 0), 13);
    // The charset read at start is written back unchanged.
    EXPECT_EQ(back.readInteger("View", "Fontcharset", 0), 204);
    EXPECT_TRUE(back.readBool("View", "FontBold", false));
    EXPECT_FALSE(back.readBool("View", "FontItalic", true));

    form = startActive();
    const QFont restarted = form->rightPanel->OpenGLPanel1->Font2D_Type();
    EXPECT_EQ(restarted.family(), "DejaVu Serif");
    EXPECT_EQ(restarted.pointSize(), 13);
    EXPECT_TRUE(restarted.bold());
}

TEST_F(MenuTest, TheBackgroundSwitchAsksForAMissingPictureAndAnUnreadableOneLeavesNoBackground)
{
    // The switch is off and its stored picture does not exist.
    auto form = startActive("[View]\nviewbkgpic=0\nbkgfilenam=" + dir.path().toStdString() + "/missing.jpg\n");
    ASSERT_FALSE(form->viewbkgpic1->isChecked());
    trigger(*form, "viewbkgpic1"); // asks, and is cancelled
    EXPECT_EQ(boxes.fileTitles().size(), 1u);
    // The file dialog starts at the stored picture name.
    EXPECT_EQ(boxes.fileStarts(), std::vector<std::string>{dir.path().toStdString() + "/missing.jpg"});
    EXPECT_FALSE(form->viewbkgpic1->isChecked());
    EXPECT_FALSE(form->viewBkgPic);

    // A picture chosen while the background is off loads it and switches it on.
    const std::string orange = picture("orange.bmp", QColor(255, 128, 0));
    boxes.answerFile(orange);
    trigger(*form, "getbkgpict1");
    ASSERT_NE(form->bkgTexture, nullptr);
    EXPECT_TRUE(form->viewbkgpic1->isChecked());
    EXPECT_TRUE(form->viewBkgPic);
    EXPECT_EQ(form->bkgFileName, orange);
    const QImage view = testsupport::grabView(*form->rightPanel->OpenGLPanel1);
    // The centre pixel of the right panel shows the background picture's colour.
    EXPECT_EQ(view.pixelColor(view.width() / 2, view.height() / 2), QColor(255, 128, 0));
    EXPECT_TRUE(boxes.texts().empty());

    // Switching off and on again with a picture loaded asks nothing.
    trigger(*form, "viewbkgpic1");
    trigger(*form, "viewbkgpic1");
    EXPECT_TRUE(form->viewBkgPic);
    // Still two requests, getbkgpict1's and the first; turning the switch off and on again with a
    // picture loaded asked for no file.
    EXPECT_EQ(boxes.fileTitles().size(), 2u);

    // An unreadable picture leaves no background, and switching on again asks again.
    const std::string broken = dir.path().toStdString() + "/broken.jpg";
    writeFile(broken, "no picture here");
    boxes.answerFile(broken);
    trigger(*form, "getbkgpict1");
    EXPECT_EQ(form->bkgTexture, nullptr);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"loading of picture file '" + broken + "' failed"});
    // The switch stays on after the failed load, even though there is no texture.
    EXPECT_TRUE(form->viewbkgpic1->isChecked());
    trigger(*form, "viewbkgpic1");
    EXPECT_FALSE(form->viewBkgPic);
    // The third file request came from the broken pick; switching off asks for nothing.
    EXPECT_EQ(boxes.fileTitles().size(), 3u);
    trigger(*form, "viewbkgpic1"); // asks, and is cancelled
    EXPECT_EQ(boxes.fileTitles().size(), 4u);
    EXPECT_EQ(boxes.fileStarts().back(), broken);
    // Cancelling with no texture loaded leaves the switch off.
    EXPECT_FALSE(form->viewbkgpic1->isChecked());

    // The name of the picture that failed is the one kept.
    form->close();
    EXPECT_EQ(platform::IniFile(settings()).readString("View", "bkgfilenam", ""), broken);
}

int PixelsNear(const QImage& image, QColor colour)
{
    // Counts pixels within a Manhattan RGB distance of 40; for example (240, 10, 10) is 15 + 10 +
    // 10 = 35 from red and counts, while (220, 20, 20) at 75 does not.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                                 + std::abs(pixel.blue() - colour.blue());
            count += distance < 40 ? 1 : 0;
        }
    return count;
}

TEST_F(MenuTest, WindowsMetafilesOfBothKindsServeAsTheBackground)
{
    auto form = startActive();
    const std::string wmf = dir.path().toStdString() + "/shapes.wmf";
    const std::string emf = dir.path().toStdString() + "/shapes.emf";
    writeFile(wmf, testsupport::shapesWmf());
    writeFile(emf, testsupport::shapesEmf());
    for (const std::string& name : {wmf, emf}) {
        boxes.answerFile(name);
        trigger(*form, "getbkgpict1");
        ASSERT_NE(form->bkgTexture, nullptr) << name;
        // Both metafiles give a 256x128 texture.
        EXPECT_EQ(form->bkgTexture->width, 256);
        EXPECT_EQ(form->bkgTexture->height, 128);
        const QImage view = testsupport::grabView(*form->rightPanel->OpenGLPanel1);
        const int area = view.width() * view.height();
        // The red half and the blue ellipse, each a good part of the panel.
        EXPECT_GT(PixelsNear(view, Qt::red), area / 20) << name;
        EXPECT_GT(PixelsNear(view, Qt::blue), area / 40) << name;
        // And on the screen.
        form->rightPanel->OpenGLPanel1->update();
        EXPECT_TRUE(testsupport::waitUntil([&] {
            const QImage screen = testsupport::grabScreen(*form);
            return PixelsNear(screen, Qt::red) > area / 20 && PixelsNear(screen, Qt::blue) > area / 40;
        })) << name;
        testsupport::saveScreenshotIfAsked(*form, name == wmf ? "background-wmf.png" : "background-emf.png");
    }
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(MenuTest, CtrlOAndCtrlHOpenTheOptionsAndHelpMenusAndNameNoDrive)
{
    auto form = startActive();
    form->leftPanel->SetActive(true);
    form->activateWindow();
    ASSERT_TRUE(testsupport::waitUntil([&] { return form->isActiveWindow(); }));
    for (const auto& [key, menu] : {std::pair{Qt::Key_O, "Visualization1"}, std::pair{Qt::Key_H, "Help1"}}) {
        QTest::keyClick(form->windowHandle(), key, Qt::ControlModifier);
        ASSERT_TRUE(testsupport::waitUntil([&, menu = menu] {
            const QWidget* open = QApplication::activePopupWidget();
            return open && open->objectName() == menu;
        })) << menu
            << " did not open";
        QApplication::activePopupWidget()->close();
        ASSERT_TRUE(testsupport::waitUntil([] { return !QApplication::activePopupWidget(); }));
    }
    // The releases never reached the drive keys: no "no such drive".
    EXPECT_TRUE(boxes.texts().empty());
    // Any other letter with Ctrl still names a drive.
    QTest::keyClick(form->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"no such drive"});
}

TEST_F(MenuTest, EveryViewSwitchStoredEitherWayIsAppliedAndTheMenuIsWrittenBack)
{
    const std::string orange = picture("orange.bmp", QColor(255, 128, 0));
    const char* keys[] = {"Ctrlbuttons", "Buttons", "Status", "Header", "Lasticon", "3dtext", "viewfileplane",
                          "viewbkgpic"};
    const char* items[] = {"ctrlbuttons1", "buttons1", "status1", "header1", "lasticonuservisible1",
                           "Draw3Dtextmenu", "viewfileplane1", "viewbkgpic1"};
    for (const bool value : {true, false}) {
        // The background picture exists, so switching the background on loads it without an error
        // message.
        std::string stored = "[View]\nbkgfilenam=" + orange + "\n";
        for (const char* key : keys)
            stored += std::string(key) + "=" + (value ? "1" : "0") + "\n";
        // Cleared before each start, so the one entry expected shows what that start applied.
        tools.navigationButtonsShown.clear();
        auto form = startActive(stored);
        for (const char* item : items)
            EXPECT_EQ(form->findChild<QAction*>(item)->isChecked(), value) << item;
        EXPECT_EQ(form->ToolBar1->isVisible(), value);
        for (Tglfr* panel : {form->leftPanel, form->rightPanel}) {
            EXPECT_EQ(panel->StatusBar1->isVisible(), value);
            EXPECT_EQ(panel->ToolBar1->isVisible(), value);
            EXPECT_EQ(panel->panRadioButton->isVisible(), value);
            EXPECT_EQ(panel->showLastIcon, value);
        }
        EXPECT_EQ(tools.navigationButtonsShown, std::vector<bool>{value});
        EXPECT_EQ(form->draw3DText, value);
        EXPECT_EQ(form->viewFilePlane, value);
        EXPECT_EQ(form->viewBkgPic, value);

        // Switched on, the background asks for its picture: the same one.
        if (!value)
            boxes.answerFile(orange);
        for (const char* item : items)
            trigger(*form, item);
        EXPECT_EQ(form->viewBkgPic, !value);
        form->close();
        const platform::IniFile back(settings());
        for (const char* key : keys)
            EXPECT_EQ(back.readBool("View", key, value), !value) << key;
    }
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(MenuTest, AnUnknownSortOrderChecksNoSortItemAndIsNotWrittenBack)
{
    // An order that the form does not know.
    auto form = startActive("[Panels]\nLeftsort=bypetname\n");
    for (QAction* item : {form->leftPanel->byname2, form->leftPanel->byextension2, form->leftPanel->bysize2,
                          form->leftPanel->bydate2})
        EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
    EXPECT_TRUE(form->rightPanel->byname2->isChecked());
    form->close();
    const platform::IniFile back(settings());
    // The unknown left order is not written at all, so the default comes back, while the right
    // panel's default order is stored.
    EXPECT_EQ(back.readString("Panels", "Leftsort", "none"), "none");
    EXPECT_EQ(back.readString("Panels", "Rightsort", ""), "byname");
}

TEST_F(MenuTest, TheLastIconShowsOnlyWhereAPanelHoldsOneAndTheWebMenuReachesTheLauncherAndTheWebTools)
{
    testsupport::RecordingLauncher launcher;
    auto form = startActive();
    QPixmap icon(16, 16);
    icon.fill(Qt::yellow);
    // Only the left panel holds an icon.
    form->leftPanel->Image1->setPixmap(icon);
    trigger(*form, "lasticonuservisible1");
    trigger(*form, "lasticonuservisible1");
    // After two toggles the icon panel shows on the left only, since the right panel holds no
    // icon.
    EXPECT_TRUE(form->leftPanel->lasticonPanel->isVisible());
    EXPECT_FALSE(form->rightPanel->lasticonPanel->isVisible());
    trigger(*form, "lasticonuservisible1");
    EXPECT_FALSE(form->leftPanel->lasticonPanel->isVisible());
    EXPECT_FALSE(form->leftPanel->showLastIcon);

    trigger(*form, "Search1");
    ASSERT_EQ(launcher.urls().size(), 1u);
    EXPECT_EQ(launcher.urls()[0].rfind("https://", 0), 0u);
    EXPECT_TRUE(boxes.texts().empty());
    launcher.failWith("xdg-open: no method available");
    trigger(*form, "Search1");
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{"cannot open " + launcher.urls()[0] + ": xdg-open: no method available"});
    trigger(*form, "Privatechat1");
    trigger(*form, "FTPserver1");
    trigger(*form, "Tracerouteping1");
    // Each of the three items shows its own tool, in the order triggered.
    EXPECT_EQ(tools.shown, (std::vector<std::string>{"chat", "ftp", "trace"}));
    EXPECT_FALSE(form->findChild<QAction*>("FTPclient1")->isEnabled());
}

} // namespace
