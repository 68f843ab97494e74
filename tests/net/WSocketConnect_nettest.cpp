/*
 * Exercises TWSocket as a TCP client against small peer processes: socat echoing through cat,
 * sinks that report byte count, MD5 and end of stream, and peers that send a pattern and then
 * close or reset. Each test connects, drives the event loop with pumpUntil or pumpFor, and then
 * checks what EventLog recorded along with the socket's counters and state. Events are asserted as
 * strings of the form Name(error), so Connected(0) is a success and Closed(10061) is a refused
 * connect. Everything runs inside the network namespace entered before the first test.
 */
#include "net/WSocketTestSupport.h"

using namespace wsockettest;

namespace {

// Evaluated during static initialization, so the namespace is entered before any test in this file
// runs.
const bool insideNamespace = netnstest::enterNetworkNamespace();

// Builds the bytes that a sendingPeer's stream is compared with. Byte i is i % 251, so values run
// from 0 to 250 and then repeat; for example byte 251 is 0 and byte 300 is 49.
std::string expectedPattern(int bytes)
{
    std::string pattern(static_cast<std::size_t>(bytes), '\0');
    for (int i = 0; i < bytes; ++i)
        pattern[static_cast<std::size_t>(i)] = static_cast<char>(i % 251);
    return pattern;
}

// Connects once the peer listens (a peer that cannot tell when it is ready).
bool connectWhenListening(TWSocket& socket, EventLog& log, const std::string& port)
{
    // Up to 50 tries. Each try clears the log so that the outcome seen belongs to this attempt,
    // then waits for either success or a refusal.
    for (int attempt = 0; attempt < 50; ++attempt) {
        log.events.clear();
        connectTo(socket, port);
        // If neither event arrives within pumpUntil's wait, the retries stop with a failure.
        if (!pumpUntil([&] { return log.has("Connected(0)") || log.has("Closed(10061)"); }))
            return false;
        if (log.has("Connected(0)"))
            return true;
        // A refusal means socat is not listening yet, so the next try comes after a 100 ms pause,
        // about five seconds of pauses over all tries.
        pumpFor(100);
    }
    return false;
}

} // namespace

TEST(WSocketConnect, EchoThroughSocatIsByteExactWithSendsThatBlock)
{
    const std::string port = freePort();
    // With small buffers at both ends the system cannot hold 8 MiB, as nothing reads the
    // echo while the pieces are sent.
    const std::string buffers =
        ",rcvbuf=" + std::to_string(smallSystemBuffer) + ",sndbuf=" + std::to_string(smallSystemBuffer);
    Peer socat("socat",
               {QString::fromStdString("TCP-LISTEN:" + port + ",bind=127.0.0.1,reuseaddr" + buffers), "EXEC:cat"});
    TWSocket socket;
    EventLog log(socket);
    // socat gives no sign of readiness, so the connect is retried until it is accepted.
    ASSERT_TRUE(connectWhenListening(socket, log, port));
    // Capping this side as well keeps the kernel from absorbing the whole send, so the socket's
    // own queue has to take part.
    capSystemBuffers(socket);

    const std::string data = randomBytes(8 << 20, 11);
    sendInPieces(socket, data, 5);
    // Right after the sends, some data still sits in the socket's queue, which shows the sends
    // outran the system buffers.
    EXPECT_GT(socket.BufferedByteCount(), 0);
    ASSERT_TRUE(pumpUntil([&] { return log.data.size() >= data.size(); }, 60000)) << log.data.size();
    EXPECT_EQ(log.data.size(), data.size());
    EXPECT_TRUE(log.data == data);
    // ReadCount totals every byte received, here the whole 8 MiB echo.
    EXPECT_EQ(socket.ReadCount(), static_cast<std::int64_t>(data.size()));
}

TEST(WSocketConnect, DataSentComesFromTheLoopOnceTheQueueHasDrained)
{
    auto sink = sinkPeer();
    TWSocket socket;
    EventLog log(socket);
    connectAndWait(socket, log, sink->port);
    pumpFor(100); // the notice that the new connection can send
    log.events.clear();

    // Records the queue size seen at each OnDataSent; the {0, 0} expected below shows it fires
    // only once the queue is empty.
    std::vector<std::int64_t> queuedAtDataSent;
    std::int64_t handed = 0;
    // OnSendData reports each amount handed to the system, and the sum must equal everything sent.
    socket.OnSendData = [&](TCustomWSocket*, std::int32_t bytes) { handed += bytes; };
    socket.OnDataSent = [&](TCustomWSocket* sender, std::uint16_t) {
        queuedAtDataSent.push_back(sender->BufferedByteCount());
    };
    EXPECT_EQ(socket.SendStr("abc"), 3);
    EXPECT_TRUE(queuedAtDataSent.empty()) << "never inside Send";
    ASSERT_TRUE(pumpUntil([&] { return !queuedAtDataSent.empty(); }));

    const std::string big = randomBytes(16 << 20, 3);
    // A 16 MiB Send returns the full length at once: whatever the system cannot take yet is
    // queued, not refused.
    EXPECT_EQ(socket.Send(big.data(), static_cast<std::int32_t>(big.size())), static_cast<std::int32_t>(big.size()));
    // There is still only one notice, because none fires while Send runs, even when data stays
    // queued.
    EXPECT_EQ(queuedAtDataSent.size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return queuedAtDataSent.size() == 2; }, 60000));
    pumpFor(200);
    EXPECT_EQ(queuedAtDataSent, (std::vector<std::int64_t>{0, 0})) << "once per drained queue";
    EXPECT_EQ(handed, static_cast<std::int64_t>(big.size() + 3));

    // Sends that each go out at once before the loop runs drain as one queue: one notice waits
    // in the event queue, not one per send.
    const std::string pieces(1000, 'x');
    // 1000 one-byte sends. The check after the pause proves they produce exactly one further
    // notice.
    for (const char piece : pieces)
        socket.SendStr(std::string(1, piece));
    ASSERT_TRUE(pumpUntil([&] { return queuedAtDataSent.size() == 3; }));
    pumpFor(200);
    EXPECT_EQ(queuedAtDataSent.size(), 3u);

    socket.Close();
    // The sink reports 16777216 + 3 + 1000 = 16778219 bytes, and the MD5 covers them in send
    // order.
    EXPECT_EQ(sink->output(), "16778219 " + md5Hex("abc" + big + pieces) + " eof\n");
}

TEST(WSocketConnect, CloseIsGracefulAndAbortResets)
{
    for (const bool abort : {false, true}) {
        // The peer waits before reading, so the data is still in flight when we end.
        auto sink = sinkPeer("time.sleep(0.5)\n");
        TWSocket socket;
        EventLog log(socket);
        connectAndWait(socket, log, sink->port);
        const std::string data = randomBytes(1 << 20, 9);
        // Logs Sent(0) once, at the first notice that finds the queue empty while still connected.
        socket.OnDataSent = [&](TCustomWSocket* sender, std::uint16_t) {
            if (sender->BufferedByteCount() == 0 && sender->State() == wsConnected && !log.has("Sent"))
                log.add("Sent", 0);
        };
        socket.Send(data.data(), static_cast<std::int32_t>(data.size()));
        ASSERT_TRUE(log.waitFor("Sent(0)", 30000));
        if (abort)
            socket.Abort();
        else
            socket.Close();
        // Either way the state is wsClosed as soon as the call returns, and exactly one Closed(0)
        // is logged.
        EXPECT_EQ(socket.State(), wsClosed);
        EXPECT_EQ(log.count("Closed(0)"), 1);
        const std::string result = sink->output();
        // After Abort the sink's output mentions a reset; after Close the sink gets all 1048576
        // bytes and then end of stream.
        if (abort)
            EXPECT_NE(result.find("reset"), std::string::npos) << result;
        else
            EXPECT_EQ(result, "1048576 " + md5Hex(data) + " eof\n");
    }
}

TEST(WSocketConnect, APeerThatClosesHasEveryByteDeliveredFirstWithOrWithoutTheReceiveLoop)
{
    // Runs once with the default receive handling and once with wsoNoReceiveLoop; both must
    // deliver the whole stream before the close.
    for (const bool noLoop : {false, true}) {
        auto peer = sendingPeer(1 << 20, false);
        TWSocket socket;
        if (noLoop)
            socket.ComponentOptions = {wsoNoReceiveLoop};
        EventLog log(socket);
        std::size_t receivedAtClose = 0;
        // Notes how many bytes had arrived when the close was reported, and logs the close itself
        // so that count() still sees it.
        socket.OnSessionClosed = [&](TCustomWSocket*, std::uint16_t e) {
            receivedAtClose = log.data.size();
            log.add("Closed", e);
        };
        connectAndWait(socket, log, peer->port);
        ASSERT_TRUE(log.waitFor("Closed(0)", 20000));
        EXPECT_EQ(receivedAtClose, std::size_t{1} << 20);
        EXPECT_TRUE(log.data == expectedPattern(1 << 20));
        EXPECT_EQ(socket.State(), wsClosed);
        // A further pause must not bring a second close event.
        pumpFor(100);
        EXPECT_EQ(log.count("Closed(0)"), 1);
    }
}

TEST(WSocketConnect, APeerResetEndsTheSessionOnceWithItsError)
{
    auto peer = sendingPeer(1000, true);
    TWSocket socket;
    EventLog log(socket, false);
    connectAndWait(socket, log, peer->port);
    ASSERT_TRUE(pumpUntil([&] { return socket.State() == wsClosed; }));
    // Leaves time for a late duplicate to show: exactly one Closed(10054) is allowed, and no clean
    // Closed(0).
    pumpFor(200);
    EXPECT_EQ(log.count("Closed(10054)"), 1) << ::testing::PrintToString(log.events);
    EXPECT_EQ(log.count("Closed(0)"), 0);
}

TEST(WSocketConnect, WithoutADataHandlerIncomingBytesAreReadAndDropped)
{
    auto peer = sendingPeer(5000, false);
    TWSocket socket;
    EventLog log(socket, false);
    connectAndWait(socket, log, peer->port);
    // The peer sends 5000 bytes and closes. The session still ends cleanly, and ReadCount stays 0.
    ASSERT_TRUE(log.waitFor("Closed(0)"));
    EXPECT_EQ(socket.ReadCount(), 0);
}

TEST(WSocketConnect, ARefusedConnectReportsItsErrorToBothEventsAndForgetsTheAddress)
{
    TWSocket socket;
    EventLog log(socket, false);
    // freePort gives a port nobody listens on. Right after the call the socket is still
    // wsConnecting, because the result comes from the event loop.
    connectTo(socket, freePort());
    EXPECT_EQ(socket.State(), wsConnecting);
    ASSERT_TRUE(log.waitFor("Closed(10061)"));
    // A refusal is reported twice: OnSessionConnected carries the error first, then
    // OnSessionClosed carries the same code.
    EXPECT_EQ(log.events, (std::vector<std::string>{"Connected(10061)", "Closed(10061)"}));
    // The states pass through wsConnected even for a failed connect before ending at wsClosed.
    EXPECT_EQ(log.states, (std::vector<TSocketState>{wsOpened, wsConnecting, wsConnected, wsClosed}));
    EXPECT_EQ(socket.Proto(), "tcp");
    // After the failure the port is cleared, so a second Connect raises instead of retrying, while
    // Proto stays tcp.
    EXPECT_EQ(raised([&] { socket.Connect(); }), "Connect: No Port Specified");
}

TEST(WSocketConnect, FailuresGoToOnErrorWhenAssignedAndRaiseOtherwise)
{
    TWSocket socket;
    // With no OnError handler, the error surfaces as an exception in WSocketErrorText's format.
    EXPECT_EQ(raised([&] { socket.SendStr("x"); }), "Error 10057 in function Send\r\nSocket is not connected");
    int errors = 0;
    socket.OnError = [&](TCustomWSocket*) { ++errors; };
    // With a handler, the same failure returns -1, calls the handler once and leaves the code in
    // LastError.
    EXPECT_EQ(socket.SendStr("x"), -1);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(socket.LastError(), 10057);
    // An empty send returns 0 without an error: the count reaches 2 only after the bad address
    // below.
    EXPECT_EQ(socket.SendStr(""), 0);

    socket.SetAddr("256.1.1.1");
    socket.SetRemotePort("80");
    socket.Connect();
    EXPECT_EQ(errors, 2) << "an address that does not resolve";
    EXPECT_EQ(socket.State(), wsClosed);
}

TEST(WSocketConnect, RemoteSettingsChangeOnlyWhileClosed)
{
    auto sink = sinkPeer();
    TWSocket socket;
    EventLog log(socket, false);
    const std::string port = std::to_string(sink->port);
    // Blanks around the address are trimmed when it is set.
    socket.SetAddr("  127.0.0.1 ");
    EXPECT_EQ(socket.Addr(), "127.0.0.1");
    connectAndWait(socket, log, sink->port);
    // Setting Port and Addr to the values already in use passes while connected; each change in
    // the list below raises with its own message.
    socket.SetRemotePort(port);
    socket.SetAddr("127.0.0.1");
    for (const auto& change : std::vector<std::pair<std::string, std::function<void()>>>{
             {"Cannot change Port if not closed", [&] { socket.SetRemotePort("1"); }},
             {"Cannot change Addr if not closed", [&] { socket.SetAddr("127.0.0.2"); }},
             {"Cannot change Proto if not closed", [&] { socket.SetProto("udp"); }},
             {"Cannot change LocalPort if not closed", [&] { socket.SetLocalPort("1"); }},
             {"Cannot change LocalAddr if not closed", [&] { socket.SetLocalAddr("127.0.0.1"); }}})
        EXPECT_EQ(raised(change.second), change.first);
    EXPECT_EQ(socket.PeerAddr(), "127.0.0.1");
    EXPECT_EQ(socket.PeerPort(), port);
    EXPECT_EQ(socket.GetXAddr(), "127.0.0.1");
    socket.Close();
    // Once the socket is closed, the peer and local queries answer "error".
    EXPECT_EQ(socket.PeerAddr(), "error");
    EXPECT_EQ(socket.GetXPort(), "error");
}

TEST(WSocketConnect, TheQueueRefusesDataBeyondItsLimitWholeAndTellsTheOwner)
{
    // The peer accepts and never reads.
    auto peer = tcpPeer(R"(
time.sleep(30)
)");
    TWSocket socket;
    EventLog log(socket, false);
    connectAndWait(socket, log, peer->port);
    // Caps the socket's own queue at 1 MiB. OnError gets a handler so that a refusal returns -1
    // instead of raising.
    socket.SendBufferLimit = 1 << 20;
    socket.OnError = [](TCustomWSocket*) {};
    const std::string block(64 * 1024, 'b');
    std::int32_t result = 0;
    int sends = 0;
    // Sends 64 KiB blocks until one is refused, pumping 1 ms between sends so the system buffers
    // fill first; 10000 tries bound the loop.
    while (result >= 0 && sends < 10000) {
        result = socket.Send(block.data(), static_cast<std::int32_t>(block.size()));
        ++sends;
        if (result >= 0)
            pumpFor(1);
    }
    // The refused block is dropped whole. The queue stays at or below 1048576 but above 1048576 -
    // 65536 = 983040, so one more block would have passed the limit.
    EXPECT_EQ(result, -1) << "the limit is reached once the system buffers are full";
    EXPECT_EQ(socket.LastError(), 10055);
    EXPECT_LE(socket.BufferedByteCount(), 1 << 20);
    EXPECT_GT(socket.BufferedByteCount(), (1 << 20) - 65536);
    EXPECT_EQ(socket.State(), wsConnected) << "the connection goes on";
}

TEST(WSocketConnect, AnIPv6LiteralIsConnectedToWithoutALookup)
{
    // An echo server on ::1 that accepts three connections, prints each client's address and port,
    // sends back up to 100 bytes and closes.
    auto echo = Peer::python(R"(
import socket
server = socket.socket(socket.AF_INET6)
server.bind(("::1", 0))
server.listen(5)
print(server.getsockname()[1], flush=True)
server.settimeout(20)
for _ in range(3):
    client, address = server.accept()
    client.settimeout(20)
    print(address[0], address[1], flush=True)
    client.sendall(client.recv(100))
    client.close()
)");
    const std::string port = std::to_string(echo->port);
    struct Case {
        const char* addr;
        const char* localAddr;
        std::string localPort;
    };
    const Case cases[] = {{"::1", "", "0"}, {" [::1] ", "::1", "0"}, {"0:0::1", "0.0.0.0", freePort()}};
    std::string expected;
    for (const Case& c : cases) {
        TWSocket socket;
        EventLog log(socket);
        socket.SetAddr(c.addr);
        socket.SetRemotePort(port);
        socket.SetLocalAddr(c.localAddr);
        socket.SetLocalPort(c.localPort);
        socket.Connect();
        ASSERT_TRUE(log.waitFor("Connected(0)")) << c.addr;
        EXPECT_EQ(socket.PeerAddr(), "::1") << c.addr;
        EXPECT_EQ(socket.PeerPort(), port) << c.addr;
        EXPECT_EQ(socket.GetXAddr(), "::1") << c.addr;
        // The local port is checked only when one was chosen; with 0 the system picks it.
        if (c.localPort != "0") {
            EXPECT_EQ(socket.GetXPort(), c.localPort) << c.addr;
        }
        // The server's printed lines must match each socket's local port, in order.
        expected += "::1 " + socket.GetXPort() + "\n";
        socket.SendStr("over IPv6");
        // The echo closes after one reply, so the whole reply has arrived by Closed(0).
        ASSERT_TRUE(log.waitFor("Closed(0)")) << c.addr;
        EXPECT_EQ(log.data, "over IPv6") << c.addr;
    }
    EXPECT_EQ(echo->output(), expected);

    // An IPv6 connection cannot leave from an IPv4 address: refused with its reason.
    TWSocket socket;
    socket.SetAddr("::1");
    socket.SetRemotePort(port);
    // Binding an IPv4 local address for an IPv6 target makes Connect raise; Close after the
    // failure still leaves the socket wsClosed.
    socket.SetLocalAddr("127.0.0.1");
    EXPECT_EQ(raised([&] { socket.Connect(); }),
              "Cannot bind a connection to an IPv6 address to the local address '127.0.0.1'");
    socket.Close();
    EXPECT_EQ(socket.State(), wsClosed);
}
