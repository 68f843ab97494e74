/*
 * Tests name lookups, local address listing and service lookups inside a network namespace entered
 * during static initialisation, before any test runs. Asynchronous lookups post lookupMessage to a
 * window made by AllocateHWnd, carrying the task handle and an error code. The tests pump the
 * event loop until the replies arrive, then take each result once with takeLookupResult. Blocking
 * calls answer nothing on failure and report the cause through WSAGetLastError.
 */
#include "support/NetnsFixture.h"
#include "support/SocketTestSupport.h"

#include <QProcess>

#include <algorithm>

#include <arpa/inet.h>

using namespace platform;
using namespace sockettest;

namespace {

// Entered once at start-up; the first test asserts the result instead of stopping the program.
const bool insideNamespace = netnstest::enterNetworkNamespace();
// googletest takes ownership of the environment; the pointer is kept only so the call runs at
// start-up.
const auto* const started = ::testing::AddGlobalTestEnvironment(new Started);

// The message each asynchronous lookup posts to the window when it finishes.
constexpr UINT lookupMessage = WM_USER + 2;

// One reply: the task handle from wParam and the error taken from lParam.
struct LookupReply {
    HANDLE task;
    int error;
};

// A window collecting lookup replies.
class Replies {
public:
    // Only lookupMessage is recorded; every other message is ignored.
    Replies()
        : wnd_(AllocateHWnd([this](UINT msg, WPARAM w, LPARAM l) {
              if (msg == lookupMessage)
                  replies.push_back({static_cast<HANDLE>(w), WSAGETASYNCERROR(l)});
          }))
    {
    }
    ~Replies() { DeallocateHWnd(wnd_); }
    HWND wnd() const { return wnd_; }
    std::vector<LookupReply> replies;

private:
    HWND wnd_;
};

std::vector<std::string> dotted(const HostEntry& entry)
{
    std::vector<std::string> result;
    for (const std::uint32_t address : entry.addresses)
        result.push_back(sockettest::dotted(address));
    return result;
}

} // namespace

TEST(NameLookup, NamesAndAddressesResolveFromTheHostsFileInItsOrder)
{
    ASSERT_TRUE(insideNamespace);
    Replies window;
    const HANDLE byName = WSAAsyncGetHostByName(window.wnd(), lookupMessage, "peer.pelvaxon.test");
    // A dotted address given as a name must answer that address.
    const HANDLE dottedName = WSAAsyncGetHostByName(window.wnd(), lookupMessage, "10.0.0.1");
    const HANDLE byAddress = WSAAsyncGetHostByAddr(window.wnd(), lookupMessage, platform::inet_addr("127.0.0.1"));
    ASSERT_NE(byName, 0u);
    EXPECT_NE(byName, dottedName);
    // All three replies are awaited before any result is taken.
    ASSERT_TRUE(pumpUntil([&] { return window.replies.size() == 3; }));
    for (const LookupReply& reply : window.replies)
        EXPECT_EQ(reply.error, 0);

    const auto name = takeLookupResult(byName);
    ASSERT_TRUE(name);
    // Both addresses, in the order the namespace's hosts file lists them.
    EXPECT_EQ(dotted(*name), (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
    EXPECT_FALSE(takeLookupResult(byName)) << "a result is taken once";
    EXPECT_EQ(dotted(*takeLookupResult(dottedName)), std::vector<std::string>{"10.0.0.1"});
    EXPECT_EQ(takeLookupResult(byAddress)->name, "localhost");

    // The blocking call must agree with the asynchronous one on the first address.
    const auto blocking = gethostbyname("peer.pelvaxon.test");
    ASSERT_TRUE(blocking);
    EXPECT_EQ(dotted(*blocking).front(), "127.0.0.2");
}

TEST(NameLookup, UnknownNamesFailWithHostNotFoundAtOnce)
{
    Replies window;
    QElapsedTimer clock;
    clock.start();
    const HANDLE task = WSAAsyncGetHostByName(window.wnd(), lookupMessage, "nowhere.pelvaxon.invalid");
    ASSERT_TRUE(pumpUntil([&] { return !window.replies.empty(); }));
    // Under three seconds: the failure comes at once, not after a timeout.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(window.replies[0].task, task);
    EXPECT_EQ(window.replies[0].error, WSAHOST_NOT_FOUND);
    // A failed lookup leaves no result to take.
    EXPECT_FALSE(takeLookupResult(task));

    EXPECT_FALSE(gethostbyname("nowhere.pelvaxon.invalid"));
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
    EXPECT_FALSE(gethostbyaddr(platform::inet_addr("10.9.9.9")));
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

TEST(NameLookup, ACancelledLookupGivesNoResultAndUnknownHandlesAreRefused)
{
    Replies window;
    const HANDLE cancelled = WSAAsyncGetHostByName(window.wnd(), lookupMessage, "peer.pelvaxon.test");
    // Cancelling before the reply arrives succeeds.
    EXPECT_EQ(WSACancelAsyncRequest(cancelled), 0);
    const HANDLE kept = WSAAsyncGetHostByName(window.wnd(), lookupMessage, "localhost");
    // Only kept's reply is waited for.
    ASSERT_TRUE(pumpUntil([&] {
        return std::any_of(window.replies.begin(), window.replies.end(),
                           [&](const LookupReply& reply) { return reply.task == kept; });
    }));
    EXPECT_FALSE(takeLookupResult(cancelled));
    // Once cancelled, the handle is unknown: a second cancel fails with WSAEINVAL.
    EXPECT_EQ(WSACancelAsyncRequest(cancelled), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    // Cancelled after it finished but before its result was taken: still a success.
    EXPECT_EQ(WSACancelAsyncRequest(kept), 0);
    // Cancelling a finished lookup discards its result.
    EXPECT_FALSE(takeLookupResult(kept));
}

TEST(NameLookup, ResultsNobodyTakesDoNotPileUp)
{
    Replies window;
    std::vector<HANDLE> tasks;
    // Seventy lookups whose results are not taken until all have replied.
    for (int i = 0; i < 70; ++i)
        tasks.push_back(WSAAsyncGetHostByName(window.wnd(), lookupMessage, "localhost"));
    ASSERT_TRUE(pumpUntil([&] { return window.replies.size() == tasks.size(); }));
    const auto kept = std::count_if(tasks.begin(), tasks.end(), [](HANDLE task) { return takeLookupResult(task); });
    // Only 64 of the 70 results are still there to take.
    EXPECT_EQ(kept, 64);
}

TEST(LocalAddresses, InterfacesThatAreUpWithoutLoopbackOrLoopbackAlone)
{
    // Before any other interface is up, loopback is listed alone.
    EXPECT_EQ(localIPv4Addresses(), std::vector<std::string>{"127.0.0.1"});
    // A veth pair that stays inside the namespace gives the list something real.
    const int made = QProcess::execute("sh", {"-c", "ip link add pvx0 type veth peer name pvx1 && "
                                                    "ip addr add 10.77.0.5/24 dev pvx0 && "
                                                    "ip addr add 10.77.1.6/24 dev pvx1 && "
                                                    "ip link set pvx0 up && ip link set pvx1 up"});
    // The && chain makes a zero exit mean every ip command succeeded.
    ASSERT_EQ(made, 0) << "no veth interfaces here";
    // In the order ip lists them (interface order).
    QProcess ip;
    // -4 -o prints one line per IPv4 address: index, interface, family, then address/prefix.
    ip.start("ip", {"-4", "-o", "addr", "show", "up"});
    ASSERT_TRUE(ip.waitForFinished(5000));
    std::vector<std::string> listed;
    for (const QString& line : QString::fromUtf8(ip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.simplified().split(' ');
        // Loopback is left out once other interfaces are up; the prefix after '/' is dropped.
        if (fields.size() > 3 && fields[1] != "lo")
            listed.push_back(fields[3].section('/', 0, 0).toStdString());
    }
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(localIPv4Addresses(), listed);
    // Deleting one end of a veth pair removes both.
    QProcess::execute("ip", {"link", "del", "pvx0"});
}

TEST(ServiceNames, TheSystemFilesAnswerFirst)
{
    const auto ftp = getservbyname("ftp", "tcp");
    ASSERT_TRUE(ftp);
    // The port comes in network byte order.
    EXPECT_EQ(ntohs(ftp->port), 21);
    EXPECT_FALSE(getservbyname("no-such-service", "tcp"));
    // An unknown service reports WSANO_DATA.
    EXPECT_EQ(WSAGetLastError(), WSANO_DATA);
    EXPECT_EQ(getprotobyname("udp")->number, 17);
}
