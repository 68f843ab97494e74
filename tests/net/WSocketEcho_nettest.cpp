// A small echo server and its clients, both written with the socket alone.

#include "net/WSocketTestSupport.h"

#include <QElapsedTimer>

#include <algorithm>

using namespace wsockettest;

namespace {

// Evaluated during static initialization, so the namespace is entered before any test in this file
// runs.
const bool insideNamespace = netnstest::enterNetworkNamespace();

// Listens on loopback and echoes every connection it accepts. Each accepted socket lives in
// clients_ until its session closes.
class EchoServer {
public:
    EchoServer()
    {
        // The listener is bound before the constructor returns, so port can be used at once.
        port = listenOnLoopback(listener_);
        listener_.OnSessionAvailable = [this](TCustomWSocket* sender, std::uint16_t) {
            auto client = std::make_unique<TWSocket>();
            // Echoes what one Receive returns, at most 32768 bytes; a result of 0 or less sends
            // nothing.
            client->OnDataAvailable = [](TCustomWSocket* s, std::uint16_t) {
                char buffer[32768];
                const std::int32_t n = s->Receive(buffer, sizeof buffer);
                if (n > 0)
                    s->Send(buffer, n);
            };
            client->OnSessionClosed = [this](TCustomWSocket* s, std::uint16_t) { forget(s); };
            // Dup takes over the accepted connection once its handlers are already in place.
            client->Dup(sender->Accept());
            clients_.push_back(std::move(client));
        };
    }
    std::size_t clientCount() const { return clients_.size(); }

    std::string port;

private:
    // A client cannot be freed inside its own event: it is given up and frees itself later.
    void forget(TCustomWSocket* client)
    {
        const auto found = std::find_if(clients_.begin(), clients_.end(),
                                        [client](const std::unique_ptr<TWSocket>& c) { return c.get() == client; });
        // A socket already forgotten is not found, so a repeated close does nothing.
        if (found == clients_.end())
            return;
        // release() drops the unique_ptr's ownership first, so the erase below does not delete the
        // socket.
        found->release()->Release();
        clients_.erase(found);
    }

    TWSocket listener_;
    std::vector<std::unique_ptr<TWSocket>> clients_;
};

struct EchoClient {
    // sent is filled in the initializer list, before the handlers that read it are installed.
    EchoClient(const std::string& port, std::size_t size, quint32 seed) : sent(randomBytes(size, seed))
    {
        socket.OnSessionConnected = [this, seed](TCustomWSocket* s, std::uint16_t error) {
            EXPECT_EQ(error, 0);
            // Sending starts only from the connect event, once the session is up.
            sendInPieces(*s, sent, seed);
        };
        socket.OnDataAvailable = [this](TCustomWSocket* s, std::uint16_t) {
            char buffer[65536];
            const std::int32_t n = s->Receive(buffer, sizeof buffer);
            if (n > 0)
                received.append(buffer, static_cast<std::size_t>(n));
        };
        connectTo(socket, port);
    }
    // Done once as many bytes have come back as were sent; the test then checks that they match
    // exactly.
    bool done() const { return received.size() >= sent.size(); }

    TWSocket socket;
    const std::string sent;
    std::string received;
};

} // namespace

TEST(WSocketEcho, TwoClientsExchangeTenMegabytesEachByteExact)
{
    EchoServer server;
    constexpr std::size_t size = 10 * 1000 * 1000;
    EchoClient first(server.port, size, 1);
    EchoClient second(server.port, size, 2);
    // Allows 120 s for 2 × 10 MB each way; on timeout the amounts received are printed.
    ASSERT_TRUE(pumpUntil([&] { return first.done() && second.done(); }, 120000))
        << first.received.size() << " and " << second.received.size();
    EXPECT_EQ(server.clientCount(), 2u);
    for (const EchoClient* client : {&first, &second}) {
        EXPECT_EQ(client->received.size(), size);
        EXPECT_TRUE(client->received == client->sent);
        EXPECT_EQ(client->socket.ReadCount(), static_cast<std::int64_t>(size));
    }

    first.socket.Close();
    second.socket.Close();
    // Closing both clients lets the server forget both accepted sockets.
    ASSERT_TRUE(pumpUntil([&] { return server.clientCount() == 0; }));
}

TEST(WSocketEcho, AConnectionFloodedFasterThanItIsReadLeavesTheOthersTheirTurn)
{
    // The flooding peer sends for three seconds, then says how much it sent.
    auto flooder = tcpPeer(R"(
block, sent, end = b"f" * 65536, 0, time.time() + 3
while time.time() < end:
    client.sendall(block)
    sent += len(block)
client.close()
print(sent, flush=True)
)");
    auto echo = tcpPeer(R"(
while True:
    data = client.recv(100)
    if not data:
        break
    client.sendall(data)
)");
    TWSocket flooded;
    EventLog floodLog(flooded, false);
    std::int64_t floodBytes = 0;
    // A slow reader, as a window drawing every line is: the peer always keeps bytes waiting.
    flooded.OnDataAvailable = [&](TCustomWSocket* s, std::uint16_t) {
        // Takes at most 512 bytes per event, then spins for 20000 ns, so the flood always outpaces
        // it. A negative result adds nothing.
        char buffer[512];
        const std::int32_t n = s->Receive(buffer, sizeof buffer);
        floodBytes += std::max(n, 0);
        QElapsedTimer work;
        work.start();
        while (work.nsecsElapsed() < 20000) {
        }
    };
    TWSocket other;
    EventLog otherLog(other);
    connectTo(flooded, std::to_string(flooder->port));
    connectAndWait(other, otherLog, echo->port);
    ASSERT_TRUE(pumpUntil([&] { return floodBytes > 0; }));
    // The flood lasts 3 s; if it is still running here, the first handler returned without
    // draining it.
    ASSERT_FALSE(flooder->finished(0)) << "the first receive event lasted as long as the flood";

    for (int ping = 0; ping < 4; ++ping) {
        otherLog.data.clear();
        QElapsedTimer answer;
        answer.start();
        other.SendStr("ping");
        // Each ping must come back within 1000 ms while the flood goes on; the 300 ms gaps spread
        // the four pings across it.
        ASSERT_TRUE(pumpUntil([&] { return otherLog.data == "ping"; }, 1000)) << "ping " << ping;
        EXPECT_LT(answer.elapsed(), 1000);
        pumpFor(300);
    }
    // The pings were answered while the flood went on, and every flooded byte still arrives.
    EXPECT_FALSE(flooder->finished(0));
    ASSERT_TRUE(floodLog.waitFor("Closed(0)", 30000));
    // The peer prints its total. Equal counts show every flooded byte was received.
    EXPECT_EQ(flooder->output(), std::to_string(floodBytes) + "\n");
}
