// The program's windows together on a desktop (openbox on the test's own X server): what a
// viewer leaves behind, where questions and tool windows stack, and a narrowed main window.

#include "app/Startup.h"
#include "filemanager/WebToolsLink.h"
#include "filemanager/glform.h"
#include "filemanager/grfview.h"
#include "filemanager/mainfr.h"
#include "filemanager/newdirdial.h"
#include "filemanager/viewfil.h"
#include "platform/shell/FileOperation.h"
#include "platform/ui/Application.h"
#include "platform/ui/IniFile.h"
#include "platform/ui/Locations.h"
#include "platform/ui/MessageService.h"
#include "support/ScriptedMessages.h"
#include "support/gl/GlTestHelpers.h"
#include "support/gl/Openbox.h"
#include "webtools/ftpsrv.h"
#include "webtools/pchat.h"
#include "webtools/trcrt.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Evaluated during static initialisation, so the program's OpenGL setup is in place before any
// test creates a window.
const bool glReady = testsupport::useProgramOpenGLSetup();

using testsupport::managerAnswerMs;

// Every warning Qt prints while the test runs.
std::vector<std::string>& warnings()
{
    // A function-local static, so the message handler and the tests share one list. A plain
    // function pointer such as recordWarning cannot carry state, so the list has to live here.
    static std::vector<std::string> lines;
    return lines;
}

// Debug and info messages are ignored. Warnings, criticals and fatal messages are all recorded, so
// a test fails on any of them through expectNothingPrinted.
void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        warnings().push_back(text.toStdString());
}

class OnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // unavailable() returns an empty string when openbox is running. Otherwise its text is the
        // failure, and the ASSERT stops the test before any window is made.
        ASSERT_EQ(manager.unavailable(), "");
        warnings().clear();
        // The list is cleared first so one test's output cannot fail the next. The previous
        // handler is kept so that TearDown can put it back.
        previousHandler = qInstallMessageHandler(recordWarning);
    }
    void TearDown() override { qInstallMessageHandler(previousHandler); }

    static void expectNothingPrinted()
    {
        for (const std::string& line : warnings())
            ADD_FAILURE() << "printed: " << line;
    }

    // Maps the client origin to global coordinates, giving the client area on screen without the
    // manager's frame.
    static QRect onScreen(const QWidget& widget) { return {widget.mapToGlobal(QPoint(0, 0)), widget.size()}; }
    // Shown and taken in by the manager; Qt may learn of the frame it put round later.
    static bool managed(const QWidget& window)
    {
        // Being exposed alone is not enough. The window must also appear in the manager's stacking
        // list, which is what "taken in" means here.
        if (!window.isVisible() || !window.windowHandle() || !window.windowHandle()->isExposed())
            return false;
        const auto stacking = testsupport::managedStacking();
        return std::find(stacking.begin(), stacking.end(), window.windowHandle()->winId()) != stacking.end();
    }
    static void settle(int ms = 300)
    {
        // The predicate is never true, so this always waits the full time while events keep being
        // processed. This gives the manager's restacking and Qt's repaints time to arrive.
        testsupport::waitUntil([] { return false; }, ms);
    }
    static std::string describeFrame(const QWidget& window)
    {
        const QRect frame = window.frameGeometry();
        std::ostringstream text;
        text << window.windowTitle().toStdString() << ": frame " << frame.x() << "," << frame.y() << " "
             << frame.width() << "x" << frame.height() << ", client " << window.x() << "," << window.y() << " "
             << window.width() << "x" << window.height() << (window.isVisible() ? "" : ", hidden");
        return text.str();
    }
    // The main window maximised with the tool windows made, as the program starts.
    void start()
    {
        windows = CreateStartupWindows();
        // ShowMainWindow asks for a maximised window. The wait below needs both the manager's
        // adoption and the maximised state, since either can arrive first.
        ShowMainWindow(*windows->mainForm);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return managed(*windows->mainForm) && windows->mainForm->isMaximized(); }, managerAnswerMs));
        settle();
    }
    // Chat, FTP server and trace route opened in turn, each taken in by the manager.
    std::vector<QWidget*> showToolWindows()
    {
        TWebToolsLink& tools = *windows->mainForm->webTools;
        // Each window is paired with the member function that opens it. The list's order makes
        // every later tool open while the earlier ones are already shown.
        const std::vector<std::pair<QWidget*, void (TWebToolsLink::*)()>> order = {
            {windows->pchat.get(), &TWebToolsLink::ShowChat},
            {windows->ftpserv.get(), &TWebToolsLink::ShowFtpServer},
            {windows->tracert.get(), &TWebToolsLink::ShowTrace}};
        std::vector<QWidget*> shown;
        for (const auto& [window, show] : order) {
            (tools.*show)();
            // The window pointer is copied into the lambda, because the structured binding is not
            // captured by reference safely across the wait.
            EXPECT_TRUE(testsupport::waitUntil([tool = window] { return managed(*tool); }, managerAnswerMs))
                << describeFrame(*window);
            settle();
            shown.push_back(window);
        }
        return shown;
    }
    // Where the manager stacks a window among the managed ones, bottom first; -1 if nowhere.
    static int stackingPlace(const std::vector<unsigned long>& stacking, const QWidget& window)
    {
        const auto found = std::find(stacking.begin(), stacking.end(), window.windowHandle()->winId());
        // An unmanaged window gives -1. A tool missing from the list therefore never counts as
        // above the question.
        return found == stacking.end() ? -1 : int(found - stacking.begin());
    }
    // The question's window lies above every tool window in the manager's stacking order.
    static void expectAbove(const QWidget& question, const std::vector<QWidget*>& tools, const char* what)
    {
        ASSERT_TRUE(testsupport::waitUntil([&] { return managed(question); }, managerAnswerMs)) << what;
        // The manager restacks after it has taken the window in.
        testsupport::waitUntil(
            [&] {
                const auto stacking = testsupport::managedStacking();
                return std::all_of(tools.begin(), tools.end(), [&](const QWidget* tool) {
                    return stackingPlace(stacking, question) > stackingPlace(stacking, *tool);
                });
            },
            managerAnswerMs);
        const auto stacking = testsupport::managedStacking();
        const int place = stackingPlace(stacking, question);
        ASSERT_GE(place, 0) << what << " is not managed";
        for (const QWidget* tool : tools)
            EXPECT_GT(place, stackingPlace(stacking, *tool)) << what << " lies under " << describeFrame(*tool);
    }
    // Runs `open`, which blocks in a modal question, checks it lies above the tool windows and
    // closes it.
    static void expectModalAbove(const std::function<void()>& open, const std::vector<QWidget*>& tools,
                                 const char* what)
    {
        bool checked = false;
        // open() blocks in the question's modal loop. A zero-delay timer fires inside that loop,
        // so the check runs while the question is up. question->close() ends the loop, letting
        // open() return.
        QTimer::singleShot(0, [&] {
            QWidget* question = nullptr;
            testsupport::waitUntil([&] { return (question = QApplication::activeModalWidget()) != nullptr; },
                                   managerAnswerMs);
            if (question) {
                expectAbove(*question, tools, what);
                checked = true;
                question->close();
            }
        });
        open();
        // checked stays false when no modal widget appeared within managerAnswerMs.
        EXPECT_TRUE(checked) << what << " did not show";
    }

    // Holds the windows made by CreateStartupWindows, released when the fixture is destroyed after
    // each test.
    std::unique_ptr<StartupWindows> windows;
    testsupport::Openbox manager;
    QtMessageHandler previousHandler = nullptr;
};

// A window of a solid colour laid over an area of the screen, as another program's would be.
class Cover {
public:
    explicit Cover(const QRect& area)
    {
        // Frameless, so the covered area equals the given geometry. Stays-on-top, so it lies over
        // the maximised main window the way another program's window would.
        window_.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        window_.setAutoFillBackground(true);
        QPalette palette = window_.palette();
        palette.setColor(QPalette::Window, colour);
        window_.setPalette(palette);
        window_.setGeometry(area);
        window_.show();
    }
    bool exposed() const
    {
        return window_.isVisible() && window_.windowHandle() && window_.windowHandle()->isExposed();
    }
    void remove() { window_.hide(); }

    // Magenta. The repaint check counts grabbed pixels unlike this colour, so any left-over cover
    // shows up as a shortfall.
    static constexpr QColor colour{255, 0, 255};

private:
    QWidget window_;
};

TEST_F(OnTheDesktop, TheMainWindowRepaintsWhatAClosedViewerAndAnotherWindowUncover)
{
    testsupport::ScriptedMessages boxes;
    QTemporaryDir folder;
    const QString text = folder.filePath("notes.txt");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("some notes\n");
    file.close();
    const QString picture = folder.filePath("small.bmp");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture, "BMP"));

    TMainForm main;
    ShowMainWindow(main);
    ASSERT_TRUE(testsupport::waitUntil([&] { return managed(main) && main.isMaximized(); }, managerAnswerMs));
    settle();

    // Both viewers are opened over the main window and closed again before the cover test. The bar
    // must then be repainted after what they uncovered as well.
    auto* viewer = new TViewForm(main.leftPanel, nullptr);
    viewer->LoadFile(QFile::encodeName(text).toStdString(), ".txt", 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return managed(*viewer); }, managerAnswerMs));
    viewer->close();
    auto* pictureViewer = new TgrfviewForm(main.rightPanel);
    pictureViewer->ShowPicture(QFile::encodeName(picture).toStdString());
    ASSERT_TRUE(testsupport::waitUntil([&] { return managed(*pictureViewer); }, managerAnswerMs));
    pictureViewer->close();
    settle();

    // Taken in global coordinates before the cover appears; the same rectangle is grabbed from the
    // screen afterwards.
    const QRect bar = onScreen(*main.ToolBar1);
    {
        // The cover reaches 40 pixels above the bar, so it also covers what lies over the bar, not
        // just the bar's own area.
        Cover cover(bar.adjusted(0, -40, 0, 0));
        ASSERT_TRUE(testsupport::waitUntil([&] { return cover.exposed(); }, managerAnswerMs));
        settle();
        cover.remove();
    }
    // The bar is repainted at once, not button by button as each is touched.
    const auto repainted = [&] {
        const QImage shown = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, bar.x(), bar.y(), bar.width(), bar.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        // True only when every pixel differs from the cover. For example, a 1900×40 bar needs
        // 76000 pixels unlike magenta, and a single magenta button leaves the count short.
        return testsupport::countPixelsUnlike(shown, Cover::colour) == shown.width() * shown.height();
    };
    // Waits up to 3000 ms, longer than managerAnswerMs, for the repaint to reach every pixel.
    EXPECT_TRUE(testsupport::waitUntil(repainted, 3000)) << "the command bar still shows the other window";
    testsupport::saveScreenshotIfAsked(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "uncovered.png");
    expectNothingPrinted();
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(OnTheDesktop, ToolWindowsOpenedInTurnLeaveEachOtherInSightAndQuestionsShowAboveThem)
{
    start();
    const std::vector<QWidget*> tools = showToolWindows();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Each tool's frame must fit inside the work area. No later tool's frame may wholly contain an
    // earlier one's, so every earlier tool keeps some part in sight.
    for (std::size_t earlier = 0; earlier < tools.size(); ++earlier) {
        EXPECT_TRUE(area.contains(tools[earlier]->frameGeometry())) << describeFrame(*tools[earlier]);
        for (std::size_t later = earlier + 1; later < tools.size(); ++later)
            EXPECT_FALSE(tools[later]->frameGeometry().contains(tools[earlier]->frameGeometry()))
                << describeFrame(*tools[later]) << " hides " << describeFrame(*tools[earlier]);
    }

    // The client geometries from before the questions, compared at the end to show the questions
    // moved no tool window.
    std::vector<QRect> placed;
    for (const QWidget* tool : tools)
        placed.push_back(tool->geometry());
    TMainForm& main = *windows->mainForm;

    expectModalAbove([] { platform::ShowMessage("unsuccessful copy"); }, tools, "a message box");
    expectModalAbove([] { platform::MessageDlg("Replace?", platform::MsgButtons::YesAllNoCancel); }, tools,
                     "a question");
    expectModalAbove(
        [&] {
            TMakedirDlg dialog(main.leftPanel);
            platform::messages().runModal(dialog);
        },
        tools, "the new directory dialog");
    {
        const auto progress = platform::MakeProgressDialog("copy");
        QWidget* window = nullptr;
        // Work goes on, item after item, until it has lasted long enough for its progress to show.
        const auto shown = [&] {
            progress->beginItem("/tmp/item");
            for (QWidget* candidate : QApplication::topLevelWidgets())
                if (candidate->isVisible() && candidate->windowTitle() == "copy")
                    window = candidate;
            return window != nullptr;
        };
        ASSERT_TRUE(testsupport::waitUntil(shown, managerAnswerMs)) << "no progress window";
        expectAbove(*window, tools, "the progress window");
        testsupport::saveScreenshotIfAsked(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                                           "progress-over-tools.png");
    }
    settle();
    // The tool windows keep their place, above the main window still.
    const auto stacking = testsupport::managedStacking();
    for (std::size_t i = 0; i < tools.size(); ++i) {
        EXPECT_EQ(tools[i]->geometry(), placed[i]) << describeFrame(*tools[i]);
        EXPECT_GT(stackingPlace(stacking, *tools[i]), stackingPlace(stacking, main)) << describeFrame(*tools[i]);
    }
    expectNothingPrinted();
}

// The size the window manager last gave a window, as its native window is told.
class ManagedSize : public QObject {
public:
    // The filter sits on the native QWindow, not the widget, so it sees the resize events the
    // window system delivers.
    explicit ManagedSize(QWidget& window) { window.windowHandle()->installEventFilter(this); }
    QSize size;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only spontaneous resizes are kept; those come from the window system. Resizes Qt sends
        // on its own would otherwise hide whether the manager has answered yet.
        if (event->type() == QEvent::Resize && event->spontaneous())
            size = static_cast<QResizeEvent*>(event)->size();
        // Returning false lets every event carry on to the window unchanged.
        return false;
    }
};

TEST_F(OnTheDesktop, ANarrowedMainWindowGivesTheLeftPanelItsWidthBackAndKeepsTheUsersDrag)
{
    start();
    TMainForm& main = *windows->mainForm;
    // The application may have been active since an earlier test: no new activation comes then.
    if (!testsupport::waitUntil([&] { return !main.firstActivation; }, 2000))
        platform::Application::instance().TriggerActivate();
    ASSERT_FALSE(main.firstActivation);
    // The splitter's left pane must reach 30, the stored width of a first run, before the drag
    // starts from it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return main.ps->sizes().value(0) == 30; }))
        << "the stored width of a first run";
    // The user drags the splitter to seven tenths of the window.
    QWidget* handle = main.ps->handle(1);
    // The grip is the handle's middle. The drop point lies seven tenths of the splitter's width
    // minus the current 30 to the right. For example, a 1900-pixel splitter gives a move of 1330 −
    // 30 = 1300, leaving the left pane near 1330.
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    const QPoint dropped = grip + QPoint(main.ps->width() * 7 / 10 - 30, 0);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, dropped);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, dropped);
    const int dragged = main.ps->sizes().value(0);
    // The drop is allowed 8 pixels of slack either way around seven tenths of the width.
    ASSERT_NEAR(dragged, main.ps->width() * 7 / 10, 8);

    // Each step waits for the window manager's answer, as a user's next step would.
    const ManagedSize managedSize(main);
    // Read while maximised, so it is the width the manager gives a maximised window. It is used
    // both to detect the narrowing and to detect the return to maximised.
    const int screenWidth = main.width();
    main.showNormal();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !main.isMaximized() && managedSize.size.isValid() && managedSize.size.width() < screenWidth; },
        managerAnswerMs));
    main.resize(1000, 650);
    ASSERT_TRUE(testsupport::waitUntil([&] { return managedSize.size == QSize(1000, 650); }, managerAnswerMs));
    testsupport::saveScreenshotIfAsked(main, "restored.png");
    // Neither panel may be narrower than its toolbar layout's minimum width. The message reports
    // the splitter's two sizes.
    for (const Tglfr* panel : {main.leftPanel, main.rightPanel})
        EXPECT_GE(panel->width(), panel->ToolBar1->layout()->minimumSize().width())
            << "left " << main.ps->sizes().value(0) << ", right " << main.ps->sizes().value(1);
    // The narrowed window must take width from the left pane, so its size falls below the dragged
    // width.
    EXPECT_LT(main.ps->sizes().value(0), dragged) << "the left panel did not give way";

    // Room again: the width the user dragged to comes back, and it alone is saved.
    main.showMaximized();
    // Maximised again, the left pane must return exactly to the dragged width rather than the
    // narrowed one.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return managedSize.size.width() == screenWidth && main.ps->sizes().value(0) == dragged; },
        managerAnswerMs))
        << "left " << main.ps->sizes().value(0) << " of " << main.ps->width() << ", dragged to " << dragged;
    main.showNormal();
    ASSERT_TRUE(testsupport::waitUntil([&] { return managedSize.size == QSize(1000, 650); }, managerAnswerMs));
    main.close();
    // After close, the stored splitter width must be the dragged one, not the width seen while
    // narrowed to 1000×650.
    EXPECT_EQ(platform::IniFile(platform::settingsFilePath()).readInteger("View", "Splitter", 0), dragged);
}

} // namespace
