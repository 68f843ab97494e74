// Every question, refusal, dialog and progress window of the program, shown while the chat, FTP
// server and trace route windows are open (openbox on the test's own X server): a click on any
// tool window, after the box has opened, raises that window over the other tools but never over
// the box, as the stacking order the window manager keeps says.

#include "app/Startup.h"
#include "filemanager/WebToolsLink.h"
#include "filemanager/glform.h"
#include "filemanager/mainfr.h"
#include "platform/shell/FileOperation.h"
#include "platform/ui/MessageService.h"
#include "support/FileContents.h"
#include "support/ProgramRun.h"
#include "support/gl/GlTestHelpers.h"
#include "support/gl/Openbox.h"
#include "webtools/ftpsrv.h"
#include "webtools/pchat.h"
#include "webtools/trcrt.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

const bool glReady = testsupport::useProgramOpenGLSetup();

using testsupport::managerAnswerMs;

// Where the manager stacks a window among the managed ones, bottom first; -1 if nowhere.
int stackingPlace(const QWidget& window, const std::vector<unsigned long>& stacking = testsupport::managedStacking())
{
    const auto found = window.windowHandle()
                           ? std::find(stacking.begin(), stacking.end(), window.windowHandle()->winId())
                           : stacking.end();
    return found == stacking.end() ? -1 : int(found - stacking.begin());
}

// The room a window manager's frame takes around a client area, at most.
QRect withFrame(const QWidget& window)
{
    return window.geometry().adjusted(-10, -40, 10, 10);
}

// Whether a window has painted since this was made.
class PaintSeen : public QObject {
public:
    explicit PaintSeen(QWidget& window) { window.installEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        seen = seen || event->type() == QEvent::Paint;
        return false;
    }
};

// Where the X server has a window's client area.
QPoint serverPlace(const QWidget& window)
{
    std::string output;
    testsupport::runProgram({"xwininfo", "-id", std::to_string(window.windowHandle()->winId())}, &output);
    const auto number = [&](const std::string& label) {
        const std::size_t at = output.find(label);
        return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + label.size());
    };
    return {number("Absolute upper-left X:"), number("Absolute upper-left Y:")};
}

class BoxesAboveToolWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!manager.unavailable().empty())
            FAIL() << manager.unavailable();
        windows = CreateStartupWindows();
        TMainForm& main = *windows->mainForm;
        ShowMainWindow(main);
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return stackingPlace(main) >= 0 && main.isMaximized(); }, managerAnswerMs));
        TWebToolsLink& link = *main.webTools;
        for (void (TWebToolsLink::*show)() :
             {&TWebToolsLink::ShowChat, &TWebToolsLink::ShowFtpServer, &TWebToolsLink::ShowTrace})
            (link.*show)();
        tools = {windows->pchat.get(), windows->ftpserv.get(), windows->tracert.get()};
        // The user has moved them so that each shows somewhere, whichever lies over the others,
        // the chat partly under the middle of the screen, where questions show.
        const std::vector<QPoint> places = {{150, 300}, {10, 40}, {690, 40}};
        for (std::size_t i = 0; i < tools.size(); ++i) {
            QWidget& tool = *tools[i];
            ASSERT_TRUE(testsupport::waitUntil([&] { return stackingPlace(tool) >= 0; }, managerAnswerMs))
                << tool.windowTitle().toStdString();
            tool.move(places[i]);
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return serverPlace(tool) == tool.geometry().topLeft(); }, managerAnswerMs))
                << tool.windowTitle().toStdString();
        }
    }

    // A point of the tool window that nothing lies over.
    static std::optional<QPoint> uncovered(const QWidget& tool)
    {
        const auto stacking = testsupport::managedStacking();
        const int place = stackingPlace(tool, stacking);
        std::vector<QRect> over;
        for (const QWidget* other : QApplication::topLevelWidgets())
            if (other != &tool && other->isVisible() && stackingPlace(*other, stacking) > place)
                over.push_back(withFrame(*other));
        const QRect area = tool.geometry();
        for (int y = area.top() + 5; y < area.bottom(); y += 10)
            for (int x = area.left() + 5; x < area.right(); x += 10)
                if (std::none_of(over.begin(), over.end(), [&](const QRect& rect) { return rect.contains(x, y); }))
                    return QPoint(x, y);
        return std::nullopt;
    }

    bool onTopOfTheTools(const QWidget& tool) const
    {
        const auto stacking = testsupport::managedStacking();
        const int place = stackingPlace(tool, stacking);
        return std::all_of(tools.begin(), tools.end(), [&](const QWidget* other) {
            return other == &tool || stackingPlace(*other, stacking) < place;
        });
    }

    // The windows lie in this order from the bottom up, above every tool window and the main one.
    void expectOnTop(const std::vector<const QWidget*>& boxes, const std::string& what) const
    {
        const auto stacking = testsupport::managedStacking();
        int below = stackingPlace(*windows->mainForm, stacking);
        for (const QWidget* tool : tools)
            below = std::max(below, stackingPlace(*tool, stacking));
        for (const QWidget* box : boxes) {
            const int place = stackingPlace(*box, stacking);
            EXPECT_GT(place, below) << what << ": " << box->windowTitle().toStdString() << " lies under a window";
            below = place;
        }
    }

    // Keeps a picture of the screen, when asked for, once the clicked window and the boxes have
    // painted what the click uncovered.
    void keepPicture(QWidget& clicked, const std::vector<const QWidget*>& boxes) const
    {
        if (qEnvironmentVariableIsEmpty("PELVAXON_GL_SCREENSHOTS"))
            return;
        std::vector<std::unique_ptr<PaintSeen>> painted;
        painted.push_back(std::make_unique<PaintSeen>(clicked));
        for (const QWidget* box : boxes)
            painted.push_back(std::make_unique<PaintSeen>(const_cast<QWidget&>(*box)));
        for (QWidget* window : {static_cast<QWidget*>(&clicked), static_cast<QWidget*>(windows->mainForm.get())})
            window->update();
        for (const QWidget* box : boxes)
            const_cast<QWidget*>(box)->update();
        testsupport::waitUntil(
            [&] { return std::all_of(painted.begin(), painted.end(), [](const auto& seen) { return seen->seen; }); },
            managerAnswerMs);
        testsupport::saveScreenshotIfAsked(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), screenshot);
    }

    // Each tool window clicked where it shows, the lowest first, so that each click raises it
    // over the other tools as the user sees: the boxes stay above them all.
    void clickEveryToolUnder(const std::vector<const QWidget*>& boxes, const std::string& what) const
    {
        for (const QWidget* box : boxes)
            ASSERT_TRUE(testsupport::waitUntil([&] { return stackingPlace(*box) >= 0; }, managerAnswerMs)) << what;
        expectOnTop(boxes, what + ", as it opens");
        std::vector<QWidget*> order = tools;
        const auto stacking = testsupport::managedStacking();
        std::sort(order.begin(), order.end(), [&](const QWidget* one, const QWidget* other) {
            return stackingPlace(*one, stacking) < stackingPlace(*other, stacking);
        });
        for (QWidget* tool : order) {
            const std::optional<QPoint> spot = uncovered(*tool);
            ASSERT_TRUE(spot) << what << ": " << tool->windowTitle().toStdString() << " is covered whole";
            ASSERT_EQ(testsupport::runProgram(
                          {"xdotool", "mousemove", std::to_string(spot->x()), std::to_string(spot->y()), "click", "1"}),
                      0);
            EXPECT_TRUE(testsupport::waitUntil([&] { return onTopOfTheTools(*tool); }, managerAnswerMs))
                << what << ": the click did not reach " << tool->windowTitle().toStdString();
            expectOnTop(boxes, what + ", after a click on " + tool->windowTitle().toStdString());
            if (tool == windows->pchat.get() && screenshot) {
                keepPicture(*tool, boxes);
                screenshot = nullptr;
            }
        }
    }

    // Runs `open`, which waits in a modal window, clicks every tool under that window, closes it.
    void expectModalAboveAfterClicks(const std::function<void()>& open, const std::string& what) const
    {
        bool checked = false;
        QTimer::singleShot(0, [&] {
            QWidget* box = nullptr;
            if (testsupport::waitUntil([&] { return (box = QApplication::activeModalWidget()) != nullptr; },
                                       managerAnswerMs)) {
                clickEveryToolUnder({box}, what);
                checked = true;
                box->close();
            }
        });
        open();
        EXPECT_TRUE(checked) << what << " did not show";
    }

    testsupport::Openbox manager;
    std::unique_ptr<StartupWindows> windows;
    std::vector<QWidget*> tools;
    // The picture to keep, when asked for, after the next click on the chat.
    mutable const char* screenshot = nullptr;
};

// The progress window a long run shows, once it has lasted a moment.
QWidget* shownProgress(platform::OperationProgress& progress, const char* title)
{
    QWidget* shown = nullptr;
    testsupport::waitUntil(
        [&] {
            progress.beginItem("/tmp/item");
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible() && window->windowTitle() == title)
                    shown = window;
            return shown != nullptr;
        },
        managerAnswerMs);
    return shown;
}

TEST_F(BoxesAboveToolWindows, QuestionsAndRefusalsOfTheFileCommands)
{
    QTemporaryDir folder;
    const std::string file = QFile::encodeName(folder.filePath("kept.txt")).toStdString();
    testsupport::writeFile(file, "kept\n");
    screenshot = "question-above-chat.png";
    expectModalAboveAfterClicks([&] { EXPECT_NE(platform::Delete({file}, true), platform::OperationDone); },
                                "the question before moving to the trash");
    EXPECT_TRUE(QFile::exists(QFile::decodeName(file.c_str()))) << "a closed question went on";
    expectModalAboveAfterClicks(
        [&] { EXPECT_EQ(platform::Copy({file}, folder.path().toStdString()), platform::OperationRefused); },
        "the refusal to copy a file onto itself");
    expectModalAboveAfterClicks([&] { windows->mainForm->CompareSpeedButtonClick(); }, "the compare's box");
}

TEST_F(BoxesAboveToolWindows, TheOptionsAndFindDialogs)
{
    TMainForm& main = *windows->mainForm;
    expectModalAboveAfterClicks([&] { main.Draw3DiconmenuClick(); }, "the 3D icon options");
    expectModalAboveAfterClicks([&] { main.leftPanel->AttrSpeedButtonClick(); }, "the filter attributes");
    expectModalAboveAfterClicks([&] { main.leftPanel->FindFiles(); }, "the find dialog");
}

TEST_F(BoxesAboveToolWindows, AProgressWindowAndTheQuestionAskedOverIt)
{
    const auto progress = platform::MakeProgressDialog("copy");
    QWidget* window = shownProgress(*progress, "copy");
    ASSERT_NE(window, nullptr) << "no progress window";
    screenshot = "progress-above-chat.png";
    clickEveryToolUnder({window}, "the progress window");

    bool checked = false;
    QTimer::singleShot(0, [&] {
        QWidget* question = nullptr;
        if (testsupport::waitUntil(
                [&] { return (question = QApplication::activeModalWidget()) != nullptr && question != window; },
                managerAnswerMs)) {
            clickEveryToolUnder({window, question}, "a question over the progress window");
            checked = true;
            question->close();
        }
    });
    EXPECT_EQ(platform::MessageDlg("\"/tmp/b\" already exists. Replace it?", platform::MsgButtons::YesAllNoCancel),
              platform::MsgResult::Cancel);
    EXPECT_TRUE(checked);
}

} // namespace
