/*
 * Tests, with real OpenGL panels, how the main form turns picture files into textures: one
 * background upload drawn by both panels, the caption shown while a picture is read, a model
 * texture loaded from inside a panel's paint, a fresh read after a tray restore, and slow reads
 * that must not stall the event loop. Every test builds its form through start(), which points the
 * global MainForm at it; TearDown clears that pointer again. Pictures are small single-colour BMPs
 * in a temporary directory, so a panel's centre pixel shows which picture it drew.
 * ScriptedMessages collects message-box texts so each test can check what was reported.
 */
#include "SlowPictures.h"
#include "filemanager/MainFormTextureLoader.h"
#include "filemanager/OpenGLPanel.h"
#include "filemanager/glform.h"
#include "filemanager/mainfr.h"
#include "platform/base/Exception.h"
#include "platform/fs/CurrentDir.h"
#include "platform/gl/ResourceContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Locations.h"
#include "platform/ui/PictureRegistry.h"
#include "support/LoopWatch.h"
#include "support/FileContents.h"
#include "support/PictureBytes.h"
#include "support/ScriptedMessages.h"
#include "support/gl/GlTestHelpers.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <QDir>
#include <QFile>
#include <QOpenGLContext>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The program's OpenGL set-up has to be in place before any panel exists; a namespace-scope
// initialiser runs it ahead of every test.
const bool glReady = testsupport::useProgramOpenGLSetup();

// Orange and blue differ in every channel, so a centre pixel or a first and third stored byte
// tells the two pictures apart.
const QColor orange(255, 128, 0);
const QColor blue(0, 64, 255);

// Claims a tray even where the desktop has none, so minimising takes the tray path.
class TrayForm : public TMainForm {
protected:
    bool TrayAvailable() const override { return true; }
};

class PictureTextureTest : public ::testing::Test {
protected:
    // Removing the settings file makes every form start on its defaults, and the home directory
    // gives each test the same valid current directory.
    void SetUp() override
    {
        QFile::remove(QString::fromStdString(platform::settingsFilePath()));
        ASSERT_TRUE(platform::ChangeDir(QFile::encodeName(QDir::homePath()).toStdString()));
    }
    // start() set MainForm to a form that the test's unique_ptr has already destroyed, so the
    // global is cleared here.
    void TearDown() override { MainForm = nullptr; }

    // Clears the application's OnActivate hook and calls AppActivate directly once the window has
    // been shown and waited for.
    template <class Form = TMainForm>
    std::unique_ptr<Form> start()
    {
        auto form = std::make_unique<Form>();
        MainForm = form.get();
        platform::Application::instance().OnActivate = nullptr;
        form->resize(600, 400);
        EXPECT_TRUE(testsupport::showAndWait(*form));
        form->AppActivate();
        return form;
    }
    // Writing the same name again overwrites the file, which the tray test uses to swap the
    // picture behind an unchanged path.
    std::string picture(const std::string& name, QColor colour, int side = 4) const
    {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = dir.path().toStdString() + "/" + name;
        testsupport::writeFile(path, testsupport::pictureBytes(image, "bmp"));
        return path;
    }
    // The texture's width as the panel's own context sees it; 0 when the name is no texture there.
    static int widthInPanel(Tglfr& panel, GLuint id)
    {
        EXPECT_TRUE(panel.OpenGLPanel1->MakeOpenGLPanelCurrent());
        GLint width = 0;
        // glIsTexture keeps a name that was never filled, or was deleted, at width 0 instead of
        // querying texture 0.
        if (glIsTexture(id)) {
            glBindTexture(GL_TEXTURE_2D, id);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        panel.OpenGLPanel1->MakeOpenGLPanelNotCurrent();
        return width;
    }
    // The background picture read as the program reads it, and there (a busy machine may
    // take longer than the program waits).
    static void loadBackground(TMainForm& form, const std::string& file)
    {
        form.bkgFileName = file;
        form.LoadBackgroundPicture();
        // The wait is capped at 10000 ms; on timeout the failure message names the file.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !form.BackgroundLoading(); }, 10000)) << file;
    }
    // The pictures fill the whole view, so the middle pixel shows the background colour whenever
    // it is drawn.
    static QColor centreOf(Tglfr& panel)
    {
        const QImage view = testsupport::grabView(*panel.OpenGLPanel1);
        return view.pixelColor(view.width() / 2, view.height() / 2);
    }
    QTemporaryDir dir;
    testsupport::ScriptedMessages boxes;
};

// Traces one background through upload, replacement, a failed read and a missing file.
TEST_F(PictureTextureTest, OneUploadServesBothPanelsAndANewPictureReplacesIt)
{
    auto form = start();
    EXPECT_EQ(form->bkgTexture, nullptr) << "the default picture is not beside the test";
    EXPECT_TRUE(boxes.texts().empty());

    // Reset first, so that seeing it true afterwards proves this load set it.
    textureReady = false;
    loadBackground(*form, picture("orange.bmp", orange));
    ASSERT_NE(form->bkgTexture, nullptr);
    ASSERT_NE(form->bkgTextureId, 0u);
    EXPECT_TRUE(textureReady);
    // The same texture name gives width 4 in both panels' contexts, so a single upload serves
    // both.
    for (Tglfr* panel : {form->leftPanel, form->rightPanel}) {
        EXPECT_EQ(widthInPanel(*panel, form->bkgTextureId), 4);
        EXPECT_EQ(centreOf(*panel), orange);
        EXPECT_TRUE(panel->drawnOnce);
    }

    // The 8-wide picture replaces the 4-wide one under the current texture name.
    loadBackground(*form, picture("blue.bmp", blue, 8));
    ASSERT_NE(form->bkgTexture, nullptr);
    EXPECT_EQ(widthInPanel(*form->leftPanel, form->bkgTextureId), 8);
    EXPECT_EQ(centreOf(*form->rightPanel), blue);
    {
        // The uploads must leave no pending OpenGL error in the resource context.
        const platform::ResourceContextScope scope;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // Not a picture: one message, no background, and the texture stays as it was.
    const GLuint kept = form->bkgTextureId;
    // A .jpg name holding plain text makes the read fail.
    const std::string text = dir.path().toStdString() + "/text.jpg";
    testsupport::writeFile(text, "no picture here");
    loadBackground(*form, text);
    EXPECT_EQ(form->bkgTexture, nullptr);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"loading of picture file '" + text + "' failed"});
    // A failed read clears bkgTexture but keeps the old texture name and its 8-pixel contents.
    EXPECT_EQ(form->bkgTextureId, kept);
    EXPECT_EQ(widthInPanel(*form->leftPanel, kept), 8);
    // A missing file says nothing.
    loadBackground(*form, text + ".gone");
    EXPECT_EQ(form->bkgTexture, nullptr);
    EXPECT_EQ(boxes.texts().size(), 1u);
}

// The registered reader records the caption at the moment of each read, and then either returns a
// 2x2 picture or throws.
TEST_F(PictureTextureTest, TheCaptionShowsTheLoadingOnlyWhileThePictureIsRead)
{
    auto form = start();
    form->setWindowTitle("Pelvaxon - /somewhere");
    std::vector<QString> seen;
    bool fail = false;
    platform::RegisterPictureFormat("probe", "test pictures", [&](const std::string& name) {
        seen.push_back(form->windowTitle());
        if (fail)
            throw platform::Exception("Cannot read picture \"" + name + "\"");
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(orange);
        return std::make_unique<platform::StillPicture>(image);
    });
    // The file is never written; the test relies only on the registered reader being called, which
    // the size check of seen confirms.
    const std::string probe = dir.path().toStdString() + "/a.probe";
    EXPECT_NE(form->LoadPictureImage(probe, false), nullptr);
    fail = true;
    EXPECT_EQ(form->LoadPictureImage(probe, true), nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], QString::fromStdString("Pelvaxon - loading picture: " + probe));
    // The caption is restored after both reads, including the one that threw.
    EXPECT_EQ(form->windowTitle(), "Pelvaxon - /somewhere");
    EXPECT_TRUE(boxes.texts().empty());
}

// A texture loaded in the middle of a panel's paint must not change that panel's current context
// or framebuffer binding.
TEST_F(PictureTextureTest, AModelTextureLoadedWhileAPanelPaintsLeavesThatPanelsContextAndFramebufferCurrent)
{
    auto form = start();
    const std::string file = picture("model.bmp", orange);
    MainFormTextureLoader loader(*form);
    TOpenGLPanel& view = *form->leftPanel->OpenGLPanel1;
    QOpenGLContext* contextBefore = nullptr;
    QOpenGLContext* contextAfter = nullptr;
    // The before and after values start at -1 and -2, so they can only compare equal once the
    // callback has filled both.
    GLint framebufferBefore = -1;
    GLint framebufferAfter = -2;
    uint32_t id = 0;
    view.OnPaint = [&](TOpenGLPanel*) {
        contextBefore = QOpenGLContext::currentContext();
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebufferBefore);
        id = loader.LoadTexture(file);
        contextAfter = QOpenGLContext::currentContext();
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebufferAfter);
    };
    testsupport::grabView(view);
    ASSERT_NE(contextBefore, nullptr);
    EXPECT_EQ(contextAfter, contextBefore);
    EXPECT_EQ(framebufferAfter, framebufferBefore);
    // The panel paints into its default framebuffer object, so the binding after the load must
    // still be that one.
    EXPECT_EQ(GLuint(framebufferAfter), view.defaultFramebufferObject());
    EXPECT_NE(id, 0u);
    view.OnPaint = nullptr;
    // The read finishes after the paint has returned; the other panel then sees width 4 under the
    // same name.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !loader.Loading(); }, 10000));
    EXPECT_EQ(widthInPanel(*form->rightPanel, id), 4);
    loader.DeleteTexture(id);
    // Once deleted, the name is no texture in any panel's context.
    EXPECT_EQ(widthInPanel(*form->rightPanel, id), 0);
}

TEST_F(PictureTextureTest, ARestoreFromTheTrayReadsTheBackgroundPictureAgain)
{
    const std::string file = picture("background.bmp", orange);
    // Settings name the picture and turn the background on, so the form starts loading it as it
    // opens.
    testsupport::writeFile(platform::settingsFilePath(), "[View]\nbkgfilenam=" + file + "\nviewbkgpic=1\n");
    auto form = start<TrayForm>();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !form->BackgroundLoading(); }, 10000));
    ASSERT_NE(form->bkgTexture, nullptr);
    // Byte 0 is 255 only if the first stored byte is orange's red channel.
    EXPECT_EQ(form->bkgTexture->data[0], 255);

    // Same path with blue contents; only a fresh read can produce blue.
    picture("background.bmp", blue);
    form->showMinimized();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !form->isVisible(); }));
    // A double click on the tray icon restores the window, and the restore reads the picture
    // again, giving blue in byte 2 and at the centre.
    form->TrayIconMessage(QSystemTrayIcon::DoubleClick);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !form->BackgroundLoading(); }, 10000));
    ASSERT_NE(form->bkgTexture, nullptr);
    EXPECT_EQ(form->bkgTexture->data[2], 255);
    EXPECT_EQ(centreOf(*form->leftPanel), blue);
    EXPECT_TRUE(boxes.texts().empty());
}

// Reads of .slow files stay held until slow.release(); LoopWatch records the longest event-loop
// stall meanwhile.
TEST_F(PictureTextureTest, APictureSlowToReadHoldsNeitherTheWindowNorItsPanels)
{
    auto form = start();
    SlowPictures slow;
    slow.size = QSize(4, 4);
    const std::string file = dir.path().toStdString() + "/background.slow";
    testsupport::writeFile(file, "x");
    // Checks stalls with a period of 50 ms; the limit checked at the end is 500 ms.
    const testsupport::LoopWatch loop(50);

    // The background: the panels draw without it while it is read, then with it.
    form->bkgFileName = file;
    form->LoadBackgroundPicture();
    EXPECT_TRUE(form->BackgroundLoading());
    EXPECT_EQ(form->bkgTexture, nullptr);
    // While the read is held, the panels still draw, just without the orange picture.
    const QColor without = centreOf(*form->rightPanel);
    EXPECT_NE(without, orange);
    // Holding for 600 ms, longer than the 500 ms stall limit, proves the wait happens off the
    // event loop.
    QTest::qWait(600);
    EXPECT_TRUE(slow.waiting());
    slow.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !form->BackgroundLoading(); }, 10000));
    ASSERT_NE(form->bkgTexture, nullptr);
    EXPECT_EQ(centreOf(*form->rightPanel), orange);

    // A model's texture: the model gets its name at once, which holds the picture once read.
    MainFormTextureLoader loader(*form);
    slow.hold();
    // The name is returned at once, before any pixels exist, so its width reads 0 until the read
    // completes.
    const uint32_t id = loader.LoadTexture(file);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(loader.Loading());
    EXPECT_EQ(widthInPanel(*form->leftPanel, id), 0);
    QTest::qWait(300);
    slow.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !loader.Loading(); }, 10000));
    EXPECT_EQ(widthInPanel(*form->leftPanel, id), 4);
    // One given back while it is read gets no picture afterwards.
    slow.hold();
    const uint32_t dropped = loader.LoadTexture(file);
    loader.DeleteTexture(dropped);
    EXPECT_FALSE(loader.Loading());
    ASSERT_TRUE(testsupport::waitUntil([&] { return slow.waiting(); }, 10000));
    slow.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !slow.waiting(); }, 10000));
    // Leaves time for any late upload to land before checking that none did.
    QTest::qWait(100);
    EXPECT_EQ(widthInPanel(*form->leftPanel, dropped), 0);
    EXPECT_LT(loop.longestStallMs(), 500);
    EXPECT_TRUE(boxes.texts().empty());
    loader.DeleteTexture(id);
}

} // namespace
