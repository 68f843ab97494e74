/*
 * Drives a TFtpServer from the FtpServerTest fixture with real clients (raw sockets and ftplib
 * from Python, curl and lftp) and compares their replies. Hooks set on the server before a client
 * runs record or rewrite what passes through: commands after splitting, answers per client,
 * authentication, disconnects and the class of new control sockets. The recorded vectors are read
 * once the client has finished. The tests cover line splitting and telnet escapes, turns between
 * pipelining clients, login and directory moves, the client limit, and disconnecting, stopping and
 * restarting on the same port.
 */
#include "net/FtpTestSupport.h"

#include <algorithm>
#include <chrono>

using namespace ftptest;

namespace {

// This runs during static initialization, before any test in this file.
const bool insideNamespace = netnstest::enterNetworkNamespace();

class FtpServer : public FtpServerTest {};

} // namespace

TEST_F(FtpServer, CommandLinesAreSplitCleanedOfTelnetEscapesAndDispatched)
{
    std::vector<std::string> seen;
    // The keyword reaches the hook uppercased, as "list" shows and as "redirect" matching
    // "REDIRECT" shows. Setting Answer replies in place of the command, and rewriting Keyword
    // makes the server run NOOP with the original parameter.
    server.OnClientCommand = [&](TFtpServer*, TFtpCtrlSocket*, TFtpString& Keyword, TFtpString& Params,
                                 TFtpString& Answer) {
        seen.push_back(Keyword + "|" + Params);
        if (Keyword == "HELLO")
            Answer = "299 Hooked.";
        if (Keyword == "REDIRECT")
            Keyword = "NOOP";
    };
    // Before login NOOP is answered, while LIST and XMKD get 530. Commands pipelined in one send,
    // or split over three sends with pauses, each get one reply. One blank or tab separates
    // keyword and parameter, and the rest is kept. Both long NOOP lines are 2047 bytes with their
    // line ends (5+2040+2 and 5+2041+1). Each is echoed whole: 23 bytes of "200 Ok. Parameter was
    // '" plus 2040 plus "'." give 2065.
    const ClientRun run = Python(R"(
c = raw()
print(c.line())
print(c.ask(b"  list -la\r\n"))
print(c.ask(b"\xff\xffabc\r\n"))
print(c.ask(b"xmkd d\r\n"))
print(c.ask(b"HELLO there\r\n"))
print(c.ask(b"redirect x\r\n"))
c.send(b"NOOP 1\r\nNOOP 2\r\nNOOP 3\r\n")
print(c.line()); print(c.line()); print(c.line())
c.send(b"NO"); time.sleep(0.1); c.send(b"OP 4\r"); time.sleep(0.1); c.send(b"\n")
print(c.line())
print(c.ask(b"NOOP 5\n"))
print(c.ask(b"NOOP  two blanks \r\n"))
print(c.ask(b"NOOP\t\ttabs\r\n"))
print(len(c.ask(b"NOOP " + b"x" * 2040 + b"\r\n")))
print(len(c.ask(b"NOOP " + b"y" * 2041 + b"\n")))
print(c.ask(b"NOOP a\x00b\r\n"))
print(c.ask(b"NOOP a\rb\r\n"))
print(c.ask(b"\xff\xf4\xff\xf2NOOP 6\r\n"))
print(c.ask(b"\r\n"))
d = raw()
d.line()
d.send(b"x" * 2047)
print(d.line())
print(d.s.recv(10) == b"")
)");
    // A NUL in a parameter gives 501, a bare CR becomes '?', and the escape pairs before "NOOP 6"
    // are dropped. 2047 bytes with no line end bring "500 Command too long" and a closed
    // connection.
    EXPECT_EQ(run.out, "220 Pelvaxon FTP Server ready.\n"
                       "530 Please login with USER and PASS.\n"
                       "500 '\xff" "abc': command not understood.\n"
                       "530 Please login with USER and PASS.\n"
                       "299 Hooked.\n"
                       "200 Ok. Parameter was 'x'.\n"
                       "200 Ok. Parameter was '1'.\n"
                       "200 Ok. Parameter was '2'.\n"
                       "200 Ok. Parameter was '3'.\n"
                       "200 Ok. Parameter was '4'.\n"
                       "200 Ok. Parameter was '5'.\n"
                       "200 Ok. Parameter was ' two blanks '.\n"
                       "200 Ok. Parameter was '\ttabs'.\n"
                       "2065\n"
                       "2066\n"
                       "501 Syntax error in parameter.\n"
                       "200 Ok. Parameter was 'a?b'.\n"
                       "200 Ok. Parameter was '6'.\n"
                       "500 '?': command not understood.\n"
                       "500 Command too long\n"
                       "True\n")
        << run.err;
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0], "LIST|-la");
    // The doubled 0xFF arrives as one byte, and the line is dispatched with an empty keyword.
    EXPECT_EQ(seen[1], "|\xff" "abc");
    EXPECT_EQ(seen[2], "XMKD|d");
    // Lines as long as the buffer holds reach everyone whole.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "NOOP|" + std::string(2040, 'x')), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "NOOP|" + std::string(2041, 'y')), seen.end());
}

// A client that pipelines slow commands holds another one for a turn at most each time: its
// control connection runs a bounded share of what it holds, then the others get theirs.
TEST_F(FtpServer, PipelinedCommandsTakeTurnsWithTheOtherClients)
{
    // Each "NOOP slow" spins for 5 ms inside the hook, so the hundred pipelined by client 1 take
    // at least half a second of event-loop time.
    server.OnClientCommand = [](TFtpServer*, TFtpCtrlSocket*, TFtpString& Keyword, TFtpString& Params, TFtpString&) {
        // The work of a command that takes its time, as one in a large directory may.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
        while (Keyword == "NOOP" && Params == "slow" && std::chrono::steady_clock::now() < end) {
        }
    };
    std::vector<std::string> answered;
    // Records every answer with its client's ID; the expectations rely on IDs 1 and 2 following
    // connection order.
    server.OnAnswerToClient = [&](TFtpServer*, TFtpCtrlSocket* Client, TFtpString& Answer) {
        answered.push_back(std::to_string(Client->ClientID) + " " + Answer);
    };
    const ClientRun run = Python(R"(
a = raw()
a.line()
a.send(b"NOOP slow\r\n" * 100)
b = raw()
print(b.line()[:3], b.ask(b"USER u\r\n")[:3], b.ask(b"PASS p\r\n")[:3], b.ask(b"NOOP quick\r\n"))
print(sum(a.line() == "200 Ok. Parameter was 'slow'." for _ in range(100)))
)");
    // Client 2 logs in and gets its quick NOOP answered, and client 1 still receives all 100 slow
    // answers.
    ExpectLines(run, {"220 331 230 200 Ok. Parameter was 'quick'.", "100"});
    const auto quick = std::find(answered.begin(), answered.end(), "2 200 Ok. Parameter was 'quick'.");
    // Client 1's slow answers are counted up to client 2's quick one; fewer than 100 means client
    // 2 was served in the middle of the pipeline.
    ASSERT_NE(quick, answered.end());
    // Without turns the whole pipeline would run before the second client's first command.
    EXPECT_LT(std::count(answered.begin(), quick, "1 200 Ok. Parameter was 'slow'."), 100);
}

TEST_F(FtpServer, FtplibCurlAndLftpLogInAndMoveBetweenDirectories)
{
    const std::string root = home.Root();
    home.Dir("sub/deeper");
    // A directory literally named "sub\deeper", so the CWD with a backslash has a real directory
    // to enter.
    home.Dir("sub\\deeper");
    home.Link("/etc", "etclink");
    // Any user but "intruder" is accepted, whatever the password.
    server.OnAuthenticate = [](TFtpServer*, TFtpCtrlSocket*, const TFtpString& UserName, const TFtpString&,
                               bool& Authenticated) { Authenticated = UserName != "intruder"; };

    // A sibling whose name begins with the home's name is no part of it.
    ASSERT_EQ(::mkdir((root + "x").c_str(), 0755), 0);
    // PASS before USER gets 503, PWD before login gets 530, and the intruder is refused at PASS.
    // Once logged in, "CWD .." is allowed, but "../x" and "../../.." are refused for dot notation.
    // CDUP at the home stays there. /etc is refused under the name as sent, and etclink under the
    // path built for it, since entering it leads out; the prefix sibling root+"x" is refused as
    // well.
    const ClientRun ftplib = Python(R"(
c = raw()
c.line()
print(c.ask(b"PASS early\r\n"))
print(c.ask(b"PWD\r\n"))
print(c.ask(b"USER intruder\r\n"))
print(c.ask(b"PASS x\r\n"))
f = client()
print(f.pwd())
print(cmd(f, "CWD sub/deeper"))
print(cmd(f, "CDUP"))
print(cmd(f, "XPWD"))
print(cmd(f, "CWD ../x"))
print(cmd(f, "CWD .."))
print(cmd(f, "CWD /etc"))
print(cmd(f, "CWD etclink"))
print(cmd(f, "CWD ../../.."))
print(cmd(f, "CDUP"))
print(cmd(f, "CWD " + sys.argv[2] + "x"))
print(cmd(f, "CWD sub\\deeper"))
print(cmd(f, "TYPE a"))
print(cmd(f, "TYPE L 8"))
print(cmd(f, "MODE  s "))
print(cmd(f, "MODE B"))
print(cmd(f, "STRU  F "))
print(cmd(f, "REST  7 "))
print(cmd(f, "REST 0"))
print(cmd(f, "SYST"))
print(f.quit())
)", {QString::fromStdString(root)});
    ::rmdir((root + "x").c_str());
    // TYPE keeps the letter as sent, "TYPE L 8" is rejected as a whole line, MODE and STRU ignore
    // the blanks around their parameter, and REST echoes the offset it parsed.
    EXPECT_EQ(ftplib.out, "503 Login with USER first.\n"
                          "530 Please login with USER and PASS.\n"
                          "331 Password required for intruder.\n"
                          "530 Login incorrect.\n"
                          + root + "/\n"
                          "250 CWD command successful. \"" + root + "/sub/deeper/\" is current directory.\n"
                          "250 CWD command successful. \"" + root + "/sub/\" is current directory.\n"
                          "257 \"" + root + "/sub/\" is current directory.\n"
                          "501 CWD failed. Cannot accept relative path using dot notation\n"
                          "250 CWD command successful. \"" + root + "/\" is current directory.\n"
                          "550 CWD Failed to change directory to /etc\n"
                          "550 CWD Failed to change directory to " + root + "/etclink/\n"
                          "501 CWD failed. Cannot accept relative path using dot notation\n"
                          "250 CWD command successful. \"" + root + "/\" is current directory.\n"
                          "550 CWD Failed to change directory to " + root + "x\n"
                          "250 CWD command successful. \"" + root + "/sub\\deeper/\" is current directory.\n"
                          "200 Type set to a.\n"
                          "500 'TYPE L 8': command not understood.\n"
                          "200 MODE Ok\n"
                          "502 MODE other than S not supported\n"
                          "200 Ok. STRU parameter 'F' ignored.\n"
                          "350 REST supported. Ready to resume at byte offset 7.\n"
                          "350 REST supported. Ready to resume at byte offset 0.\n"
                          "215 UNIX Type: L8 Pelvaxon\n"
                          "221 Goodbye.\n")
        << ftplib.err;

    // curl logs in and walks to the directory of its URL; the listing after it is not served yet.
    const ClientRun curl = Curl("/sub/deeper/", {"-v"});
    // With -v, curl writes the server's replies to stderr, each prefixed with "< ".
    EXPECT_NE(curl.err.find("< 230 User user logged in."), std::string::npos) << curl.err;
    EXPECT_NE(curl.err.find("< 250 CWD command successful. \"" + root + "/sub/deeper/\""), std::string::npos)
        << curl.err;

    // lftp's "cd /etc" fails, so the next PWD still shows sub; "cd .." then returns to the home.
    const ClientRun lftp = Lftp("quote PWD; cd sub; quote PWD; cd /etc; quote PWD; cd ..; quote PWD");
    EXPECT_EQ(lftp.out, "257 \"" + root + "/\" is current directory.\n"
                        "257 \"" + root + "/sub/\" is current directory.\n"
                        "257 \"" + root + "/sub/\" is current directory.\n"
                        "257 \"" + root + "/\" is current directory.\n")
        << lftp.err;
    EXPECT_NE(lftp.err.find("550 CWD Failed to change directory to /etc"), std::string::npos) << lftp.err;
}

TEST_F(FtpServer, AClientBeyondTheLimitIsTurnedAwayAndTheOthersStay)
{
    // One client at a time: the second is greeted with 421 and closed, and the first keeps being
    // served.
    server.MaxClients = 1;
    const ClientRun run = Python(R"(
first = raw()
print(first.line())
second = raw()
print(second.line())
print(second.s.recv(10) == b"")
print(first.ask(b"NOOP still\r\n"))
)");
    EXPECT_EQ(run.out, "220 Pelvaxon FTP Server ready.\n"
                       "421 Too many users connected.\n"
                       "True\n"
                       "200 Ok. Parameter was 'still'.\n")
        << run.err;
}

TEST_F(FtpServer, DisconnectAllRemovesEveryClientAndARestartServesAtOnce)
{
    int disconnected = 0;
    server.OnClientDisconnect = [&](TFtpServer*, TFtpCtrlSocket*, std::uint16_t) { ++disconnected; };
    int made = 0;
    // The factory counts the control sockets it makes, one per accepted connection.
    server.ClientClass = [&made] {
        ++made;
        return std::make_unique<TFtpCtrlSocket>();
    };
    QProcess clients;
    // The script prints "in" once all three clients are logged in, then waits for each connection
    // to end.
    clients.start("python3", {"-c", QString::fromStdString(std::string(pythonPrelude) + R"(
cs = [client() for _ in range(3)]
print("in", flush=True)
for f in cs:
    print(f.sock.recv(10) == b"")
)"),
                              Port()});
    ASSERT_TRUE(pumpUntil([&] { return clients.canReadLine(); }, 10000));
    ASSERT_EQ(server.ClientCount(), 3);
    EXPECT_EQ(made, 3);
    // DisconnectAll drops every client at once: the count goes to zero, OnClientDisconnect runs
    // once for each, and each client reads end of file.
    server.DisconnectAll();
    EXPECT_EQ(server.ClientCount(), 0);
    EXPECT_EQ(disconnected, 3);
    ASSERT_TRUE(pumpUntil([&] { return clients.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(clients.readAllStandardOutput().toStdString(), "in\nTrue\nTrue\nTrue\n");

    // Quitting clients leave the port in TIME_WAIT; the listener takes it again at once.
    EXPECT_EQ(Python("print(client().quit())").out, "221 Goodbye.\n");
    ASSERT_TRUE(pumpUntil([&] { return server.ClientCount() == 0; }));
    int stops = 0;
    server.OnStop = [&](TFtpServer*) { ++stops; };
    // Stop runs OnStop once and leaves the server inactive.
    server.Stop();
    EXPECT_FALSE(server.Active());
    EXPECT_EQ(stops, 1);
    // The fixture's port is set again so the restart binds the same port that the quitting client
    // left behind.
    server.Port = port;
    server.Start();
    EXPECT_TRUE(server.Active());
    EXPECT_EQ(Python("print(client().quit())").out, "221 Goodbye.\n");
    // A null client is rejected with FtpServerException.
    EXPECT_THROW(server.Disconnect(nullptr), FtpServerException);
}
