/*
 * Runs the ICMP echo calls over real sockets inside a network namespace, which is entered once
 * when the program starts. Each test runs for both socket kinds. SetUp writes ping_group_range so
 * the first echo opens either a datagram ICMP socket or falls back to a raw one, and openSockets
 * counts those in /proc to prove which kind was used. A RouterChain of three routers, built on
 * first use and shared by every test, puts a target four hops away. It offers ways to silence
 * routers, set sysctls, run commands on a node and change a link's MTU, and each test undoes its
 * change right after the echo it affects. echo() sends one blocking echo and times it, subtracting
 * the time spent waiting for a processor, then copies the reply record out of the buffer.
 */
#include "platform/icmp/IcmpEcho.h"
#include "support/FileContents.h"
#include "support/NetnsFixture.h"
#include "support/RouterChain.h"
#include "support/RunQueueWait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Evaluated during static initialisation, before any test. SetUp then asserts that it succeeded.
const bool insideNamespace = netnstest::enterNetworkNamespace();

enum class Kind { Datagram, Raw };

// Root's group is inside "0 0", so its first echo opens a datagram socket; with the default
// empty range it falls back to a raw socket. A user namespace takes only "0 0".
bool allowDatagramSockets(bool allow)
{
    const char* const range = "/proc/sys/net/ipv4/ping_group_range";
    testsupport::writeFile(range, allow ? "0 0\n" : "1 0\n");
    // The kernel reports the range tab-separated. Comparing the read-back proves the write took
    // effect; "1 0" has its low end above its high end, so no group may open a datagram socket.
    return testsupport::readFile(range) == (allow ? "0\t0\n" : "1\t0\n");
}

// Open ICMP sockets of the namespace: datagram ones in /proc/net/icmp, raw ones in
// /proc/net/raw with protocol 1 where the port would be.
int openSockets(Kind kind)
{
    // Counts the table's lines after its header line, read on the next lines. For raw sockets only
    // protocol 1 lines are counted.
    std::istringstream table(testsupport::readFile(kind == Kind::Datagram ? "/proc/net/icmp" : "/proc/net/raw"));
    int count = 0;
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line))
        count += kind == Kind::Datagram || line.find(":0001 ") != std::string::npos;
    return count;
}

netnstest::RouterChain& chain()
{
    // Built on first call and kept for the whole run, so the datagram and raw runs share one
    // chain.
    static netnstest::RouterChain routers(3);
    return routers;
}

struct Echo {
    std::uint32_t result = 0;
    std::uint32_t status = 0;
    IcmpEchoReply record;
    std::string data;
    long long elapsedMs = 0;
    // Of elapsedMs, the time a loaded machine kept this thread waiting for a processor.
    long long waitedForCpuMs = 0;
    // Address is in network byte order, and inet_ntoa turns it into dotted form.
    std::string from() const { return inet_ntoa(in_addr{record.Address}); }
};

// A timed-out echo ends no sooner than asked, and later only by what the machine kept it waiting.
void expectTimedOutAfter(const Echo& echo, long long timeoutMs)
{
    EXPECT_GE(echo.elapsedMs, timeoutMs);
    // For example, a 300 ms timeout with 420 ms elapsed, 100 of them spent waiting for a
    // processor, gives 320, which is within the allowed 350.
    EXPECT_LE(echo.elapsedMs - echo.waitedForCpuMs, timeoutMs + 50)
        << echo.elapsedMs << " ms in all, " << echo.waitedForCpuMs << " ms of them waiting for a processor";
}

class IcmpEchoTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(insideNamespace);
        // Fails the test when the range cannot be written as wanted.
        ASSERT_TRUE(allowDatagramSockets(GetParam() == Kind::Datagram)) << "the ping group range cannot be set so here";
        handle = IcmpCreateFile();
        ASSERT_NE(handle, INVALID_ICMP_HANDLE);
    }
    void TearDown() override { IcmpCloseHandle(handle); }

    // Reports the chain's setup failure, if any, as a test failure.
    void needChain()
    {
        if (!chain().failure().empty())
            GTEST_FAIL() << chain().failure();
    }

    Echo echo(const std::string& to, const std::string& data, std::uint8_t ttl = 64, std::uint8_t flags = 0,
              std::uint32_t timeoutMs = 2000)
    {
        // Exactly one record plus room for the echoed data.
        std::vector<unsigned char> buffer(sizeof(IcmpEchoReply) + data.size());
        IpOptionInformation options;
        options.Ttl = ttl;
        options.Flags = flags;
        Echo echo;
        // Run-queue wait is sampled before and after the call; the difference, converted from
        // nanoseconds to milliseconds, is the part of elapsedMs spent waiting for a processor.
        const long long waitedBefore = testsupport::runQueueWaitNs();
        const auto start = std::chrono::steady_clock::now();
        echo.result = IcmpSendEcho(handle, inet_addr(to.c_str()), data.data(), static_cast<std::uint16_t>(data.size()),
                                   &options, buffer.data(), static_cast<std::uint32_t>(buffer.size()), timeoutMs);
        echo.elapsedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        echo.waitedForCpuMs = (testsupport::runQueueWaitNs() - waitedBefore) / 1000000;
        echo.status = IcmpGetLastError();
        std::memcpy(&echo.record, buffer.data(), sizeof echo.record);
        // The status returned through IcmpGetLastError and the one written into the record must
        // agree.
        EXPECT_EQ(echo.record.Status, echo.status);
        if (echo.record.DataSize > 0) {
            // The reply's data pointer must point into the caller's buffer, right after the
            // record.
            EXPECT_EQ(echo.record.Data, buffer.data() + sizeof(IcmpEchoReply));
            echo.data.assign(static_cast<const char*>(echo.record.Data), echo.record.DataSize);
        }
        return echo;
    }

    IcmpHandle handle = INVALID_ICMP_HANDLE;
};

} // namespace

TEST_P(IcmpEchoTest, LoopbackEchoesComeBackWithTheirDataOnTheSocketKindAllowed)
{
    // Sockets are opened only by the first echo.
    EXPECT_EQ(openSockets(GetParam()), 0) << "no socket before the first echo";
    const std::string data = "Pelvaxon layer test: 0123456789 abcdefghij";
    for (int round = 0; round < 3; ++round) {
        const Echo reply = echo("127.0.0.1", data);
        EXPECT_EQ(reply.result, 1u);
        EXPECT_EQ(reply.status, IP_SUCCESS);
        EXPECT_EQ(reply.from(), "127.0.0.1");
        EXPECT_EQ(reply.data, data);
        EXPECT_EQ(reply.record.Options.Ttl, 64);
        EXPECT_LT(reply.record.RoundTripTime, 1000u);
    }
    // Three echoes share one socket of the allowed kind, and none of the other kind is open.
    EXPECT_EQ(openSockets(GetParam()), 1);
    EXPECT_EQ(openSockets(GetParam() == Kind::Raw ? Kind::Datagram : Kind::Raw), 0);

    const Echo empty = echo("127.0.0.1", "");
    EXPECT_EQ(empty.result, 1u);
    // An empty payload still succeeds, with DataSize 0.
    EXPECT_EQ(empty.record.DataSize, 0);

    // A TTL of 0 is refused before sending: result 0 and IP_BAD_OPTION.
    const Echo noTtl = echo("127.0.0.1", data, 0);
    EXPECT_EQ(noTtl.result, 0u);
    EXPECT_EQ(noTtl.status, IP_BAD_OPTION);
}

TEST_P(IcmpEchoTest, EachRouterAnswersItsTtlWithItsAddressAndTheTargetTheNext)
{
    needChain();
    // With TTL n the request expires at router n, which answers with time exceeded from its own
    // address.
    for (int ttl = 1; ttl <= 3; ++ttl) {
        const Echo expired = echo(chain().target(), "trace", static_cast<std::uint8_t>(ttl));
        EXPECT_EQ(expired.result, 1u) << "a router's error is an answer";
        EXPECT_EQ(expired.status, IP_TTL_EXPIRED_TRANSIT) << ttl;
        EXPECT_EQ(expired.from(), chain().router(ttl));
        EXPECT_EQ(expired.record.DataSize, 0);
    }
    const Echo reached = echo(chain().target(), "trace", 4);
    EXPECT_EQ(reached.result, 1u);
    EXPECT_EQ(reached.status, IP_SUCCESS);
    EXPECT_EQ(reached.from(), chain().target());
    EXPECT_EQ(reached.data, "trace");
    // The reply left the target with TTL 64 and three routers took one each, leaving 61.
    EXPECT_EQ(reached.record.Options.Ttl, 61) << "three routers took one each";
}

TEST_P(IcmpEchoTest, SilentRoutersAndIgnoringTargetsTimeOutOnTime)
{
    needChain();
    // Router 2's time-exceeded messages are dropped, so a TTL-2 echo gets no answer at all.
    ASSERT_TRUE(chain().silenceTimeExceeded(2, true)) << "nftables cannot filter in a namespace here";
    const Echo silent = echo(chain().target(), "trace", 2, 0, 300);
    chain().silenceTimeExceeded(2, false);
    EXPECT_EQ(silent.result, 0u);
    EXPECT_EQ(silent.status, IP_REQ_TIMED_OUT);
    expectTimedOutAfter(silent, 300);
    EXPECT_EQ(echo(chain().target(), "trace", 2).status, IP_TTL_EXPIRED_TRANSIT) << "heard again";

    // Node 0 is this host and nodes 1 to routers() are the routers, so routers() + 1 is the
    // target.
    const int target = chain().routers() + 1;
    ASSERT_TRUE(chain().sysctl(target, "net.ipv4.icmp_echo_ignore_all", "1"));
    const Echo ignored = echo(chain().target(), "trace", 64, 0, 300);
    chain().sysctl(target, "net.ipv4.icmp_echo_ignore_all", "0");
    EXPECT_EQ(ignored.result, 0u);
    EXPECT_EQ(ignored.status, IP_REQ_TIMED_OUT);
    expectTimedOutAfter(ignored, 300);
}

TEST_P(IcmpEchoTest, RepliesForgedFromAnotherAddressAreNoAnswer)
{
    needChain();
    netnstest::ForgedEchoReplies forger(chain(), 1, "203.0.113.66");
    ASSERT_TRUE(forger.running());
    ASSERT_TRUE(chain().silenceTimeExceeded(2, true));
    // The forger's replies, from another address, must not be taken while the real answer is
    // silenced, so the echo times out.
    const Echo silent = echo(chain().target(), "trace", 2, 0, 300);
    chain().silenceTimeExceeded(2, false);
    EXPECT_EQ(silent.result, 0u) << "taken from " << silent.from();
    EXPECT_EQ(silent.status, IP_REQ_TIMED_OUT);
    // Whichever comes first, the target's own reply is the answer.
    for (int round = 0; round < 3; ++round) {
        const Echo reached = echo(chain().target(), "trace");
        EXPECT_EQ(reached.status, IP_SUCCESS);
        EXPECT_EQ(reached.from(), chain().target());
    }
}

TEST_P(IcmpEchoTest, AnEchoAwaitedWithoutBlockingEndsAsABlockingOne)
{
    needChain();
    // Room for the record and the 5 bytes of "trace".
    std::vector<unsigned char> buffer(sizeof(IcmpEchoReply) + 5);
    IpOptionInformation options;
    auto start = [&](std::uint8_t ttl, std::uint32_t timeoutMs) {
        options.Ttl = ttl;
        return IcmpStartEcho(handle, inet_addr(chain().target().c_str()), "trace", 5, &options, timeoutMs);
    };
    auto take = [&] { return IcmpTakeEchoReply(handle, buffer.data(), static_cast<std::uint32_t>(buffer.size())); };
    // Answered: the descriptor wakes the waiter, router errors included (a datagram socket's error queue).
    for (const std::uint8_t ttl : {2, 4}) {
        // Start, then take: take returns 0 with IP_PENDING until an answer has arrived. The loop
        // polls the handle's descriptor between tries.
        ASSERT_EQ(start(ttl, 2000), IP_PENDING);
        pollfd ready{IcmpEchoDescriptor(handle), POLLIN, 0};
        std::uint32_t result = 0;
        while ((result = take()) == 0 && IcmpGetLastError() == IP_PENDING)
            ASSERT_EQ(::poll(&ready, 1, 2000), 1);
        IcmpEchoReply record;
        std::memcpy(&record, buffer.data(), sizeof record);
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(record.Status, ttl == 2 ? IP_TTL_EXPIRED_TRANSIT : IP_SUCCESS);
        EXPECT_EQ(inet_ntoa(in_addr{record.Address}), ttl == 2 ? chain().router(2) : chain().target());
    }
    // With no echo started, take fails with IP_GENERAL_FAILURE.
    EXPECT_EQ(take(), 0u);
    EXPECT_EQ(IcmpGetLastError(), IP_GENERAL_FAILURE) << "none awaited";

    // Given up for another: the first one's answer is never the second one's.
    ASSERT_TRUE(chain().silenceTimeExceeded(2, true));
    // Router 1 will answer the first echo. The second replaces it before that answer is taken, and
    // its own answer is silenced, so only a timeout after about 300 ms may end it; 290 leaves 10
    // ms of slack.
    ASSERT_EQ(start(1, 2000), IP_PENDING);
    ASSERT_EQ(start(2, 300), IP_PENDING);
    const auto begun = std::chrono::steady_clock::now();
    pollfd ready{IcmpEchoDescriptor(handle), POLLIN, 0};
    while (take() == 0 && IcmpGetLastError() == IP_PENDING)
        ::poll(&ready, 1, 10);
    chain().silenceTimeExceeded(2, false);
    EXPECT_EQ(IcmpGetLastError(), IP_REQ_TIMED_OUT);
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(290));
}

TEST_P(IcmpEchoTest, UnreachableDestinationsAnswerFromTheRouterOrFailHere)
{
    needChain();
    // The target made a router, not one of the chain's: a router's unreachable answers share
    // one budget per second with the time-exceeded messages it sent earlier.
    const int target = chain().routers() + 1;
    ASSERT_TRUE(chain().exec(target, {"ip", "route", "replace", "unreachable", "10.99.0.0/24"}));
    ASSERT_TRUE(chain().exec(0, {"ip", "route", "replace", "10.99.0.0/24", "via", chain().router(1)}));
    ASSERT_TRUE(chain().sysctl(target, "net.ipv4.ip_forward", "1"));
    const Echo fromFar = echo("10.99.0.1", "x");
    chain().sysctl(target, "net.ipv4.ip_forward", "0");
    EXPECT_EQ(fromFar.result, 1u);
    EXPECT_EQ(fromFar.status, IP_DEST_HOST_UNREACHABLE);
    EXPECT_EQ(fromFar.from(), chain().target());

    ASSERT_TRUE(chain().exec(0, {"ip", "route", "replace", "unreachable", "10.98.0.0/24"}));
    // Here the unreachable route is on this host itself, so the echo fails locally with no reply.
    const Echo local = echo("10.98.0.1", "x");
    EXPECT_EQ(local.result, 0u) << "no ICMP message answered";
    EXPECT_EQ(local.status, IP_DEST_HOST_UNREACHABLE);

    // No route at all gives net unreachable, also with no reply.
    const Echo noRoute = echo("10.97.0.1", "x");
    EXPECT_EQ(noRoute.result, 0u);
    EXPECT_EQ(noRoute.status, IP_DEST_NET_UNREACHABLE);

    // A filter's refusal is told apart (traceroute's !X).
    ASSERT_TRUE(chain().exec(2, {"nft", "add", "table", "ip", "refuse"}));
    ASSERT_TRUE(chain().exec(
        2, {"nft", "add", "chain", "ip", "refuse", "passing", "{ type filter hook forward priority 0 ; }"}));
    ASSERT_TRUE(chain().exec(2, {"nft", "add", "rule", "ip", "refuse", "passing", "icmp", "type", "echo-request",
                                 "reject", "with", "icmp", "type", "admin-prohibited"}));
    const Echo refused = echo(chain().target(), "x");
    chain().exec(2, {"nft", "delete", "table", "ip", "refuse"});
    EXPECT_EQ(refused.result, 1u);
    EXPECT_EQ(refused.status, IP_DEST_PROHIBITED);
    EXPECT_EQ(refused.from(), chain().router(2));
}

TEST_P(IcmpEchoTest, DontFragmentAboveALinkMtuIsPacketTooBig)
{
    needChain();
    // Forget what an earlier run learnt of the path's MTU.
    chain().exec(0, {"ip", "route", "flush", "cache"});
    // Router 2's link is set to an MTU of 1000, below the 1200-byte payload.
    ASSERT_TRUE(chain().setLinkMtu(2, 1000));
    const std::string big(1200, 'm');
    const Echo fromRouter = echo(chain().target(), big, 64, IP_FLAG_DF);
    const Echo fragmented = echo(chain().target(), big, 64, 0);
    // 2000 bytes with DF exceed this host's own link MTU, so the send fails here.
    const Echo local = echo(chain().target(), std::string(2000, 'm'), 64, IP_FLAG_DF);
    chain().setLinkMtu(2, 1500);
    chain().exec(0, {"ip", "route", "flush", "cache"});

    EXPECT_EQ(fromRouter.result, 1u);
    EXPECT_EQ(fromRouter.status, IP_PACKET_TOO_BIG);
    EXPECT_EQ(fromRouter.from(), chain().router(1));
    EXPECT_EQ(fragmented.status, IP_SUCCESS) << "without DF the router fragments";
    EXPECT_EQ(fragmented.data, big);
    EXPECT_EQ(local.result, 0u) << "above this host's own link MTU nothing is sent";
    EXPECT_EQ(local.status, IP_PACKET_TOO_BIG);
}

// Names each instance Datagram or Raw after its socket kind.
INSTANTIATE_TEST_SUITE_P(SocketKinds, IcmpEchoTest, ::testing::Values(Kind::Datagram, Kind::Raw),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return info.param == Kind::Datagram ? "Datagram" : "Raw";
                         });
