/*
 * Exercises the life of TOpenGLPanel inside a real window. It checks the order of the OnPreInit,
 * OnInit, OnResize and OnPaint callbacks and that the panel's context is current in the last three
 * and released afterwards. It covers how failures are reported through message boxes, texture and
 * display-list sharing between two panels, the 2D and 3D fonts and their release, and what reaches
 * the screen under manual versus automatic buffer swapping. PanelWindow lays panels side by side
 * in one window. The fixture's ScriptedMessages collects every message box, and TearDown fails any
 * test that leaves one uncleared.
 */
#include "filemanager/OpenGLPanel.h"

#include "support/ScriptedMessages.h"
#include "support/gl/GlTestHelpers.h"

#include <GL/gl.h>
#include <QHBoxLayout>
#include <QOpenGLContext>
#include <QWidget>
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Runs at static initialisation, before any test creates a panel.
const bool glReady = testsupport::useProgramOpenGLSetup();

// A small window holding panels side by side, as the main window holds the file panels.
struct PanelWindow {
    QWidget window;
    std::vector<TOpenGLPanel*> panels;

    explicit PanelWindow(int count)
    {
        // The layout and the panels are children of the window, so destroying a PanelWindow
        // destroys its panels too.
        auto layout = new QHBoxLayout(&window);
        for (int i = 0; i < count; ++i) {
            panels.push_back(new TOpenGLPanel(&window));
            layout->addWidget(panels.back());
        }
        window.resize(240, 120);
    }
};

void clearTo(QColor colour)
{
    // Alpha is fixed at 1 so that the grabbed pixels compare equal to the opaque QColor.
    glClearColor(colour.redF(), colour.greenF(), colour.blueF(), 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Every box a panel puts up is recorded here, and none may be left unexpected.
class OpenGLPanelLife : public ::testing::Test {
protected:
    // A test that expects a box checks and then clears the list, as the failure tests below do.
    void TearDown() override { EXPECT_EQ(messages.texts(), std::vector<std::string>{}); }

    testsupport::ScriptedMessages messages;
};

TEST_F(OpenGLPanelLife, EventsComeInOrderEachWithItsContextAndNoneIsLeftCurrent)
{
    PanelWindow w(1);
    TOpenGLPanel* panel = w.panels[0];
    std::vector<std::string> calls;
    bool currentInEvents = true;
    const auto note = [&](const char* name) {
        // Each handler captures its own name by value, since the outer lambda's parameter is gone
        // once note returns.
        return [&, name](TOpenGLPanel* sender) {
            calls.push_back(name);
            EXPECT_EQ(sender, panel);
            // PreInit is left out because no context exists yet at that point.
            if (std::string(name) != "PreInit")
                currentInEvents = currentInEvents && QOpenGLContext::currentContext() == panel->context();
        };
    };
    panel->OnPreInit = [&](TOpenGLPanel* sender) {
        note("PreInit")(sender);
        EXPECT_FALSE(panel->isValid()) << "no context exists before OnPreInit returns";
    };
    panel->OnInit = note("Init");
    panel->OnResize = note("Resize");
    panel->OnPaint = note("Paint");

    ASSERT_TRUE(testsupport::showAndWait(w.window));
    // At least four events, the first four in the order PreInit, Init, Resize, Paint, with PreInit
    // and Init each happening exactly once.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "PreInit");
    EXPECT_EQ(calls[1], "Init");
    EXPECT_EQ(calls[2], "Resize");
    EXPECT_EQ(calls[3], "Paint");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "PreInit"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Init"), 1);
    EXPECT_TRUE(currentInEvents);
    // The window's compositor may leave its own context current, never the panel's.
    EXPECT_NE(QOpenGLContext::currentContext(), panel->context());

    w.window.resize(300, 160);
    // The wait ends once the resize has been followed by a paint, so the context check below comes
    // after the new layout.
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls.back() == "Paint" && panel->width() > 100; }));
    EXPECT_NE(QOpenGLContext::currentContext(), panel->context());

    // Made current by hand, the panel's context is current; released, no context is left current
    // at all.
    ASSERT_TRUE(panel->MakeOpenGLPanelCurrent());
    EXPECT_EQ(QOpenGLContext::currentContext(), panel->context());
    panel->MakeOpenGLPanelNotCurrent();
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

TEST_F(OpenGLPanelLife, MakeCurrentBeforeTheContextExistsReportsAndFails)
{
    // This panel is never shown, so it has no context, and making it current fails with a box
    // reading "wglMakeCurrent:0".
    TOpenGLPanel panel;
    EXPECT_FALSE(panel.MakeOpenGLPanelCurrent());
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"wglMakeCurrent:0"});
    messages.clear();
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

TEST_F(OpenGLPanelLife, FailedContextIsReportedOnceAndThePanelStaysQuiet)
{
    PanelWindow w(1);
    TOpenGLPanel* panel = w.panels[0];
    // A colour-index pixel type makes context creation fail.
    panel->SetPixelType(f_PFD_TYPE_COLORINDEX);
    int events = 0;
    panel->OnInit = panel->OnPaint = panel->OnResize = [&](TOpenGLPanel*) { ++events; };
    ASSERT_TRUE(testsupport::showAndWait(w.window));
    for (int i = 0; i < 3; ++i) {
        panel->repaint();
        w.window.resize(260 + 10 * i, 130);
        // An always-false predicate turns waitUntil into a 50 ms pause that keeps the event loop
        // running.
        testsupport::waitUntil([] { return false; }, 50);
    }
    EXPECT_FALSE(panel->MakeOpenGLPanelCurrent());
    EXPECT_EQ(events, 0);
    // Despite three repaints and three resizes, the failure is expected to be reported once and no
    // callback ever runs.
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Open GL Context Create Failed"});
    messages.clear();
}

TEST_F(OpenGLPanelLife, TwoPanelsShareTexturesAndLists)
{
    PanelWindow w(2);
    for (TOpenGLPanel* p : w.panels)
        p->OnInit = [](TOpenGLPanel*) {};
    ASSERT_TRUE(testsupport::showAndWait(w.window));
    TOpenGLPanel* left = w.panels[0];
    TOpenGLPanel* right = w.panels[1];
    EXPECT_TRUE(left->PanelShareLists(right));

    // The texture and the list are made in the right panel's context and flushed there.
    ASSERT_TRUE(right->MakeOpenGLPanelCurrent());
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLubyte pixel[4] = {1, 2, 3, 4};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glEndList();
    glFlush();
    right->MakeOpenGLPanelNotCurrent();

    ASSERT_TRUE(left->MakeOpenGLPanelCurrent());
    // The left panel's context sees both objects, which proves the sharing set up by
    // PanelShareLists.
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_TRUE(glIsList(list));
    glDeleteTextures(1, &texture);
    glDeleteLists(list, 1);
    left->MakeOpenGLPanelNotCurrent();
}

TEST_F(OpenGLPanelLife, PanelWithoutOnInitHasNoFontsAndDrawsNoText)
{
    PanelWindow w(1);
    TOpenGLPanel* panel = w.panels[0];
    // Fonts are enabled, but with no OnInit set none are made, so Draw2DText must leave the
    // cleared panel entirely black.
    panel->Font2D_Enabled = true;
    panel->Font3D_Enabled = true;
    panel->OnPaint = [&](TOpenGLPanel* p) {
        glViewport(0, 0, p->width(), p->height());
        clearTo(Qt::black);
        glColor3f(1, 1, 1);
        glRasterPos2f(-0.8f, 0);
        p->Draw2DText("abc");
    };
    ASSERT_TRUE(testsupport::showAndWait(w.window));
    EXPECT_EQ(panel->Font2D(), nullptr);
    EXPECT_EQ(panel->Font3D(), nullptr);
    EXPECT_EQ(testsupport::countPixelsUnlike(testsupport::grabView(*panel), Qt::black), 0);
}

TEST_F(OpenGLPanelLife, EnabledFontsAreMadeBeforeOnInitAndFreedWithThePanel)
{
    auto w = std::make_unique<PanelWindow>(1);
    TOpenGLPanel* panel = w->panels[0];
    panel->Font2D_Enabled = true;
    panel->Font3D_Enabled = true;
    // Font properties set in OnPreInit still count, since the fonts are made after it returns and
    // before OnInit.
    panel->OnPreInit = [](TOpenGLPanel* p) { p->Font2D_NumGylph = 64; };
    bool fontsAtInit = false;
    panel->OnInit = [&](TOpenGLPanel* p) { fontsAtInit = p->Font2D() && p->Font3D(); };
    panel->OnPaint = [](TOpenGLPanel* p) {
        glViewport(0, 0, p->width(), p->height());
        clearTo(Qt::black);
        glColor3f(1, 1, 1);
        glRasterPos2f(-0.8f, -0.2f);
        // 'A' to 'C' are codes 65 to 67, inside the 64 glyphs from code 32, which run up to 95.
        p->Draw2DText("ABC"); // within the 64 glyphs from code 32
    };
    ASSERT_TRUE(testsupport::showAndWait(w->window));
    EXPECT_TRUE(fontsAtInit);
    ASSERT_NE(panel->Font2D(), nullptr);
    EXPECT_EQ(panel->Font2D()->count, 64) << "OnPreInit may still change the font properties";
    // The list base is kept so it can be checked after the panel is destroyed.
    const GLuint base = panel->Font2D()->base;
    EXPECT_GT(testsupport::countPixelsUnlike(testsupport::grabView(*panel), Qt::black), 10);

    // Another panel keeps the shared list space alive to look at after this one is gone.
    PanelWindow witness(1);
    witness.panels[0]->OnInit = [](TOpenGLPanel*) {};
    ASSERT_TRUE(testsupport::showAndWait(witness.window));
    // Destroying the window destroys its panel and the panel's fonts; queried from the witness's
    // context, the old base must no longer name a list.
    w.reset();
    ASSERT_TRUE(witness.panels[0]->MakeOpenGLPanelCurrent());
    EXPECT_FALSE(glIsList(base));
    witness.panels[0]->MakeOpenGLPanelNotCurrent();
}

TEST_F(OpenGLPanelLife, TwoPanelsShowTheirOwnBackgroundColours)
{
    PanelWindow w(2);
    const QColor colours[2] = {QColor(200, 30, 30), QColor(30, 60, 220)};
    for (int i = 0; i < 2; ++i)
        w.panels[i]->OnPaint = [colour = colours[i]](TOpenGLPanel*) { clearTo(colour); };
    ASSERT_TRUE(testsupport::showAndWait(w.window));
    // Each panel's centre is read from a grab of the whole window, because the panels' geometry is
    // relative to that window.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const QImage shot = testsupport::grabScreen(w.window);
        return shot.pixelColor(w.panels[0]->geometry().center()) == colours[0]
            && shot.pixelColor(w.panels[1]->geometry().center()) == colours[1];
    })) << "the screen does not show both panels' colours";
    testsupport::saveScreenshotIfAsked(w.window, "two-panels.png");
}

TEST_F(OpenGLPanelLife, WithManualSwappingTheScreenShowsAPaintOnlyOnceItIsSwapped)
{
    PanelWindow w(1);
    TOpenGLPanel& panel = *w.panels[0];
    // With Manual swapping, a paint only draws into the back buffer; only SwapBuffers puts it on
    // the screen.
    panel.GLSwapBuffers = TOpenGLSwapBuffers::Manual;
    const QColor red(200, 30, 30), blue(30, 60, 220), green(20, 180, 40), yellow(230, 220, 20);
    QColor painted = red;
    int paints = 0;
    bool swapInPaint = false;
    panel.OnPaint = [&](TOpenGLPanel* sender) {
        ++paints;
        clearTo(painted);
        if (swapInPaint)
            sender->SwapBuffers();
    };
    ASSERT_TRUE(testsupport::showAndWait(w.window));
    const auto shown = [&] { return testsupport::grabScreen(w.window).pixelColor(panel.geometry().center()); };
    const auto paintAgain = [&] {
        const int before = paints;
        panel.update();
        return testsupport::waitUntil([&] { return paints > before; });
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return paints > 0; }));
    ASSERT_TRUE(paintAgain());
    // Both paints were red and neither was swapped, so red must not be what is shown.
    EXPECT_NE(shown(), red) << "a paint reached the screen without a swap";

    // Drawing outside a paint goes to the back buffer too; the swap shows it.
    ASSERT_TRUE(panel.MakeOpenGLPanelCurrent());
    clearTo(yellow);
    panel.MakeOpenGLPanelNotCurrent();
    ASSERT_TRUE(paintAgain());
    // Yellow drawn outside a paint and then a paint without a swap still leave yellow off the
    // screen.
    EXPECT_NE(shown(), yellow);
    ASSERT_TRUE(panel.MakeOpenGLPanelCurrent());
    clearTo(yellow);
    panel.SwapBuffers();
    panel.MakeOpenGLPanelNotCurrent();
    EXPECT_TRUE(testsupport::waitUntil([&] { return shown() == yellow; })) << "the swap showed nothing";

    // A paint in another colour changes nothing on screen; swapped within the paint, it shows.
    painted = blue;
    ASSERT_TRUE(paintAgain());
    // A blue paint without a swap leaves the yellow swapped earlier on the screen.
    EXPECT_EQ(shown(), yellow);
    painted = green;
    swapInPaint = true;
    ASSERT_TRUE(paintAgain());
    EXPECT_TRUE(testsupport::waitUntil([&] { return shown() == green; }));

    // Resized, the panel shows the last swapped picture, not the paints since.
    swapInPaint = false;
    painted = blue;
    const int before = paints;
    w.window.resize(320, 200);
    ASSERT_TRUE(testsupport::waitUntil([&] { return paints > before && panel.width() > 120; }));
    // The resize's paint drew blue without a swap, so the screen keeps the green swapped last.
    EXPECT_EQ(shown(), green);
    testsupport::saveScreenshotIfAsked(w.window, "manual-swap.png");

    // With Auto every paint shows at once.
    panel.GLSwapBuffers = TOpenGLSwapBuffers::Auto;
    ASSERT_TRUE(paintAgain());
    EXPECT_TRUE(testsupport::waitUntil([&] { return shown() == blue; }));
}

TEST_F(OpenGLPanelLife, WithManualSwappingAPaintAskedForNextToASwapOutsideAPaintStillRuns)
{
    PanelWindow w(1);
    TOpenGLPanel& panel = *w.panels[0];
    panel.GLSwapBuffers = TOpenGLSwapBuffers::Manual;
    int paints = 0;
    panel.OnPaint = [&](TOpenGLPanel*) { ++paints; };
    ASSERT_TRUE(testsupport::showAndWait(w.window));
    ASSERT_TRUE(testsupport::waitUntil([&] { return paints > 0; }));
    const auto shown = [&] { return testsupport::grabScreen(w.window).pixelColor(panel.geometry().center()); };
    const auto swapIn = [&](QColor colour) {
        ASSERT_TRUE(panel.MakeOpenGLPanelCurrent());
        clearTo(colour);
        panel.SwapBuffers();
        panel.MakeOpenGLPanelNotCurrent();
    };
    // Paints counted once the event loop has shown the swapped colour and settled.
    const auto paintsUntilShown = [&](QColor colour) {
        // After the colour appears, a 200 ms settle lets any paint Qt still owes run before the
        // paints are counted.
        const int before = paints;
        EXPECT_TRUE(testsupport::waitUntil([&] { return shown() == colour; })) << "the swap showed nothing";
        testsupport::waitUntil([] { return false; }, 200);
        return paints - before;
    };

    // Both asked before the event loop runs, in either order: Qt makes one paint of them.
    panel.update();
    swapIn(QColor(200, 30, 30));
    EXPECT_EQ(paintsUntilShown(QColor(200, 30, 30)), 1) << "asked for, then swapped";
    swapIn(QColor(30, 60, 220));
    panel.update();
    EXPECT_EQ(paintsUntilShown(QColor(30, 60, 220)), 1) << "swapped, then asked for";
    // A swap alone only shows its picture.
    swapIn(QColor(20, 180, 40));
    // The swap alone is expected to cause no paint.
    EXPECT_EQ(paintsUntilShown(QColor(20, 180, 40)), 0);
}

TEST_F(OpenGLPanelLife, ConstructionMasksFloatingPointTraps)
{
    // feenableexcept and fegetexcept are glibc extensions; constructing a panel is expected to
    // turn off every trap, so division by zero yields inf and NaN instead of raising SIGFPE.
    feenableexcept(FE_DIVBYZERO | FE_INVALID);
    TOpenGLPanel panel;
    EXPECT_EQ(fegetexcept(), 0);
    // volatile keeps the compiler from folding the divisions at compile time.
    volatile double zero = 0.0;
    EXPECT_TRUE(std::isinf(1.0 / zero));
    EXPECT_TRUE(std::isnan(zero / zero));
}

} // namespace
