// The HTTP client's reply reader against a table of replies from a scripted server, each on a
// server that closes after it and, where the close is not what ends it, on a kept connection
// that must stay in step: every byte counts against a limit, the body is framed as RFC 9112
// section 6.3 frames it, and every malformed reply fails with its reason.

#include "net/HttpTestSupport.h"
#include "support/ProgramRun.h"

using namespace httptest;

namespace {

const bool insideNamespace = netnstest::enterNetworkNamespace();

// How a reply fares on a kept connection: not sent there (the close is what ends it), read
// with the connection kept for the next request, or read with the connection closed after it.
enum class OnKept { NotSent, Kept, Closed };

struct Reply {
    const char* name;
    const char* bytes; // a Python bytes expression, or a list of them sent with a pause between
    OnKept kept;
    std::int32_t status;
    std::uint16_t error;
    const char* reason; // "%s" stands for the server's address and port
    const char* body;
    bool head = false;
};

const std::uint16_t incomplete = HttpIncompleteReply;
const char* const badStatus = "Status line from %s holds no three-digit status";
const char* const cutChunks = "Connection closed before the end of the chunked document";

const Reply replies[] = {
    // Cut short, or no HTTP at all.
    {"cut-header", R"(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n")", OnKept::NotSent, 200, incomplete,
     "Connection closed inside the reply header", ""},
    {"cut-chunked-header", R"(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n")", OnKept::NotSent, 200, incomplete,
     "Connection closed inside the reply header", ""},
    {"empty", R"(b"")", OnKept::NotSent, 404, incomplete, "Connection to %s closed before a reply", ""},
    {"cut-status", R"(b"HTTP/1.1 200 OK")", OnKept::NotSent, 404, incomplete,
     "Connection to %s closed inside the status line", ""},
    {"interim-then-close", R"(b"HTTP/1.1 100 Continue\r\n\r\n")", OnKept::NotSent, 404, incomplete,
     "Connection to %s closed before a reply", ""},
    {"not-http", R"(b"SSH-2.0-OpenSSH_9.2\r\n\r\n")", OnKept::Closed, 404, incomplete,
     "Reply from %s is not HTTP/1.0 or HTTP/1.1", ""},
    {"no-header", R"(b"<HTML><BODY>hello</BODY></HTML>\r\n")", OnKept::Closed, 404, incomplete,
     "Reply from %s is not HTTP/1.0 or HTTP/1.1", ""},
    // A header ended by the close that announced no body of known length lacks nothing.
    {"status-only", R"(b"HTTP/1.1 200 OK\r\n")", OnKept::NotSent, 200, 0, "OK", ""},
    {"fields-only", R"(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Ty")", OnKept::NotSent, 200, 0, "OK",
     ""},
    // Status lines: exactly three digits, the reason optional.
    {"status-2000", R"(b"HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\nok")", OnKept::Closed, 404, incomplete, badStatus,
     ""},
    {"status-20", R"(b"HTTP/1.1 20 OK\r\nContent-Length: 2\r\n\r\nok")", OnKept::Closed, 404, incomplete, badStatus,
     ""},
    {"status-word", R"(b"HTTP/1.1 OK\r\n\r\n")", OnKept::Closed, 404, incomplete, badStatus, ""},
    {"status-bare", R"(b"HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok")", OnKept::Kept, 200, 0, "", "ok"},
    // Every header byte counts: a line that never ends is cut at 1 MiB, a long one that ends is kept.
    {"endless-line", R"(b"HTTP/1.1 200 OK\r\nX-Junk: " + b"j" * (10 << 20))", OnKept::Closed, 404, incomplete,
     "Reply header from %s longer than 1 MiB", ""},
    {"endless-status", R"(b"HTTP/1.1 200 " + b"j" * (10 << 20))", OnKept::Closed, 404, incomplete,
     "Reply header from %s longer than 1 MiB", ""},
    {"long-line", R"(b"HTTP/1.1 200 OK\r\nX-Long: " + b"l" * 100000 + b"\r\nContent-Length: 2\r\n\r\nok")",
     OnKept::Kept, 200, 0, "OK", "ok"},
    // No body after 204, 304 or HEAD, whatever length they announce.
    {"204-length", R"(b"HTTP/1.1 204 No Content\r\nContent-Length: 1234\r\n\r\n")", OnKept::Kept, 204, 0, "No Content",
     ""},
    {"304-length", R"(b"HTTP/1.1 304 Not Modified\r\nContent-Length: 1234\r\n\r\n")", OnKept::Kept, 304, 0,
     "Not Modified", ""},
    {"204-body", R"(b"HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nhello")", OnKept::NotSent, 204, 0,
     "No Content", ""},
    {"head-length", R"(b"HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n")", OnKept::Kept, 200, 0, "OK", "", true},
    // Lengths: digits alone, or a list of one value repeated.
    {"length-minus", R"(b"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello")", OnKept::Closed, 404, incomplete,
     "Reply holds an invalid Content-Length: \"-5\"", ""},
    {"length-5x", R"(b"HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello")", OnKept::Closed, 404, incomplete,
     "Reply holds an invalid Content-Length: \"5x\"", ""},
    {"length-plus", R"(b"HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nhello")", OnKept::Closed, 404, incomplete,
     "Reply holds an invalid Content-Length: \"+5\"", ""},
    {"length-folded", R"(b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n 100\r\n\r\nhello")", OnKept::Closed, 404,
     incomplete, "Reply holds an invalid Content-Length: \"5 100\"", ""},
    {"length-invalid-first", R"(b"HTTP/1.1 200 OK\r\nContent-Length: 100x\r\nContent-Length: 5\r\n\r\nhello")",
     OnKept::Closed, 404, incomplete, "Reply holds an invalid Content-Length: \"100x\"", ""},
    {"length-huge", R"(b"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nhello")", OnKept::Closed, 404,
     incomplete, "Reply holds an invalid Content-Length: \"99999999999999999999\"", ""},
    {"length-list", R"(b"HTTP/1.1 200 OK\r\nContent-Length: 5, 100\r\n\r\nhello")", OnKept::Closed, 404, incomplete,
     "Reply holds a Content-Length list whose values disagree: 5 and 100", ""},
    {"two-lengths", R"(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc")", OnKept::Closed, 404,
     incomplete, "Reply holds two Content-Length headers that disagree: 2 and 3", ""},
    {"same-lengths", R"(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok")", OnKept::Kept, 200, 0,
     "OK", "ok"},
    {"length-same-list", R"(b"HTTP/1.1 200 OK\r\nContent-Length: 5, 5\r\n\r\nhello")", OnKept::Kept, 200, 0, "OK",
     "hello"},
    // Transfer codings: chunked alone is decoded, anything else refused; beside a length, or in
    // an HTTP/1.0 reply, the coding frames this reply and the connection ends with it.
    {"coding-gzip", R"(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nhello")", OnKept::Closed, 404, incomplete,
     "Reply's transfer coding \"gzip\" is not one the client decodes", ""},
    {"coding-chunked-gzip",
     R"(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n5\r\nhello\r\n0\r\n\r\n")",
     OnKept::Closed, 404, incomplete, "Reply's transfer coding \"chunked, gzip\" is not one the client decodes", ""},
    {"coding-unknown", R"(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: pelvaxon\r\n\r\nhello")", OnKept::Closed, 404,
     incomplete, "Reply's transfer coding \"pelvaxon\" is not one the client decodes", ""},
    {"coding-beside-length",
     R"(b"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")",
     OnKept::Closed, 200, 0, "OK", "hello"},
    {"coding-http10", R"(b"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")",
     OnKept::Closed, 200, 0, "OK", "hello"},
    // Chunks: hexadecimal sizes of any length below 8 EiB, data followed by CRLF, the trailer
    // section read to its empty line.
    {"chunk-0x5", R"(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x5\r\nhello\r\n0\r\n\r\n")",
     OnKept::Closed, 404, incomplete, "Chunk size line \"0x\" is no hexadecimal size", ""},
    {"chunk-longer", R"(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhello\r\n0\r\n\r\n")",
     OnKept::Closed, 404, incomplete, "Chunk data of 3 bytes is not followed by CRLF", "hel"},
    {"chunk-no-crlf", R"(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloXY0\r\n\r\n")",
     OnKept::Closed, 404, incomplete, "Chunk data of 5 bytes is not followed by CRLF", "hello"},
    {"chunk-cr", R"(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\rhello\r\n0\r\n\r\n")", OnKept::Closed,
     404, incomplete, "Chunk size line \"5\\x0Dh\" holds a CR without LF", ""},
    {"chunk-8eib", R"(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8000000000000000\r\nabc")", OnKept::Closed,
     404, incomplete, "Chunk size of 8 EiB or more", ""},
    {"chunk-long-line", R"(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;" + b"x" * 5000)", OnKept::Closed,
     404, incomplete, "Chunk size line longer than 4096 bytes", ""},
    {"chunk-zeros", R"(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n000000005\r\nhello\r\n0\r\n\r\n")",
     OnKept::Kept, 200, 0, "OK", "hello"},
    {"chunk-extension",
     R"(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5 ; name=\"v\"\r\nhello\r\n0;x\r\n\r\n")", OnKept::Kept,
     200, 0, "OK", "hello"},
    {"chunk-4gib", R"(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100000000\r\nabc")", OnKept::NotSent, 200,
     incomplete, cutChunks, "abc"},
    {"trailers-later",
     R"([b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n", b"X-Sum: 1\r\nX-More: 2\r\n\r\n"])",
     OnKept::Kept, 200, 0, "OK", "hello"},
    {"trailer-cut", R"(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nX-Sum: 1\r\n")",
     OnKept::NotSent, 200, incomplete, cutChunks, "hello"},
    // Whose connection it is: an HTTP/1.0 server's closes unless it says otherwise, and a
    // "close" anywhere in the list closes.
    {"http10", R"(b"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")", OnKept::Closed, 200, 0, "OK", "ok"},
    {"http10-keep-alive", R"(b"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok")",
     OnKept::Kept, 200, 0, "OK", "ok"},
    {"connection-list", R"(b"HTTP/1.1 200 OK\r\nConnection: Upgrade, close\r\nContent-Length: 2\r\n\r\nok")",
     OnKept::Closed, 200, 0, "OK", "ok"},
    {"interim-replies",
     R"(b"HTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\nLocation: /elsewhere\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
          b"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody")",
     OnKept::Kept, 200, 0, "OK", "body"},
};

// Serves the replies by name, each connection on a thread of its own: "/close/NAME" on a
// connection it closes after the reply, "/keep/NAME" on one it keeps; any other name gets
// "200 OK" with the connection's number and the request line as its body.
std::unique_ptr<Peer> replyServer()
{
    std::string table;
    for (const Reply& reply : replies)
        table += std::string("\"") + reply.name + "\": " + reply.bytes + ",\n";
    return scriptedHttpServer(R"(
replies = {)" + table + R"(}
def serve(c, connection):
    try:
        while True:
            request = read_request(c)
            if request is None:
                break
            line = request[0].split("\r\n")[0]
            mode, _, name = line.split(" ")[1][1:].partition("/")
            reply = replies.get(name)
            if reply is None:
                reply = b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n%d %s" % (
                    len(line) + len(str(connection)) + 1, connection, line.encode())
            for i, part in enumerate(reply if isinstance(reply, list) else [reply]):
                if i:
                    time.sleep(0.05)
                c.sendall(part)
            if mode == "close":
                break
    except OSError:
        pass
    c.close()
serve_each(serve)
)");
}

std::string withPeer(std::string text, const std::string& peer)
{
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, peer);
    return text;
}

void expectReply(const Recorder& run, const Reply& reply, const std::string& peer, const char* mode)
{
    EXPECT_EQ(run.client.StatusCode(), reply.status) << reply.name << mode;
    EXPECT_EQ(run.errors.back(), reply.error) << reply.name << mode;
    EXPECT_EQ(run.client.ReasonPhrase(), withPeer(reply.reason, peer)) << reply.name << mode;
    EXPECT_EQ(run.text(), reply.body) << reply.name << mode;
}

} // namespace

TEST(HttpCliReplies, EveryReplyIsFramedAsRfc9112FramesItOnAClosingAndOnAKeptConnection)
{
    auto server = replyServer();
    const std::string peer = "127.0.0.1:" + std::to_string(server->port);
    THttpCli closing;
    Recorder closingRun(closing);
    THttpCli kept;
    kept.SetRequestVer("1.1");
    Recorder keptRun(kept);
    // The number of the connection a plain request of the kept client goes over.
    const auto connectionOfNext = [&] {
        kept.URL = url(server->port, "/keep/next");
        EXPECT_TRUE(keptRun.run(&THttpCli::GetASync, 5000));
        EXPECT_EQ(keptRun.errors.back(), 0);
        const std::string body = keptRun.text();
        EXPECT_EQ(body.substr(body.find(' ') + 1), "GET /keep/next HTTP/1.1") << "the connection is in step";
        return std::atoi(body.c_str());
    };
    int requests = 0;
    for (const Reply& reply : replies) {
        const auto start = reply.head ? &THttpCli::HeadASync : &THttpCli::GetASync;
        closing.URL = url(server->port, "/close/" + std::string(reply.name));
        ASSERT_TRUE(closingRun.run(start, 5000)) << reply.name;
        expectReply(closingRun, reply, peer, " on a closing connection");
        // A reply that offered to keep its connection must not lend it to the next row.
        EXPECT_TRUE(pumpUntil([&] { return closing.CtrlSocket().State() == wsClosed; })) << reply.name;
        ++requests;
        if (!reply.head) {
            // The harness fails as the request did.
            std::string said;
            const int status = testsupport::runProgram(
                {"sh", "-c", "\"$0\" get \"$1\" 2>&1", PELVAXON_BINARY_DIR "/bench/http", closing.URL}, &said);
            EXPECT_EQ(status, reply.error == 0 && reply.status / 100 == 2 ? 0 : 1) << reply.name << ": " << said;
        }
        if (reply.kept == OnKept::NotSent)
            continue;
        const int before = connectionOfNext();
        kept.URL = url(server->port, "/keep/" + std::string(reply.name));
        ASSERT_TRUE(keptRun.run(start, 5000)) << reply.name << " hangs on a kept connection";
        expectReply(keptRun, reply, peer, " on a kept connection");
        const int after = connectionOfNext();
        EXPECT_EQ(after == before, reply.kept == OnKept::Kept)
            << reply.name << ": connection " << before << ", then " << after;
        requests += 3;
    }
    pumpFor(100);
    EXPECT_EQ(closingRun.done + keptRun.done, requests) << "each request ends once";
}

TEST(HttpCliReplies, OnlyTheFinalReplysHeaderIsKept)
{
    auto server = replyServer();
    THttpCli client;
    Recorder run(client);
    client.URL = url(server->port, "/keep/interim-replies");
    for (const char* version : {"1.1", "1.0"}) {
        client.SetRequestVer(version);
        ASSERT_TRUE(run.run(&THttpCli::GetASync)) << version;
        EXPECT_EQ(run.text(), "body") << version;
        EXPECT_EQ(client.ReplyHeaderLines(), (std::vector<std::string>{"HTTP/1.1 200 OK", "Content-Length: 4"}));
    }
}
