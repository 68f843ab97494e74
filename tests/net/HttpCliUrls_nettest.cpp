// The HTTP client against a scripted server: every URL and relocation is read as RFC 3986
// reads it, one the client cannot follow ends the request with its reason, and credentials go
// only to the origin they were given for.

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

TEST(HttpCliUrls, UrlsAndRelocationsAreReadAsRfc3986ReadsThem)
{
    auto other = tableServer("", "127.0.0.2");
    const std::string otherPeer = "127.0.0.2:" + std::to_string(other->port);
    struct Case {
        const char* path; // requested, or the whole URL when it holds "://"
        const char* location; // the relocation the server answers with, if any
        const char* sent; // the request line that follows, "" when none does
        bool toOther; // sent to the other server
        std::int32_t status = 200;
        const char* refusal = nullptr; // why no request follows; "PEER" stands for the server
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
        {"/a b/c?x=1 2#frag", nullptr, "GET /a%20b/c?x=1%202", false},
        {"/d/./e/../f", nullptr, "GET /d/f", false},
        {"?x=1", nullptr, "GET /?x=1", false},
        // Relocations that end the request, each with its reason.
        {"/redir-ftp", "ftp://127.0.0.1/x", "", false, 501, "Protocol \"ftp\" not implemented"},
        {"/redir-empty", "", "", false, 302, "Reply relocates to an empty location"},
        {"/redir-bad-host", "http://[::1]x:80/", "", false, 404, "Host \"[::1]x:80\" is no name or address"},
        {"/chain0", "/chain1", "", false, 302, "Maximum (20) relocations followed, the next to http://PEER/chain21"},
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
    for (int link = 1; link <= 21; ++link)
        replies += "\"/chain" + std::to_string(link) + "\": b\"HTTP/1.0 302 Found\\r\\nLocation: /chain"
                   + std::to_string(link + 1) + "\\r\\n\\r\\n\",\n";
    replies +=
        R"("/auth": b"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n",)";
    auto server = tableServer(replies);
    const std::string peer = "127.0.0.1:" + std::to_string(server->port);
    THttpCli client;
    Recorder run(client);
    std::string expectedLog, expectedOther;
    // What the server logs of one request from the table, its relocations on this server included.
    const auto logOf = [&](const std::string& path) {
        const int links = path == "/chain0" ? 21 : 1;
        std::string log;
        for (int link = 0; link < links; ++link)
            log += "GET " + (links == 1 ? path : "/chain" + std::to_string(link)) + " HTTP/1.0 " + peer + " None\n";
        return log;
    };
    for (const Case& c : cases) {
        client.URL = url(server->port, c.path);
        ASSERT_TRUE(run.run(&THttpCli::GetASync)) << c.path;
        const std::string path(c.path);
        expectedLog += c.location ? logOf(path) : "";
        if (c.refusal) {
            std::string reason = c.refusal;
            if (const std::size_t at = reason.find("PEER"); at != std::string::npos)
                reason.replace(at, 4, peer);
            EXPECT_EQ(run.errors.back(), HttpRequestRefused) << c.path;
            EXPECT_EQ(client.StatusCode(), c.status) << c.path;
            EXPECT_EQ(client.ReasonPhrase(), reason) << c.path;
            // The harness fails as the request did.
            std::string said;
            const int status = testsupport::runProgram(
                {"sh", "-c", "\"$0\" get \"$1\" 2>&1", PELVAXON_BINARY_DIR "/bench/http", client.URL}, &said);
            EXPECT_EQ(status, 1) << c.path;
            EXPECT_NE(said.find(reason), std::string::npos) << said;
            expectedLog += c.location ? logOf(path) : "";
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
    // Neither does one with anything but a port after the literal, nor a port outside 0 to 65535.
    const std::string hostRefused = "Host \"[::1]x:" + std::to_string(ipv6->port) + "\" is no name or address";
    const std::pair<std::string, std::string> refusals[] = {
        {"http://[::1]x:" + std::to_string(ipv6->port) + "/", hostRefused},
        {"http://127.0.0.1:84327/ok", "Port \"84327\" is no number from 0 to 65535"},
        {"http://127.0.0.1:-1/ok", "Port \"-1\" is no number from 0 to 65535"},
        {"http://127.0.0.1:8O/ok", "Port \"8O\" is no number from 0 to 65535"},
        {"http:///ok", "URL names no host"}};
    for (const auto& [refused, reason] : refusals) {
        client.URL = refused;
        ASSERT_TRUE(run.run(&THttpCli::GetASync)) << refused;
        EXPECT_EQ(run.errors.back(), HttpRequestRefused) << refused;
        EXPECT_EQ(client.StatusCode(), 404) << refused;
        EXPECT_EQ(client.ReasonPhrase(), reason);
    }

    quit(client, run, *server);
    quit(client, run, *other, "127.0.0.2");
    quit(client, run, *ipv6, "[::1]");
    EXPECT_EQ(server->output(), expectedLog + "GET /quit HTTP/1.0 " + peer + " None\n");
    EXPECT_EQ(other->output(), expectedOther + "GET /quit HTTP/1.0 " + otherPeer + " None\n");
    EXPECT_EQ(ipv6->output(), "GET /v6 HTTP/1.0 " + ipv6Peer + " None\nGET /quit HTTP/1.0 " + ipv6Peer + " None\n");
}

// Credentials given for one scheme, host and port go nowhere else on a relocation, unless the
// target's own URL carries some.
TEST(HttpCliUrls, CredentialsGoOnlyToTheOriginTheyWereGivenFor)
{
    const char* const askForThem =
        R"("/auth": b"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n",)";
    auto other = tableServer(askForThem);
    const std::string otherPort = std::to_string(other->port);
    const auto relocation = [](const std::string& path, const std::string& location) {
        return "\"" + path + "\": b\"HTTP/1.0 302 Found\\r\\nLocation: " + location + "\\r\\n\\r\\n\",\n";
    };
    auto server =
        tableServer(std::string(askForThem) + relocation("/to-same-origin", "/auth")
                    + relocation("/to-other-port", "http://127.0.0.1:" + otherPort + "/auth")
                    + relocation("/to-own-credentials", "http://other:secret@127.0.0.1:" + otherPort + "/auth")
                    // The same host and port, another scheme.
                    + R"("/to-https": b"HTTP/1.0 302 Found\r\nLocation: https://127.0.0.1:%d/auth\r\n\r\n")"
                      R"( % server.getsockname()[1],)");
    const std::string port = std::to_string(server->port);
    THttpCli client;
    Recorder run(client);
    const auto get = [&](const std::string& path) {
        client.URL = "http://user:pass@127.0.0.1:" + port + path;
        EXPECT_TRUE(run.run(&THttpCli::GetASync)) << path;
    };
    get("/to-same-origin");
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(client.Username, "user");
    get("/to-other-port");
    EXPECT_EQ(client.StatusCode(), 401) << "not answered with the credentials of another port";
    EXPECT_EQ(client.Username, "");
    EXPECT_EQ(client.Password, "");
    get("/to-own-credentials");
    EXPECT_EQ(client.StatusCode(), 200);
    get("/to-https");
    EXPECT_EQ(client.StatusCode(), 501);
    EXPECT_EQ(client.Username, "");
    EXPECT_EQ(client.Password, "");
    EXPECT_EQ(run.errors, (std::vector<std::uint16_t>{0, 0, 0, HttpRequestRefused}));

    quit(client, run, *server);
    quit(client, run, *other);
    const std::string peer = "127.0.0.1:" + port;
    const std::string otherPeer = "127.0.0.1:" + otherPort;
    EXPECT_EQ(server->output(),
              "GET /to-same-origin HTTP/1.0 " + peer + " None\nGET /auth HTTP/1.0 " + peer
                  + " None\nGET /auth HTTP/1.0 " + peer + " Basic " + EncodeStr(encBase64, "user:pass")
                  + "\nGET /to-other-port HTTP/1.0 " + peer + " None\nGET /to-own-credentials HTTP/1.0 " + peer
                  + " None\nGET /to-https HTTP/1.0 " + peer + " None\nGET /quit HTTP/1.0 " + peer + " None\n");
    EXPECT_EQ(other->output(), "GET /auth HTTP/1.0 " + otherPeer + " None\nGET /auth HTTP/1.0 " + otherPeer
                                   + " None\nGET /auth HTTP/1.0 " + otherPeer + " Basic "
                                   + EncodeStr(encBase64, "other:secret") + "\nGET /quit HTTP/1.0 " + otherPeer
                                   + " None\n");
}
