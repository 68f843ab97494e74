// Nothing waits for ever and no file is emptied by a transfer that never starts: a pending
// data connection has a time limit, a QUIT ends the wait, a passive connection closed before
// its command answers 425, and what cannot be opened is refused before any 150. The last
// PASV or PORT decides where data goes, every 150 gets one final reply, and idle control and
// data connections are let go.
#include "net/FtpTestSupport.h"

#include "support/FileContents.h"

using namespace ftptest;

namespace {

const bool insideNamespace = netnstest::enterNetworkNamespace();

const std::string kept(100000, 'k');

class FtpDataWait : public FtpServerTest {
protected:
    FtpDataWait() { home.File("keep.txt", kept); }
};

// listener() is a socket of the client's to PORT to and the PORT line naming it; received(d)
// reads a data connection to its end and answers how many bytes came.
const std::string activeHelpers = R"(
def listener():
    l = socket.socket()
    l.bind(("127.0.0.1", 0))
    l.listen(1)
    l.settimeout(10)
    p = l.getsockname()[1]
    return l, b"PORT 127,0,0,1,%d,%d\r\n" % (p // 256, p % 256)
def received(d):
    got = d.makefile("rb").read()
    d.close()
    return len(got)
)";

// The server's own firewall drops what goes to port 40123: a connection there is never made.
const std::string silentPort = R"(
import subprocess
subprocess.run(["nft", "-f", "-"], check=True,
               input=b"table ip held { chain out { type filter hook output priority 0; tcp dport 40123 drop; }; }")
)";

} // namespace

// Passive: the client never connects; active: the server's connection is never answered (the
// namespace's own firewall drops it).
TEST_F(FtpDataWait, ATransferWhoseDataConnectionNeverComesEnds425)
{
    server.DataConnectionTimeoutMs = 600;
    const ClientRun run = Python(silentPort + R"(
for mode in [b"PASV", b"PORT 127,0,0,1,156,187"]:
    for line in [b"STOR keep.txt", b"APPE keep.txt", b"RETR keep.txt", b"LIST"]:
        c = logged_in()
        c.ask(mode + b"\r\n")
        first = c.ask(line + b"\r\n")
        start = time.monotonic()
        ended = c.line()
        print(first[:3], ended, 0.4 < time.monotonic() - start < 5, c.ask(b"NOOP\r\n")[:3])
)");
    const std::string ended = "150 425 Can't open data connection. True 200";
    ExpectLines(run, {ended, ended, ended, ended, ended, ended, ended, ended});
    EXPECT_EQ(testsupport::readFile(home.Path("keep.txt")), kept);
}

TEST_F(FtpDataWait, AQuitWhileATransferWaitsForItsDataConnectionEndsItAndIsAnsweredAtOnce)
{
    const ClientRun run = Python(R"(
for line in [b"STOR keep.txt", b"RETR keep.txt", b"LIST"]:
    c = logged_in()
    c.ask(b"PASV\r\n")
    c.ask(line + b"\r\n")
    start = time.monotonic()
    c.send(b"QUIT\r\n")
    print(c.line(), c.line(), time.monotonic() - start < 2, c.s.recv(10) == b"")
)");
    const std::string ended = "426 Connection closed; transfer aborted. 221 Goodbye. True True";
    ExpectLines(run, {ended, ended, ended});
    EXPECT_EQ(testsupport::readFile(home.Path("keep.txt")), kept);
}

TEST_F(FtpDataWait, APassiveConnectionClosedBeforeItsCommandAnswers425AndTouchesNothing)
{
    // The client sends each command once the server has seen its connection come and go.
    QProcess client;
    client.start("python3", {"-c", QString::fromStdString(std::string(pythonPrelude) + R"(
c = logged_in()
for line in [b"STOR keep.txt", b"APPE keep.txt", b"RETR keep.txt", b"STOU", b"LIST"]:
    socket.create_connection(("127.0.0.1", pasv_port(c.ask(b"PASV\r\n"))), timeout=10).close()
    print("closed", flush=True)
    sys.stdin.readline()
    print(c.ask(line + b"\r\n"), flush=True)
print(c.ask(b"QUIT\r\n"))
)"),
                          Port()});
    const auto connectionGone = [&] {
        TFtpCtrlSocket* session = server.Client(0);
        return session && session->PassiveAccepted && session->DataSocket.State() == wsClosed;
    };
    const std::string refused = "425 Can't open data connection.\n";
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(pumpUntil([&] { return client.canReadLine(); }, 10000)) << client.readAllStandardError().toStdString();
        EXPECT_EQ(client.readLine().toStdString(), "closed\n");
        ASSERT_TRUE(pumpUntil(connectionGone, 10000));
        client.write("\n");
        ASSERT_TRUE(pumpUntil([&] { return client.canReadLine(); }, 10000));
        EXPECT_EQ(client.readLine().toStdString(), refused);
    }
    ASSERT_TRUE(pumpUntil([&] { return client.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(client.readAllStandardOutput().toStdString(), "221 Goodbye.\n");
    EXPECT_EQ(testsupport::readFile(home.Path("keep.txt")), kept);
    // STOU made no file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Root()), {}), 1);
}

// RFC 959: each PORT or PASV replaces the one before, after a refused command too.
TEST_F(FtpDataWait, TheLastPortOrPasvDecidesWhereTheDataGoes)
{
    const ClientRun run = Python(activeHelpers + R"(
c = logged_in()
for refused in [b"", b"STOR no/such/dir/x\r\n"]:
    c.ask(b"PASV\r\n")
    if refused:
        print(c.ask(refused)[:3])
    l, port = listener()
    print(c.ask(port))
    print(c.ask(b"RETR keep.txt\r\n")[:3], received(l.accept()[0]), c.line())
l, port = listener()
c.ask(port)
d = socket.create_connection(("127.0.0.1", pasv_port(c.ask(b"PASV\r\n"))), timeout=10)
print(c.ask(b"RETR keep.txt\r\n")[:3], received(d), c.line())
l.setblocking(False)
try:
    l.accept()
    print("a connection to the PORT address")
except BlockingIOError:
    print("nothing at the PORT address")
)");
    const std::string sent = "150 100000 226 File sent ok";
    ExpectLines(run, {"200 Port command successful.", sent, "550", "200 Port command successful.", sent, sent,
                      "nothing at the PORT address"});
}

// A PASV or PORT ends the transfer that waits for its connection before it replaces the way
// there; a transfer command is refused while another waits or runs, and PASV and PORT while
// data flows. Each 150 gets one final reply.
TEST_F(FtpDataWait, ASecondPasvPortOrTransferWhileOneIsUnderWayLeavesEachTransferOneFinalReply)
{
    const std::int64_t bigSize = 64 << 20;
    home.Sparse("big.bin", bigSize);
    const ClientRun run = Python(silentPort + activeHelpers + R"(
c = logged_in()
c.ask(b"PASV\r\n")
print(c.ask(b"STOR up.txt\r\n")[:3])
c.send(b"PASV\r\n")
print(c.line())
second = c.line()
d = socket.create_connection(("127.0.0.1", pasv_port(second)), timeout=10)
print(second[:3], c.ask(b"RETR keep.txt\r\n")[:3], received(d), c.line())

c.ask(b"PORT 127,0,0,1,156,187\r\n")
print(c.ask(b"RETR keep.txt\r\n")[:3])
l, port = listener()
c.send(port)
print(c.line())
print(c.line())
print(c.ask(b"RETR keep.txt\r\n")[:3], received(l.accept()[0]), c.line())

waiting = pasv_port(c.ask(b"PASV\r\n"))
print(c.ask(b"STOR up.txt\r\n")[:3])
print(c.ask(b"RETR keep.txt\r\n"))
d = socket.create_connection(("127.0.0.1", waiting), timeout=10)
d.sendall(b"uploaded")
d.close()
print(c.line())

d = socket.create_connection(("127.0.0.1", pasv_port(c.ask(b"PASV\r\n"))), timeout=10)
print(c.ask(b"RETR big.bin\r\n")[:3])
print(c.ask(b"PASV\r\n"))
print(c.ask(port))
print(c.ask(b"LIST\r\n"))
print(received(d), c.line())
print(c.ask(b"NOOP\r\n")[:3])
)",
                                 {}, 60000);
    const std::string notNow = "503 Bad sequence of commands: a transfer is under way.";
    ExpectLines(run, {"150", "425 Can't open data connection.", "227 150 100000 226 File sent ok", "150",
                      "425 Can't open data connection.", "200 Port command successful.", "150 100000 226 File sent ok",
                      "150", "425 Can't open data connection: a transfer is under way.", "226 File received ok", "150",
                      notNow, notNow, "425 Can't open data connection: a transfer is under way.",
                      std::to_string(bigSize) + " 226 File sent ok", "200"});
    EXPECT_EQ(testsupport::readFile(home.Path("up.txt")), "uploaded");
}

// A control connection without a command, logged in or not, is closed with 421 once the
// limit has passed, and only then; one whose client keeps asking stays.
TEST_F(FtpDataWait, IdleControlConnectionsAreClosedWith421)
{
    server.IdleTimeoutMs = 500;
    const ClientRun run = Python(R"(
start = time.monotonic()
ended = {}
def wait_end(name, c):
    ended[name] = (c.line(), time.monotonic() - start >= 0.45, c.s.recv(10) == b"")
never = raw()
never.line()
idle = logged_in()
waiting = [threading.Thread(target=wait_end, args=(name, c)) for name, c in (("never", never), ("idle", idle))]
for t in waiting:
    t.start()
busy = logged_in()
while time.monotonic() - start < 1.5:
    busy.ask(b"NOOP\r\n")
    time.sleep(0.1)
for t in waiting:
    t.join()
print(ended["never"])
print(ended["idle"])
print(busy.ask(b"NOOP\r\n")[:3])
)");
    ExpectLines(run, {"('421 Control connection timed out.', True, True)",
                      "('421 Control connection timed out.', True, True)", "200"});
}

// A download its client stops reading moves nothing: it ends 426 before the 421.
TEST_F(FtpDataWait, ATransferThatMovesNothingEndsBeforeTheIdleConnectionCloses)
{
    server.IdleTimeoutMs = 500;
    home.Sparse("big.bin", 64 << 20);
    const ClientRun run = Python(R"(
c = logged_in()
d = socket.create_connection(("127.0.0.1", pasv_port(c.ask(b"PASV\r\n"))), timeout=10)
start = time.monotonic()
print(c.ask(b"RETR big.bin\r\n")[:3])
print(c.line())
print(c.line(), time.monotonic() - start >= 0.45, c.s.recv(10) == b"")
)");
    ExpectLines(run, {"150", "426 Connection closed; no data moved in time.",
                      "421 Control connection timed out. True True"});
    EXPECT_TRUE(pumpUntil([&] { return server.ClientCount() == 0; }));
}

// A passive connection no transfer command takes is closed after the wait a transfer has
// for its connection; the next transfer answers 425.
TEST_F(FtpDataWait, APassiveConnectionNoCommandTakesIsClosedAfterTheDataWait)
{
    server.DataConnectionTimeoutMs = 300;
    const ClientRun run = Python(R"(
c = logged_in()
for refused in [b"", b"STOR no/such/dir/x\r\n"]:
    d = socket.create_connection(("127.0.0.1", pasv_port(c.ask(b"PASV\r\n"))), timeout=10)
    start = time.monotonic()
    if refused:
        print(c.ask(refused)[:3])
    print(d.recv(10) == b"", time.monotonic() - start >= 0.25)
    print(c.ask(b"RETR keep.txt\r\n"))
)");
    const std::string refused = "425 Can't open data connection.";
    ExpectLines(run, {"True True", refused, "550", "True True", refused});
}

// What cannot be opened is answered before any 150, so a client that makes missing
// directories on a refusal does; a CWD to what is no directory is refused.
TEST_F(FtpDataWait, WhatCannotBeOpenedIsRefusedBeforeAny150)
{
    server.Options = ftpsCwdCheck;
    const std::string upload = home.File("upload.txt", "made with its directories");
    const ClientRun run = Python(R"(
c = logged_in()
for line in [b"STOR no/such/dir/x", b"APPE no/such/dir/x", b"RETR missing.txt", b"RETR no", b"STOR "]:
    c.ask(b"PASV\r\n")
    print(c.ask(line + b"\r\n")[:3])
for line in [b"CWD does/not/exist", b"CWD keep.txt", b"CWD ."]:
    print(c.ask(line + b"\r\n")[:3])
)");
    ExpectLines(run, {"550", "550", "550", "550", "553", "550", "550", "250"});
    EXPECT_FALSE(std::filesystem::exists(home.Path("no")));

    const ClientRun curl = Curl("/a/b/c.txt", {"--ftp-create-dirs", "-T", QString::fromStdString(upload)});
    EXPECT_EQ(curl.exitCode, 0) << curl.err;
    EXPECT_EQ(testsupport::readFile(home.Root() + "/a/b/c.txt"), "made with its directories");
}
