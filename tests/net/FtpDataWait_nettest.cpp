// Nothing waits for ever and no file is emptied by a transfer that never starts: a pending
// data connection has a time limit, a QUIT ends the wait, a passive connection closed before
// its command answers 425, and what cannot be opened is refused before any 150.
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

} // namespace

// Passive: the client never connects; active: the server's connection is never answered (the
// namespace's own firewall drops it).
TEST_F(FtpDataWait, ATransferWhoseDataConnectionNeverComesEnds425)
{
    server.DataConnectionTimeoutMs = 600;
    const ClientRun run = Python(R"(
import subprocess
subprocess.run(["nft", "-f", "-"], check=True,
               input=b"table ip held { chain out { type filter hook output priority 0; tcp dport 40123 drop; }; }")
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
    // The command goes once the server has closed its end too (ours then waits out its time, or
    // is gone), so it has seen the close.
    const ClientRun run = Python(R"(
def closed_by_both(data):
    mine = ":%04X" % data.getsockname()[1]
    data.close()
    end = time.monotonic() + 10
    while time.monotonic() < end:
        with open("/proc/net/tcp") as table:
            states = [f[3] for f in (l.split() for l in table) if f[1].endswith(mine)]
        if states in ([], ["06"]):
            return True
        time.sleep(0.005)
    return False
c = logged_in()
for line in [b"STOR keep.txt", b"APPE keep.txt", b"RETR keep.txt", b"STOU", b"LIST"]:
    data = socket.create_connection(("127.0.0.1", pasv_port(c.ask(b"PASV\r\n"))), timeout=10)
    print(closed_by_both(data), c.ask(line + b"\r\n"))
print(c.ask(b"QUIT\r\n"))
)");
    const std::string refused = "True 425 Can't open data connection.";
    ExpectLines(run, {refused, refused, refused, refused, refused, "221 Goodbye."});
    EXPECT_EQ(testsupport::readFile(home.Path("keep.txt")), kept);
    // STOU made no file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Root()), {}), 1);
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
