// The HTTP client against scripted servers that control every byte of the reply.

#include "net/HttpTestSupport.h"
#include "platform/graphics/FileStream.h"
#include "support/FileContents.h"
#include "support/ProgramRun.h"
#include "support/TempTree.h"

using namespace httptest;

namespace {

const bool insideNamespace = netnstest::enterNetworkNamespace();

} // namespace

TEST(HttpCli, AnEmptyPostSaysSoAndSendsNoBody)
{
    auto server = scriptedHttpServer(R"(
c = accept()
head, body = read_request(c)
print(header_of(head, "content-length"), len(body), head.split("\r\n")[0], flush=True)
c.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")
c.close()
)");
    THttpCli client;
    Recorder run(client);
    platform::MemoryStream empty;
    client.SendStream = &empty;
    client.URL = url(server->port, "/form");
    ASSERT_TRUE(run.run(&THttpCli::PostASync));
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(run.text(), "ok");
    EXPECT_EQ(server->output(), "0 0 POST /form HTTP/1.0\n");
}

TEST(HttpCli, AnInterimReplyIsForgottenAndChunksDecodeAcrossEverySplit)
{
    for (const bool split : {false, true}) {
        auto server = scriptedHttpServer(R"(
c = accept()
read_request(c)
reply = b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"
if )" + std::string(split ? "True" : "False") + R"(:
    for i in range(len(reply)):
        c.sendall(reply[i:i + 1])
        time.sleep(0.002)
else:
    c.sendall(reply)
c.recv(1)
)");
        THttpCli client;
        client.SetRequestVer("1.1");
        Recorder run(client);
        client.URL = url(server->port);
        ASSERT_TRUE(run.run(&THttpCli::GetASync));
        EXPECT_EQ(client.StatusCode(), 200);
        EXPECT_EQ(client.ReplyHeaderLines(), (std::vector<std::string>{"HTTP/1.1 200 OK", "Transfer-Encoding: chunked"}));
        EXPECT_EQ(run.text(), "hello");
        EXPECT_EQ(client.RcvdCount(), 5);
        pumpFor(100);
        EXPECT_EQ(run.done, 1);
    }
}

TEST(HttpCli, RepliesWithoutABodyEndWithoutOne)
{
    auto server = scriptedHttpServer(R"(
for reply in [b"HTTP/1.0 204 No Content\r\n\r\n", b"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n"]:
    c = accept()
    read_request(c)
    c.sendall(reply)
    c.recv(1)
    c.close()
c = accept()
read_request(c)
c.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Ty")
c.close()
)");
    THttpCli client;
    Recorder run(client);
    client.URL = url(server->port);
    ASSERT_TRUE(run.run(&THttpCli::GetASync, 5000));
    EXPECT_EQ(client.StatusCode(), 204);
    EXPECT_EQ(run.docBegins, 0);
    ASSERT_TRUE(run.run(&THttpCli::HeadASync, 5000));
    EXPECT_EQ(client.ContentLength(), 100);
    EXPECT_EQ(run.docBegins, 0);
    run.events.clear();
    ASSERT_TRUE(run.run(&THttpCli::GetASync, 5000));
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(run.events, (std::vector<std::string>{"closed", "done"}));
    EXPECT_EQ(run.errors, (std::vector<std::uint16_t>{0, 0, 0}));
}

// Bodies far larger than one read: exactly the announced length is kept whatever follows it,
// and a chunked body whose chunk ends fall anywhere in the reads reaches a file whole. A body
// that ends before its end fails, whatever framed it: an announced length not reached, a chunk
// cut, the last chunk never sent. The chunks frame a body whatever case their coding is named
// in, and a length beside them counts for nothing.
TEST(HttpCli, BodiesKeepExactlyTheirLengthAndFailWhenCutShort)
{
    constexpr int length = 700001;
    std::string body(length, '\0');
    for (int i = 0; i < length; ++i)
        body[static_cast<std::size_t>(i)] = static_cast<char>(i * 7 % 251);
    auto server = scriptedHttpServer(R"(
body = bytes(i * 7 % 251 for i in range()" + std::to_string(length) + R"())
chunks = b"5\r\nhello\r\n6\r\n world\r\n"
cut = b"HTTP/1.0 200 OK\r\nContent-Length: 1048576\r\n\r\n" + body[:500000]
chunked = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
replies = [b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body + b"NOT PART OF IT" * 1000,
           b"HTTP/1.0 200 OK\r\nContent-Length: 1000000000000000\r\n\r\n0123456789",
           chunked + b"".join(
               b"%x\r\n" % len(part) + part + b"\r\n" for part in (body[:123457], body[123457:600000], body[600000:]))
           + b"0\r\n\r\n",
           cut, chunked + chunks + b"10\r\nonly half", chunked + chunks,
           b"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\nConnection: close\r\n\r\n" + chunks + b"0\r\n\r\n",
           b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nTransfer-Encoding: identity, CHUNKED\r\n\r\n" + chunks
           + b"0\r\n\r\n", cut]
for reply in replies:
    c = accept()
    read_request(c)
    for at in range(0, len(reply), 99991):
        c.sendall(reply[at:at + 99991])
    c.close()
)");
    THttpCli client;
    Recorder run(client);
    client.URL = url(server->port);
    ASSERT_TRUE(run.run(&THttpCli::GetASync));
    EXPECT_EQ(client.RcvdCount(), length);
    EXPECT_TRUE(run.text() == body);

    ASSERT_TRUE(run.run(&THttpCli::GetASync));
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(run.text(), "0123456789");
    EXPECT_EQ(client.ReasonPhrase(), "Connection closed after 10 of 1000000000000000 bytes of the document");

    testfs::TempTree tree;
    {
        platform::FileStream file(tree.Path("doc.bin"), platform::FileStream::Mode::Create);
        client.RcvdStream = &file;
        const int before = run.done;
        client.GetASync();
        ASSERT_TRUE(pumpUntil([&] { return run.done > before; }, 20000));
        client.RcvdStream = &run.body;
    }
    EXPECT_EQ(client.RcvdCount(), length);
    EXPECT_TRUE(testsupport::readFile(tree.Path("doc.bin")) == body);

    ASSERT_TRUE(run.run(&THttpCli::GetASync));
    EXPECT_EQ(client.RcvdCount(), 500000);
    EXPECT_EQ(client.ReasonPhrase(), "Connection closed after 500000 of 1048576 bytes of the document");
    for (const char* cutAt : {"in a chunk", "before the last chunk"}) {
        ASSERT_TRUE(run.run(&THttpCli::GetASync)) << cutAt;
        EXPECT_EQ(client.StatusCode(), 200) << cutAt;
        EXPECT_EQ(client.ReasonPhrase(), "Connection closed before the end of the chunked document") << cutAt;
    }
    for (const char* coding : {"Chunked", "chunked beside a length"}) {
        ASSERT_TRUE(run.run(&THttpCli::GetASync)) << coding;
        EXPECT_EQ(run.text(), "hello world") << coding;
        EXPECT_EQ(client.ContentLength(), -1) << coding;
    }
    const std::uint16_t cutShort = HttpIncompleteReply;
    EXPECT_EQ(run.errors, (std::vector<std::uint16_t>{0, cutShort, 0, cutShort, cutShort, cutShort, 0, 0}));

    // The harness says so too, and fails.
    std::string said;
    const int status = testsupport::runProgram(
        {"sh", "-c", "\"$0\" get \"$1\" 2>&1", PELVAXON_BINARY_DIR "/bench/http", url(server->port)}, &said);
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("Connection closed after 500000 of 1048576 bytes of the document"), std::string::npos) << said;
}

TEST(HttpCli, BasicAuthenticationIsAnsweredOnceAndNeverForAnotherHost)
{
    auto other = scriptedHttpServer(R"(
c = accept()
head, _ = read_request(c)
print("other", header_of(head, "authorization"), flush=True)
c.sendall(b"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n")
c.close()
)",
                                     "127.0.0.2");
    auto server = scriptedHttpServer(R"(
for i in range(2):
    c = accept()
    head, _ = read_request(c)
    print(header_of(head, "authorization"), flush=True)
    c.sendall(b"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest x\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 4\r\n\r\nnope")
    c.close()
c = accept()
read_request(c)
c.sendall(b"HTTP/1.0 302 Found\r\nLocation: http://peer.pelvaxon.test:)"
                                      + std::to_string(other->port) + R"(/\r\n\r\n")
c.close()
)");
    THttpCli client;
    Recorder run(client);
    client.URL = url(server->port, "/secret");
    client.Username = "user";
    client.Password = "pass";
    ASSERT_TRUE(run.run(&THttpCli::GetASync));
    EXPECT_EQ(client.StatusCode(), 401);
    EXPECT_EQ(run.text(), "nope") << "the refused attempt's body is not kept";

    ASSERT_TRUE(run.run(&THttpCli::GetASync));
    EXPECT_EQ(client.StatusCode(), 401);
    EXPECT_EQ(client.Location(), "http://peer.pelvaxon.test:" + std::to_string(other->port) + "/");
    EXPECT_EQ(client.Username, "");
    EXPECT_EQ(server->output(), "None\nBasic dXNlcjpwYXNz\n");
    EXPECT_EQ(other->output(), "other None\n");
    EXPECT_EQ(run.done, 2);
}

TEST(HttpCli, EndlessRepliesEndTheRequest)
{
    auto server = scriptedHttpServer(R"(
connections = 0
server.settimeout(2)
try:
    while True:
        c = accept()
        read_request(c)
        connections += 1
        c.sendall(b"HTTP/1.0 302 Found\r\nLocation: /again\r\n\r\n")
        c.close()
except socket.timeout:
    pass
print(connections, flush=True)
)");
    THttpCli client;
    Recorder run(client);
    client.URL = url(server->port, "/start");
    ASSERT_TRUE(run.run(&THttpCli::GetASync));
    EXPECT_EQ(client.StatusCode(), 302);
    EXPECT_EQ(client.Path(), "/again");
    EXPECT_EQ(run.errors.back(), HttpRequestRefused) << "a loop fails the request";
    EXPECT_EQ(client.ReasonPhrase(), "Maximum (20) relocations followed, the next to " + url(server->port, "/again"));

    auto endless = scriptedHttpServer(R"(
c = accept()
read_request(c)
try:
    c.sendall(b"HTTP/1.0 200 OK\r\n")
    while True:
        c.sendall(b"X-Filler: " + b"f" * 100 + b"\r\n")
except OSError:
    pass
)");
    client.URL = url(endless->port);
    ASSERT_TRUE(run.run(&THttpCli::GetASync));
    EXPECT_EQ(client.StatusCode(), 404);
    EXPECT_EQ(client.ReasonPhrase(),
              "Reply header from 127.0.0.1:" + std::to_string(endless->port) + " holds more than 1000 lines");
    EXPECT_LE(client.ReplyHeaderLines().size(), 1000u);
    EXPECT_EQ(run.done, 2);
    server->finished(30000);
    EXPECT_EQ(server->output(), "21\n") << "the first request and 20 relocations";
}

TEST(HttpCli, AbortBusyAndFailuresEndOnceWithTheirReasons)
{
    THttpCli client;
    Recorder run(client);
    client.Abort();
    EXPECT_EQ(run.done, 1) << "an idle abort completes inside the call";
    EXPECT_EQ(run.errors.back(), 0);

    auto silent = scriptedHttpServer(R"(
c = accept()
head, _ = read_request(c)
print(head.split("\r\n")[0], flush=True)
c.recv(1)
c = accept()
print(c.recv(100), flush=True)
)");
    client.URL = url(silent->port);
    client.GetASync();
    platform::MemoryStream form;
    client.SendStream = &form;
    try {
        client.PostASync();
        ADD_FAILURE() << "a busy client takes no second request";
    } catch (const EHttpException& error) {
        EXPECT_EQ(error.ErrorCode, 1);
    }
    ASSERT_TRUE(pumpUntil([&] { return client.State() == httpWaitingHeader; }));
    pumpFor(100);
    client.Abort();
    ASSERT_TRUE(pumpUntil([&] { return run.done == 2; }));
    EXPECT_EQ(client.StatusCode(), 404);
    EXPECT_EQ(client.ReasonPhrase(), "Connection aborted on request");
    EXPECT_EQ(run.errors.back(), 3);

    client.Agent = "agent\r\nX-Injected: yes";
    ASSERT_TRUE(run.run(&THttpCli::GetASync));
    EXPECT_EQ(client.StatusCode(), 404);
    EXPECT_NE(client.ReasonPhrase().find("line break"), std::string::npos) << client.ReasonPhrase();
    EXPECT_EQ(silent->output(), "GET / HTTP/1.0\nb''\n") << "nothing of the refused request was sent";

    client.URL = "http://no-such-host.invalid/";
    ASSERT_TRUE(run.run(&THttpCli::GetASync));
    EXPECT_EQ(client.StatusCode(), 404);
    EXPECT_EQ(client.ReasonPhrase(), "can't resolve hostname to IP address");
    pumpFor(100);
    EXPECT_EQ(run.done, 4);
}

// A server may close a kept connection just as the next request goes out over it: a GET or HEAD
// that saw nothing of a reply goes once more, on a new connection; what saw a byte of one, a
// POST, and a request on a new connection end with the close.
TEST(HttpCli, ARequestOnAKeptConnectionClosedBeforeItsReplyGoesOnceMoreOnANewOne)
{
    // "/drop/NAME" is closed after the request, "/reset/NAME" reset, each the first time only
    // ("/always/NAME" every time), "/cut" after one byte of the reply, "/last" right after its
    // reply; anything else is answered on a kept connection with its number. Each request line is printed after that
    // number; a line on standard input ends the server.
    auto server = scriptedHttpServer(R"(
import os, struct, sys
def end():
    sys.stdin.readline()
    os._exit(0)
threading.Thread(target=end, daemon=True).start()
seen = set()
def serve(c, connection):
    try:
        while True:
            request = read_request(c)
            if request is None:
                break
            line = request[0].split("\r\n")[0]
            print(connection, line, flush=True)
            path = line.split(" ")[1]
            mode = path.split("/")[1]
            once = mode in ("drop", "reset") and path not in seen
            seen.add(path)
            if mode == "reset" and once:
                c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            if once or mode == "always":
                break
            if mode == "cut":
                c.sendall(b"H")
                break
            c.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n%d" % (len(str(connection)), connection))
            if mode == "last":
                break
    except OSError:
        pass
    c.close()
serve_each(serve)
)");
    THttpCli client;
    client.SetRequestVer("1.1");
    Recorder run(client);
    const std::string peer = "127.0.0.1:" + std::to_string(server->port);
    std::vector<std::string> expected;
    int connection = 0;
    // A request on the connection kept from the one before; whether it ends well, and the
    // requests the server saw for it.
    const auto request = [&](void (THttpCli::*start)(), const std::string& path, bool ends,
                             const std::vector<int>& connections) {
        client.URL = url(server->port, path);
        EXPECT_TRUE(run.run(start, 5000)) << path;
        EXPECT_EQ(run.errors.back(), ends ? 0 : HttpIncompleteReply) << path;
        const std::string method = start == &THttpCli::HeadASync  ? "HEAD "
                                   : start == &THttpCli::GetASync ? "GET "
                                                                  : "POST ";
        for (const int number : connections)
            expected.push_back(std::to_string(number) + " " + method + path + " HTTP/1.1");
        connection = connections.back();
    };
    const auto keep = [&] {
        request(&THttpCli::GetASync, "/", true, {connection + 1});
        EXPECT_EQ(run.text(), std::to_string(connection));
    };

    // Whether the close or the next request comes first, that request is answered once.
    keep();
    request(&THttpCli::GetASync, "/last", true, {connection});
    keep();
    request(&THttpCli::GetASync, "/drop/get", true, {connection, connection + 1});
    EXPECT_EQ(run.text(), std::to_string(connection)) << "the answer came on the new connection";
    request(&THttpCli::HeadASync, "/reset/head", true, {connection, connection + 1});
    EXPECT_EQ(client.StatusCode(), 200);
    // Once only: the new connection closes before a reply too.
    request(&THttpCli::GetASync, "/always/get", false, {connection, connection + 1});
    EXPECT_EQ(client.ReasonPhrase(), "Connection to " + peer + " closed before a reply");
    keep();
    request(&THttpCli::GetASync, "/cut", false, {connection});
    EXPECT_EQ(client.ReasonPhrase(), "Connection to " + peer + " closed inside the status line");
    keep();
    platform::MemoryStream form;
    client.SendStream = &form;
    request(&THttpCli::PostASync, "/drop/post", false, {connection});
    EXPECT_EQ(client.ReasonPhrase(), "Connection to " + peer + " closed before a reply");

    // Aborted as it is about to go again: it ends there, once, and goes nowhere.
    keep();
    THttpState last = httpReady;
    client.OnStateChange = [&](THttpCli* sender) {
        if (sender->State() == httpNotConnected && last == httpWaitingHeader)
            sender->Abort();
        last = sender->State();
    };
    client.URL = url(server->port, "/drop/aborted");
    const int before = run.done;
    client.GetASync();
    expected.push_back(std::to_string(connection) + " GET /drop/aborted HTTP/1.1");
    ASSERT_TRUE(pumpUntil([&] { return run.done > before; }));
    EXPECT_EQ(run.errors.back(), 3);
    client.OnStateChange = nullptr;
    keep();
    EXPECT_EQ(run.done, before + 2);

    std::string seen;
    for (const std::string& line : expected)
        seen += line + "\n";
    server->tell("end");
    EXPECT_EQ(server->output(), seen);
}
