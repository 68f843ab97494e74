// The HTTP client against a scripted server: every reply that ends early or is not HTTP fails
// with its reason, every URL and relocation is read as RFC 3986 reads it, and a final reply
// after any interim one is the one kept.

#include "net/HttpTestSupport.h"
#include "support/ProgramRun.h"

using namespace httptest;

namespace {

const bool insideNamespace = netnstest::enterNetworkNamespace();

// Serves every request on its own connection: a path of the replies table gets that reply,
// any other path "200 OK" with the request line as its body. Prints each request line with
// its Host and Authorization headers; "/quit" ends it.
std::unique_ptr<Peer> tableServer(const std::string& replies, const std::string& address = "127.0.0.1")
{
    return scriptedHttpServer(R"(
replies = {)" + replies + R"(}
while True:
    c = accept()
    request = read_request(c)
    if request is None:
        continue
    head = request[0]
    line = head.split("\r\n")[0]
    target = line.split(" ")[1]
    print(line, header_of(head, "host"), header_of(head, "authorization"), flush=True)
    if target == "/quit":
        break
    reply = replies.get(target)
    if target == "/auth" and header_of(head, "authorization"):
        reply = None
    if reply is None:
        reply = b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(line) + line.encode()
    try:
        c.sendall(reply)
        c.close()
    except OSError:
        pass
)",
                              address);
}

void quit(THttpCli& client, Recorder& run, const Peer& server, const std::string& host = "127.0.0.1")
{
    client.URL = url(server.port, "/quit", host);
    run.run(&THttpCli::GetASync, 5000);
}

} // namespace

TEST(HttpCliUrlsAndReplies, EveryReplyThatEndsEarlyOrIsNotHttpFails)
{
    struct Case {
        const char* path;
        const char* reply; // a Python bytes literal
        std::int32_t status;
        std::uint16_t error;
        const char* reason; // "%s" stands for the server's address and port
        const char* body;
    };
    const std::uint16_t incomplete = HttpIncompleteReply;
    const Case cases[] = {
        {"/cut-header", R"(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n")", 200, incomplete,
         "Connection closed inside the reply header", ""},
        {"/cut-chunked-header", R"(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n")", 200, incomplete,
         "Connection closed inside the reply header", ""},
        {"/empty", R"(b"")", 404, incomplete, "Connection to %s closed before a reply", ""},
        {"/cut-status", R"(b"HTTP/1.1 200 OK")", 404, incomplete, "Connection to %s closed inside the status line", ""},
        {"/not-http", R"(b"SSH-2.0-OpenSSH_9.2\r\n\r\n")", 404, incomplete, "Reply from %s is not HTTP/1.0 or HTTP/1.1",
         ""},
        {"/no-header", R"(b"<HTML><BODY>hello</BODY></HTML>\r\n")", 404, incomplete,
         "Reply from %s is not HTTP/1.0 or HTTP/1.1", ""},
        {"/no-status", R"(b"HTTP/1.1 OK\r\n\r\n")", 404, incomplete, "Reply from %s is not HTTP/1.0 or HTTP/1.1", ""},
        {"/two-lengths", R"(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc")", 404, incomplete,
         "Reply holds two Content-Length headers that disagree: 2 and 3", ""},
        {"/interim-then-close", R"(b"HTTP/1.1 100 Continue\r\n\r\n")", 404, incomplete,
         "Connection to %s closed before a reply", ""},
        // These hold: a header ended by the close that announced no body, lengths that agree.
        {"/status-only", R"(b"HTTP/1.1 200 OK\r\n")", 200, 0, "OK", ""},
        {"/fields-only", R"(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Ty")", 200, 0, "OK", ""},
        {"/same-lengths", R"(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok")", 200, 0, "OK",
         "ok"},
    };
    std::string replies;
    for (const Case& c : cases)
        replies += std::string("\"") + c.path + "\": " + c.reply + ",\n";
    auto server = tableServer(replies);
    const std::string peer = "127.0.0.1:" + std::to_string(server->port);
    THttpCli client;
    client.SetRequestVer("1.1");
    Recorder run(client);
    std::string expectedLog;
    for (const Case& c : cases) {
        client.URL = url(server->port, c.path);
        ASSERT_TRUE(run.run(&THttpCli::GetASync)) << c.path;
        std::string reason = c.reason;
        if (const std::size_t at = reason.find("%s"); at != std::string::npos)
            reason.replace(at, 2, peer);
        EXPECT_EQ(client.StatusCode(), c.status) << c.path;
        EXPECT_EQ(run.errors.back(), c.error) << c.path;
        EXPECT_EQ(client.ReasonPhrase(), reason) << c.path;
        EXPECT_EQ(run.text(), c.body) << c.path;
        expectedLog += "GET " + std::string(c.path) + " HTTP/1.1 " + peer + " None\n";
        // The harness fails as the request did.
        std::string said;
        const int status = testsupport::runProgram(
            {"sh", "-c", "\"$0\" get \"$1\" 2>&1", PELVAXON_BINARY_DIR "/bench/http", client.URL}, &said);
        EXPECT_EQ(status, c.error != 0 ? 1 : 0) << c.path << ": " << said;
        expectedLog += "GET " + std::string(c.path) + " HTTP/1.0 " + peer + " None\n";
    }
    // A port outside 0 to 65535 makes no connection at all.
    for (const std::string port : {"84327", "-1", "8O"}) {
        client.URL = "http://127.0.0.1:" + port + "/ok";
        ASSERT_TRUE(run.run(&THttpCli::GetASync)) << port;
        EXPECT_EQ(run.errors.back(), HttpRequestRefused) << port;
        EXPECT_EQ(client.StatusCode(), 404) << port;
        EXPECT_EQ(client.ReasonPhrase(), "Port \"" + port + "\" is no number from 0 to 65535");
    }
    quit(client, run, *server);
    expectedLog += "GET /quit HTTP/1.1 " + peer + " None\n";
    EXPECT_EQ(server->output(), expectedLog);
    pumpFor(100);
    EXPECT_EQ(run.done, static_cast<int>(std::size(cases)) + 4) << "each request ends once";
}

TEST(HttpCliUrlsAndReplies, UrlsAndRelocationsAreReadAsRfc3986ReadsThem)
{
    auto other = tableServer("", "127.0.0.2");
    const std::string otherPeer = "127.0.0.2:" + std::to_string(other->port);
    struct Case {
        const char* path; // requested, or the whole URL when it holds "://"
        const char* location; // the relocation the server answers with, if any
        const char* sent; // the request line that follows, "" when none does
        bool toOther; // sent to the other server
    };
    const std::string toOther = "//" + otherPeer + "/ok";
    const Case cases[] = {
        {"/redir-dotdot", "../ok", "GET /ok", false},
        {"/a/b/c", "../../ok", "GET /ok", false},
        {"/a/b/redir-dot", "./x/../y/.", "GET /a/b/y/", false},
        {"/redir-query", "?x=1", "GET /redir-query?x=1", false},
        {"/redir-network-path", toOther.c_str(), "GET /ok", true},
        {"/redir-fragment", "/ok#part", "GET /ok", false},
        {"/redir-blank", " http://127.0.0.2:PORT/a%20b ", "GET /a%20b", true},
        {"/redir-ftp", "ftp://127.0.0.1/x", "", false},
        {"/a b/c?x=1 2#frag", nullptr, "GET /a%20b/c?x=1%202", false},
        {"/d/./e/../f", nullptr, "GET /d/f", false},
    };
    std::string replies;
    for (const Case& c : cases) {
        if (!c.location)
            continue;
        std::string location = c.location;
        if (const std::size_t at = location.find("PORT"); at != std::string::npos)
            location.replace(at, 4, std::to_string(other->port));
        replies +=
            std::string("\"") + c.path + "\": b\"HTTP/1.0 302 Found\\r\\nLocation: " + location + "\\r\\n\\r\\n\",\n";
    }
    replies +=
        R"("/auth": b"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n",)";
    auto server = tableServer(replies);
    const std::string peer = "127.0.0.1:" + std::to_string(server->port);
    THttpCli client;
    Recorder run(client);
    std::string expectedLog, expectedOther;
    for (const Case& c : cases) {
        client.URL = url(server->port, c.path);
        ASSERT_TRUE(run.run(&THttpCli::GetASync)) << c.path;
        const std::string path(c.path);
        expectedLog += c.location ? "GET " + path + " HTTP/1.0 " + peer + " None\n" : "";
        if (!*c.sent) {
            EXPECT_EQ(run.errors.back(), HttpRequestRefused) << c.path;
            EXPECT_EQ(client.StatusCode(), 501) << c.path;
            EXPECT_EQ(client.ReasonPhrase(), "Protocol \"ftp\" not implemented") << c.path;
            continue;
        }
        const std::string line = std::string(c.sent) + " HTTP/1.0 " + (c.toOther ? otherPeer : peer) + " None\n";
        (c.toOther ? expectedOther : expectedLog) += line;
        EXPECT_EQ(run.errors.back(), 0) << c.path;
        EXPECT_EQ(client.StatusCode(), 200) << c.path;
        EXPECT_EQ(run.text(), std::string(c.sent) + " HTTP/1.0") << c.path;
    }

    // A user name and password in the URL are percent-decoded before they are sent.
    client.URL = "http://us%65r:pa%40ss@127.0.0.1:" + std::to_string(server->port) + "/auth";
    ASSERT_TRUE(run.run(&THttpCli::GetASync));
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(client.Password, "pa@ss");
    expectedLog += "GET /auth HTTP/1.0 " + peer + " None\n";
    expectedLog += "GET /auth HTTP/1.0 " + peer + " Basic " + EncodeStr(encBase64, "user:pa@ss") + "\n";

    // An IPv6 literal is reached without a lookup.
    auto ipv6 = tableServer("", "::1");
    const std::string ipv6Peer = "[::1]:" + std::to_string(ipv6->port);
    client.URL = "http://" + ipv6Peer + "/v6";
    ASSERT_TRUE(run.run(&THttpCli::GetASync));
    EXPECT_EQ(run.errors.back(), 0);
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(run.text(), "GET /v6 HTTP/1.0");
    // One with a zone the socket cannot take: the request ends without a connection.
    client.URL = "http://[fe80::1%25lo]:" + std::to_string(ipv6->port) + "/";
    ASSERT_TRUE(run.run(&THttpCli::GetASync));
    EXPECT_EQ(run.errors.back(), HttpRequestRefused);
    EXPECT_EQ(client.ReasonPhrase(),
              "can't connect: the socket cannot reach the address of [fe80::1%25lo]:" + std::to_string(ipv6->port));

    quit(client, run, *server);
    quit(client, run, *other, "127.0.0.2");
    quit(client, run, *ipv6, "[::1]");
    EXPECT_EQ(server->output(), expectedLog + "GET /quit HTTP/1.0 " + peer + " None\n");
    EXPECT_EQ(other->output(), expectedOther + "GET /quit HTTP/1.0 " + otherPeer + " None\n");
    EXPECT_EQ(ipv6->output(), "GET /v6 HTTP/1.0 " + ipv6Peer + " None\nGET /quit HTTP/1.0 " + ipv6Peer + " None\n");
}

TEST(HttpCliUrlsAndReplies, EveryInterimReplyIsSkippedBeforeTheFinalOne)
{
    auto server = tableServer(R"(
"/early": b"HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\nLocation: /elsewhere\r\n\r\n"
          b"HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody",
)");
    const std::string peer = "127.0.0.1:" + std::to_string(server->port);
    THttpCli client;
    Recorder run(client);
    client.URL = url(server->port, "/early");
    for (const char* version : {"1.1", "1.0"}) {
        client.SetRequestVer(version);
        ASSERT_TRUE(run.run(&THttpCli::GetASync)) << version;
        EXPECT_EQ(client.StatusCode(), 200) << version;
        EXPECT_EQ(run.errors.back(), 0) << version;
        EXPECT_EQ(run.text(), "body") << version;
        EXPECT_EQ(client.ReplyHeaderLines(), (std::vector<std::string>{"HTTP/1.1 200 OK", "Content-Length: 4", "Connection: close"}));
    }
    quit(client, run, *server);
    EXPECT_EQ(server->output(), "GET /early HTTP/1.1 " + peer + " None\nGET /early HTTP/1.0 " + peer
                                    + " None\nGET /quit HTTP/1.0 " + peer + " None\n");
}
