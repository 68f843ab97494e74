// The trace window with real ICMP echoes, in a namespace of the test's own: to itself over
// both socket kinds, without permission, and through a chain of routers, one of them silent.
#include "LateResolver.h"
#include "TraceTestSupport.h"
#include "support/FileContents.h"
#include "support/NetnsFixture.h"
#include "support/ProgramRun.h"
#include "support/RouterChain.h"
#include "support/LoopWatch.h"
#include "support/ScriptedMessages.h"
#include "support/SocketTestSupport.h"
#include "support/gl/GlTestHelpers.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace {

// Both run while statics are set up, before any test: the OpenGL setup, then entry into a network
// namespace of this process's own.
const bool glReady = testsupport::useProgramOpenGLSetup();
const bool insideNamespace = netnstest::enterNetworkNamespace();

class TraceIcmpTest : public ::testing::Test {
protected:
    std::vector<std::string> trace(const std::string& host, int limitMs = 20000) { return trace(form, host, limitMs); }
    static std::vector<std::string> trace(TtracertForm& form, const std::string& host, int limitMs = 20000)
    {
        form.HostEdit->setText(QString::fromStdString(host));
        form.TraceButton->click();
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns
        // void, and the lines are returned even after a time-out.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !form.Running(); }, limitMs));
        return tracetest::resultLines(form);
    }
    // A hop line, whatever its round-trip time.
    static void ExpectHop(const std::string& line, const std::string& number, const std::string& address,
                          const std::string& name, const std::string& place = "lat,lon=0 0 city,country=,")
    {
        const std::string before = number + ": " + address + " " + name + " ";
        const std::string after = " ms, " + place;
        const bool framed =
            line.size() > before.size() + after.size() && line.starts_with(before) && line.ends_with(after);
        const std::string time = framed ? line.substr(before.size(), line.size() - before.size() - after.size()) : "";
        EXPECT_TRUE(framed && time.find_first_not_of("0123456789") == std::string::npos) << line;
    }

    void ExpectLoopbackTrace()
    {
        const auto lines = trace("127.0.0.1");
        ASSERT_EQ(lines.size(), 3u);
        // The first line names the host twice: as typed, then as its resolved address in brackets.
        EXPECT_EQ(lines[0], "Sending 56 bytes to 127.0.0.1 (127.0.0.1)");
        ExpectHop(lines[1], "1", "127.0.0.1", "localhost");
        EXPECT_EQ(lines[2], "Host reached");
    }

    tracetest::MainWindowStandIn mainWindow;
    TtracertForm form;
};

// Run by the test below in a child without CAP_NET_RAW, outside the ping group range.
TEST_F(TraceIcmpTest, DISABLED_WithoutPermissionOneLineSaysWhy)
{
    // Without permission, the trace ends after three lines: what it sends, the failure and the
    // reason.
    const auto lines = trace("127.0.0.1");
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Sending 56 bytes to 127.0.0.1 (127.0.0.1)",
                                        "Problem tracing host '127.0.0.1': General failure", IcmpNotPermittedLine}));
}

// Runs while the namespace's ping group range is still the closed default: a test that opens
// it comes later, and a user namespace cannot close it again.
TEST_F(TraceIcmpTest, WithoutPermissionToPing)
{
    char self[4096] = {};
    // readlink writes no terminating NUL; the zeroed buffer, with one byte held back, supplies it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string output;
    // setpriv drops CAP_NET_RAW from both the inherited and the bounding sets, then reruns this
    // binary on the disabled test alone.
    const int status = testsupport::runProgram(
        {"setpriv", "--inh-caps=-net_raw", "--bounding-set=-net_raw", "--", self, "--gtest_also_run_disabled_tests",
         "--gtest_filter=TraceIcmpTest.DISABLED_WithoutPermissionOneLineSaysWhy"},
        &output, 60000);
    EXPECT_EQ(status, 0) << output;
    // A zero exit status also comes from a filter that matches no test, so the output must show
    // that the one test ran and passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

TEST_F(TraceIcmpTest, ToItselfOverARawSocket)
{
    ExpectLoopbackTrace();
}

TEST_F(TraceIcmpTest, ToItselfOverADatagramSocket)
{
    // Only the datagram socket is allowed to a user in the range; root would get a raw one.
    testsupport::writeFile("/proc/sys/net/ipv4/ping_group_range", "0 0\n");
    ASSERT_EQ(testsupport::readFile("/proc/sys/net/ipv4/ping_group_range"), "0\t0\n");
    ExpectLoopbackTrace();
}

// Names the chain's routers and target in this namespace's hosts file.
void NameRouters(const netnstest::RouterChain& chain)
{
    // The temporary stream is flushed and closed at the end of the statement, before any lookup
    // reads the file.
    std::ofstream("/etc/hosts", std::ios::app) << chain.router(1) << " r1.pvx.test\n"
                                               << chain.router(2) << " r2.pvx.test\n"
                                               << chain.target() << " target.pvx.test\n";
}

TEST_F(TraceIcmpTest, ThroughTwoRoutersHopByHop)
{
    // Two routers stand before the target, so a full trace has hops 1, 2 and 3.
    netnstest::RouterChain chain(2);
    ASSERT_EQ(chain.failure(), "");
    NameRouters(chain);
    auto lines = trace("target.pvx.test");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Sending 56 bytes to target.pvx.test (" + chain.target() + ")");
    ExpectHop(lines[1], "1", chain.router(1), "r1.pvx.test");
    ExpectHop(lines[2], "2", chain.router(2), "r2.pvx.test");
    ExpectHop(lines[3], "3", chain.target(), "target.pvx.test");
    EXPECT_EQ(lines[4], "Host reached");

    // The window keeps answering while the silent router is awaited.
    ASSERT_TRUE(chain.silenceTimeExceeded(2, true)) << "no nftables here to silence a router";
    QElapsedTimer clock;
    clock.start();
    const testsupport::LoopWatch loop;
    lines = trace("target.pvx.test");
    // The trace lasts at least 3.9 s, spent waiting for the silent router, yet the LoopWatch sees
    // no stall of the event loop above 100 ms.
    EXPECT_GE(clock.elapsed(), 3900);
    EXPECT_LE(loop.longestStallMs(), 100);
    ASSERT_EQ(lines.size(), 5u);
    ExpectHop(lines[1], "1", chain.router(1), "r1.pvx.test");
    EXPECT_EQ(lines[2], "Problem tracing host 'target.pvx.test': Request timed out");
    ExpectHop(lines[3], "2", chain.target(), "target.pvx.test");
    EXPECT_EQ(lines[4], "Host reached");
}

TEST_F(TraceIcmpTest, TheWindowKeepsAnsweringWhileEachHopsNameComesLate)
{
    netnstest::RouterChain chain(2);
    ASSERT_EQ(chain.failure(), "");
    // Each hop's name comes back late, so the names alone keep the trace running at least 3000 ms;
    // the event loop must still not stall.
    tracetest::LateResolver resolver(1000);
    ASSERT_TRUE(resolver.ready());
    QElapsedTimer clock;
    clock.start();
    const testsupport::LoopWatch loop;
    const auto lines = trace(chain.target());
    EXPECT_GE(clock.elapsed(), 3000);
    EXPECT_LE(loop.longestStallMs(), 100);
    ASSERT_EQ(lines.size(), 5u);
    ExpectHop(lines[1], "1", chain.router(1), resolver.nameOf(chain.router(1)));
    ExpectHop(lines[2], "2", chain.router(2), resolver.nameOf(chain.router(2)));
    ExpectHop(lines[3], "3", chain.target(), resolver.nameOf(chain.target()));
    EXPECT_EQ(lines[4], "Host reached");
    // Exactly three lookups, one per hop, with none repeated.
    EXPECT_EQ(resolver.answered(), 3);
}

TEST_F(TraceIcmpTest, RepliesForgedFromAnotherAddressAreNoHops)
{
    netnstest::RouterChain chain(2);
    ASSERT_EQ(chain.failure(), "");
    NameRouters(chain);
    // The first router answers every echo from an address of its making; the second is silent.
    const netnstest::ForgedEchoReplies forger(chain, 1, "203.0.113.66");
    ASSERT_TRUE(forger.running());
    ASSERT_TRUE(chain.silenceTimeExceeded(2, true));
    // The system traceroute, as the helper runs it, sees the same thing: router 1, no answer, then
    // the target.
    EXPECT_EQ(netnstest::tracerouteHops(chain.target(), 4),
              (std::vector<std::string>{chain.router(1), "*", chain.target()}));
    // A shorter time-out keeps the wait for the silent hop brief.
    form.Trace->SetTimeout(1000);
    const auto lines = trace("target.pvx.test");
    ASSERT_EQ(lines.size(), 5u);
    ExpectHop(lines[1], "1", chain.router(1), "r1.pvx.test");
    // The forged replies are not taken as hop 2, which shows as a time-out.
    EXPECT_EQ(lines[2], "Problem tracing host 'target.pvx.test': Request timed out");
    ExpectHop(lines[3], "2", chain.target(), "target.pvx.test");
    EXPECT_EQ(lines[4], "Host reached");
}

TEST_F(TraceIcmpTest, AHostMissingFromTheLastLinkEndsTheTraceWhereTheRouterSaysSo)
{
    netnstest::RouterChain chain(2);
    ASSERT_EQ(chain.failure(), "");
    NameRouters(chain);
    // The second router gives up its address lookup on the last link after one try.
    ASSERT_TRUE(chain.sysctl(2, "net.ipv4.neigh.chain3a.mcast_solicit", "1"));
    ASSERT_TRUE(chain.sysctl(2, "net.ipv4.neigh.chain3a.retrans_time_ms", "300"));
    const std::string missing = "10.23.3.99";
    // The missing address lies on the last link's subnet, where no host holds it. The system
    // traceroute shows router 2 marking it !H on hop 3.
    const std::vector<netnstest::TracerouteHop> hops = netnstest::traceroute(missing, 5, 3);
    ASSERT_EQ(hops.size(), 3u);
    EXPECT_EQ(hops[2].address + " " + hops[2].mark, chain.router(2) + " !H");

    const auto lines = trace(missing);
    ASSERT_EQ(lines.size(), 5u) << lines.back();
    ExpectHop(lines[1], "1", chain.router(1), "r1.pvx.test");
    ExpectHop(lines[2], "2", chain.router(2), "r2.pvx.test");
    // Hop 3 is router 2 again, this time reporting the host unreachable, and that report ends the
    // trace.
    ExpectHop(lines[3], "3", chain.router(2), "r2.pvx.test");
    EXPECT_EQ(lines[4], "Destination host unreachable");
}

TEST_F(TraceIcmpTest, CancelAndClosingTheWindowEndTheTraceWithNoFurtherEcho)
{
    netnstest::RouterChain chain(2);
    ASSERT_EQ(chain.failure(), "");
    NameRouters(chain);
    ASSERT_TRUE(chain.silenceTimeExceeded(2, true));
    ASSERT_TRUE(chain.countEchoRequests(1));
    testsupport::ScriptedMessages messages;
    form.Trace->SetTimeout(2000);
    // Both ways of stopping, a Cancel click and closing the window, run in turn on the same form,
    // which is shown again before each round.
    for (const auto& stop :
         std::vector<std::function<void()>>{[&] { form.CancelButton->click(); }, [&] { form.close(); }}) {
        ASSERT_TRUE(testsupport::showAndWait(form));
        const int before = chain.echoRequestsCounted(1);
        form.HostEdit->setText("target.pvx.test");
        form.TraceButton->click();
        // The second echo, to the silent router, is out.
        ASSERT_TRUE(testsupport::waitUntil([&] { return chain.echoRequestsCounted(1) == before + 2; }, 10000));
        stop();
        EXPECT_FALSE(form.Running());
        EXPECT_EQ(tracetest::resultLines(form).back(), "Trace cancelled");
        // The 3000 ms watch outlasts the 2000 ms time-out, so a retry after the time-out would
        // have been counted.
        EXPECT_FALSE(testsupport::waitUntil([&] { return chain.echoRequestsCounted(1) > before + 2; }, 3000))
            << "an echo after the trace ended";
        EXPECT_EQ(tracetest::resultLines(form).back(), "Trace cancelled");
    }
    EXPECT_EQ(messages.texts(), std::vector<std::string>{});
}

TEST_F(TraceIcmpTest, ThroughTwoRoutersEachPlacedByTheLocationService)
{
    netnstest::RouterChain chain(2);
    ASSERT_EQ(chain.failure(), "");
    NameRouters(chain);
    testsupport::ScriptedMessages messages;
    QTemporaryDir dir;
    const std::string log = dir.path().toStdString() + "/requests";
    const auto service = sockettest::Peer::python(tracetest::LocationServiceScript("places", log));
    // A separate form, given a TPing and the local service's address, so its hops are placed by
    // that service.
    TtracertForm located(std::make_unique<TPing>(),
                         "http://127.0.0.1:" + std::to_string(service->port) + "/cgi-bin/quarn/ip2ll/");
    const auto lines = trace(located, "target.pvx.test");
    ASSERT_EQ(lines.size(), 5u);
    ExpectHop(lines[1], "1", chain.router(1), "r1.pvx.test", "lat,lon=40.11 -88.24 city,country=Urbana,US");
    ExpectHop(lines[2], "2", chain.router(2), "r2.pvx.test");
    // Only the end of the target's line is checked, since the service places it in Paris.
    EXPECT_TRUE(lines[3].ends_with("lat,lon=48.85 2.35 city,country=Paris,FR")) << lines[3];
    EXPECT_EQ(lines[4], "Host reached");
    // The log shows router 2 was looked up by name, although its place stays the default.
    EXPECT_NE(testsupport::readFile(log).find("name=r2.pvx.test"), std::string::npos);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{});
}

} // namespace
