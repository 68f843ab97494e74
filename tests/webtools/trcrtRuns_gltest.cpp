// The trace and ping runs against a ping component that answers from a script: the exact
// result lines, the hop list and the buttons, with no packet sent. Inside a namespace of
// its own so the reverse names come from a hosts file the test writes.
#include "LateResolver.h"
#include "TraceTestSupport.h"
#include "support/NetnsFixture.h"
#include "support/gl/GlTestHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

const bool glReady = testsupport::useProgramOpenGLSetup();
const bool insideNamespace = netnstest::enterNetworkNamespace();

using tracetest::Answer;
using tracetest::ScriptedPing;
using tracetest::Target;

// Each test gets its own form holding a fresh ScriptedPing; tests tune that ping's routers, target
// and hooks through the raw pointer before starting a run.
class TraceRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Appending keeps whatever the namespace's hosts file already holds; these four entries
        // are the names that every hop line in this file expects.
        std::ofstream hosts("/etc/hosts", std::ios::app);
        hosts << "10.9.0.1 r1.pvx.test\n10.9.0.2 r2.pvx.test\n10.9.0.3 r3.pvx.test\n10.9.0.9 target.pvx.test\n";
    }
    void SetUp() override
    {
        // The raw pointer is taken before the move, because afterwards `scripted` is empty; it
        // stays valid only as long as `form`, which now owns the ping.
        auto scripted = std::make_unique<ScriptedPing>();
        ping = scripted.get();
        form = std::make_unique<TtracertForm>(std::move(scripted));
        form->HostEdit->setText("target.pvx.test");
    }
    // Clicks a button and waits for the run to end.
    void run(QPushButton* button)
    {
        button->click();
        // An ASSERT in a void helper returns only from run, not from the test; the button checks
        // are reached only when the run ended within 10 s.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !form->Running(); }, 10000));
        EXPECT_TRUE(form->TraceButton->isEnabled());
        EXPECT_TRUE(form->PingButton->isEnabled());
    }
    static std::string hop(const std::string& number, const std::string& address, const std::string& name, int ms)
    {
        return number + address + " " + name + " " + std::to_string(ms) + " ms, lat,lon=0 0 city,country=,";
    }

    tracetest::MainWindowStandIn mainWindow;
    ScriptedPing* ping = nullptr;
    std::unique_ptr<TtracertForm> form;
    const std::string sending = "Sending 56 bytes to target.pvx.test (10.9.0.9)";
};

// Neither button may resolve anything or write a result line when the host field is empty.
TEST_F(TraceRunTest, AnEmptyHostStartsNothing)
{
    form->HostEdit->clear();
    form->TraceButton->click();
    form->PingButton->click();
    EXPECT_TRUE(ping->lookups.empty());
    EXPECT_EQ(form->traceresultComboBox->count(), 0);
    EXPECT_TRUE(form->TraceButton->isEnabled());
}

TEST_F(TraceRunTest, ATargetAnsweringTheFirstEchoIsReachedAndRemembered)
{
    run(form->TraceButton);
    EXPECT_EQ(tracetest::resultLines(*form),
              (std::vector<std::string>{sending, hop("1: ", Target, "target.pvx.test", 7), "Host reached"}));
    // Index 2 is the last of the three lines: the newest line is selected.
    EXPECT_EQ(form->traceresultComboBox->currentIndex(), 2);
    // The target answers the very first echo, sent with TTL 1, so no further echo goes out.
    EXPECT_EQ(ping->ttls, std::vector<int>{1});
    EXPECT_EQ(MainForm->traceLastHost, "target.pvx.test");
    ASSERT_EQ(form->hopList.size(), 1u);
    EXPECT_EQ(form->hopList[0].ip, Target);
    EXPECT_EQ(form->hopList[0].rtt, 7);
}

TEST_F(TraceRunTest, ASilentRouterIsNotCountedAndTimelessHopsAreListedButNotKept)
{
    // The silent echo's time counts as an unnamed hop; the first router's 0 ms does not.
    ping->routers = {{"10.9.0.1", 0}, {"", 3}, {"10.9.0.3", 12}};
    run(form->TraceButton);
    EXPECT_EQ(tracetest::resultLines(*form),
              (std::vector<std::string>{sending, hop("1: ", "10.9.0.1", "r1.pvx.test", 0),
                                        "Problem tracing host 'target.pvx.test': Request timed out",
                                        hop("2: ", "10.9.0.3", "r3.pvx.test", 12),
                                        hop("3: ", Target, "target.pvx.test", 7), "Host reached"}));
    ASSERT_EQ(form->hopList.size(), 3u);
    EXPECT_EQ(form->hopList[0].ip, "");
    EXPECT_EQ(form->hopList[0].rtt, 3);
    EXPECT_EQ(form->hopList[1].host, "r3.pvx.test");
    EXPECT_EQ(form->failedReplies, 1);
}

TEST_F(TraceRunTest, ATargetThatNeverAnswersEndsAfterSixtyFourEchoes)
{
    // An empty target answers nothing, and with no routers scripted every echo times out: 1
    // sending line + 64 echo lines + the limit line = 66.
    ping->target = {};
    run(form->TraceButton);
    const auto lines = tracetest::resultLines(*form);
    ASSERT_EQ(lines.size(), 66u);
    EXPECT_EQ(lines[64], "Problem tracing host 'target.pvx.test': Request timed out");
    EXPECT_EQ(lines.back(), "Maximum number of hops reached (64)");
    ASSERT_EQ(ping->ttls.size(), 64u);
    EXPECT_EQ(ping->ttls.back(), 64);
}

TEST_F(TraceRunTest, APingSendsTwoEchoesAndReachesNoLine)
{
    ping->routers = {{"10.9.0.1", 2}, {"10.9.0.2", 4}};
    run(form->PingButton);
    EXPECT_EQ(tracetest::resultLines(*form), (std::vector<std::string>{sending, hop("", "10.9.0.1", "r1.pvx.test", 2),
                                                                       hop("", Target, "target.pvx.test", 7)}));
    // A ping sends TTL 1 (answered by r1) and then TTL 64 (answered by the target), and ends
    // without a "Host reached" line.
    EXPECT_EQ(ping->ttls, (std::vector<int>{1, 64}));

    ping->target = {};
    run(form->PingButton);
    EXPECT_EQ(tracetest::resultLines(*form).back(), "Cannot ping host 'target.pvx.test': Request timed out");
}

TEST_F(TraceRunTest, AnUnknownHostEndsTheRun)
{
    form->HostEdit->setText("nowhere.pvx.test");
    run(form->TraceButton);
    // No address, so there is neither a "Sending" line nor any echo.
    EXPECT_EQ(tracetest::resultLines(*form), std::vector<std::string>{"Unknown Host 'nowhere.pvx.test'"});
    EXPECT_TRUE(ping->ttls.empty());
}

TEST_F(TraceRunTest, CancelAndClosingTheWindowEndTheRunAtOnce)
{
    // The host lookup is held back, so the cancel lands while the run is still resolving; the
    // disabled Trace button shows the run had begun.
    ping->lookupLater = true;
    form->TraceButton->click();
    EXPECT_FALSE(form->TraceButton->isEnabled());
    form->CancelButton->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !form->Running(); }));
    EXPECT_EQ(tracetest::resultLines(*form), std::vector<std::string>{"Trace cancelled"});
    EXPECT_TRUE(ping->ttls.empty());

    // Clicked while the second echo is out: that echo's answer is not awaited any more.
    ping->lookupLater = false;
    ping->routers = {{"10.9.0.1", 2}, {"10.9.0.2", 4}, {"10.9.0.3", 6}};
    const std::vector<std::string> cancelled{sending, hop("1: ", "10.9.0.1", "r1.pvx.test", 2), "Trace cancelled"};
    // The same check runs twice, once with the Cancel button and once by closing the window.
    for (const auto& stop :
         std::vector<std::function<void()>>{[&] { form->CancelButton->click(); }, [&] { form->close(); }}) {
        ping->ttls.clear();
        ping->duringEcho = [&](int echo) {
            if (echo == 2)
                QTimer::singleShot(0, form.get(), stop);
        };
        run(form->TraceButton);
        EXPECT_EQ(tracetest::resultLines(*form), cancelled);
        EXPECT_EQ(ping->ttls, (std::vector<int>{1, 2}));
        // The flag must be cleared when the run ends, or the next pass's run would stop at once.
        EXPECT_FALSE(form->cancelRequested);
    }
}

TEST_F(TraceRunTest, CancelAndClosingTheWindowWhileAHopIsNamedEndTheRunAtOnce)
{
    tracetest::LateResolver resolver(1000);
    ASSERT_TRUE(resolver.ready());
    ping->routers = {{"10.9.0.1", 2}, {"10.9.0.2", 4}};
    for (const auto& stop :
         std::vector<std::function<void()>>{[&] { form->CancelButton->click(); }, [&] { form->close(); }}) {
        ping->ttls.clear();
        const int asked = resolver.questions();
        form->TraceButton->click();
        // One more question to the resolver means the run is now naming its first hop, which is
        // the moment to stop.
        ASSERT_TRUE(testsupport::waitUntil([&] { return resolver.questions() == asked + 1; }));
        stop();
        // Checked right after stop(), with no waiting: the run may not linger until the late name
        // arrives.
        EXPECT_FALSE(form->Running());
        EXPECT_TRUE(form->TraceButton->isEnabled());
        EXPECT_EQ(tracetest::resultLines(*form), (std::vector<std::string>{sending, "Trace cancelled"}));
        // The name that comes late reaches nothing: no line, no further echo.
        ASSERT_TRUE(testsupport::waitUntil([&] { return resolver.answered() == asked + 1; }));
        // For 500 ms after the late answer, neither a second echo nor a third result line may
        // appear.
        EXPECT_FALSE(testsupport::waitUntil(
            [&] { return ping->ttls.size() > 1 || form->traceresultComboBox->count() > 2; }, 500));
        EXPECT_EQ(ping->ttls, std::vector<int>{1});
    }
    // A run after them names its hops as the resolver does.
    run(form->TraceButton);
    // Names now come from the resolver rather than the hosts file.
    EXPECT_EQ(tracetest::resultLines(*form),
              (std::vector<std::string>{sending, hop("1: ", "10.9.0.1", resolver.nameOf("10.9.0.1"), 2),
                                        hop("2: ", "10.9.0.2", resolver.nameOf("10.9.0.2"), 4),
                                        hop("3: ", Target, resolver.nameOf(Target), 7), "Host reached"}));
}

TEST_F(TraceRunTest, AnUnreachableAnswerEndsTheRunWithItsName)
{
    // A router says the host cannot be reached: its hop line, then what it said.
    ping->routers = {{"10.9.0.1", 2},
                     {"10.9.0.2", 4, platform::IP_DEST_HOST_UNREACHABLE, "Destination host unreachable"}};
    run(form->TraceButton);
    EXPECT_EQ(tracetest::resultLines(*form),
              (std::vector<std::string>{sending, hop("1: ", "10.9.0.1", "r1.pvx.test", 2),
                                        hop("2: ", "10.9.0.2", "r2.pvx.test", 4), "Destination host unreachable"}));
    // The unreachable answer to TTL 2 ends the run: no third echo.
    EXPECT_EQ(ping->ttls, (std::vector<int>{1, 2}));

    ping->ttls.clear();
    // A ping ends on the answer to its first echo, so TTL 64 is never sent.
    ping->routers = {{"10.9.0.1", 2, platform::IP_DEST_PROHIBITED, "Communication administratively prohibited"}};
    run(form->PingButton);
    EXPECT_EQ(tracetest::resultLines(*form).back(), "Communication administratively prohibited");
    EXPECT_EQ(ping->ttls, std::vector<int>{1});

    // Refused before anything was sent, for want of a route: every later echo would be too.
    ping->ttls.clear();
    ping->routers = {{"", 0, platform::IP_DEST_NET_UNREACHABLE, "Destination network unreachable"}};
    run(form->TraceButton);
    EXPECT_EQ(
        tracetest::resultLines(*form),
        (std::vector<std::string>{sending, "Problem tracing host 'target.pvx.test': Destination network unreachable"}));
    // That single refusal ends the run; no hop line is written for it.
    EXPECT_EQ(ping->ttls, std::vector<int>{1});
}

TEST_F(TraceRunTest, ClicksWhileAFailureLineShowsStartNothing)
{
    ping->routers = {{"10.9.0.1", 2}, {"", 0}};
    // The clicks are posted during echo 2 and land while that echo's failure line shows; a single
    // lookup and the uninterrupted TTLs 1, 2, 3 prove they started nothing.
    ping->duringEcho = [&](int echo) {
        if (echo == 2) {
            QTimer::singleShot(0, form->TraceButton, &QPushButton::click);
            QTimer::singleShot(0, form->PingButton, &QPushButton::click);
        }
    };
    run(form->TraceButton);
    EXPECT_EQ(ping->lookups.size(), 1u);
    EXPECT_EQ(ping->ttls, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(tracetest::resultLines(*form).back(), "Host reached");
}

TEST_F(TraceRunTest, WithoutPermissionToPingOneLineSaysWhy)
{
    // The first echo fails with a general failure, the run ends after it, and one extra line gives
    // the reason.
    ping->permitted = false;
    run(form->TraceButton);
    EXPECT_EQ(tracetest::resultLines(*form),
              (std::vector<std::string>{sending, "Problem tracing host 'target.pvx.test': General failure",
                                        IcmpNotPermittedLine}));
    EXPECT_EQ(ping->ttls.size(), 1u);
}

// Last: once the application is quitting, it stays so for the rest of this program.
TEST_F(TraceRunTest, QuittingTheProgramCancelsARun)
{
    ping->routers = {{"10.9.0.1", 2}, {"10.9.0.2", 4}, {"10.9.0.3", 6}};
    ping->duringEcho = [&](int echo) {
        if (echo == 2)
            QTimer::singleShot(0, [] {
                // The quit event goes straight to the application instance; the run must end on it
                // as on a cancel, after two echoes.
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
            });
    };
    run(form->TraceButton);
    EXPECT_EQ(tracetest::resultLines(*form).back(), "Trace cancelled");
    EXPECT_EQ(ping->ttls.size(), 2u);
}

} // namespace
