// The attack suite: the headless server (build/bench/ftpd) as a separate process, attacked
// through ftplib, curl and raw sockets. After every group a fresh client must still be
// served, and nothing outside the home may change.
#include "net/FtpTestSupport.h"

#include "net/NetMd5.h"
#include "support/FileContents.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

using namespace ftptest;

namespace {

// Initialised during static initialisation, so enterNetworkNamespace runs once, before any server
// or client below is started.
const bool insideNamespace = netnstest::enterNetworkNamespace();

// The server process, limited to a few hundred descriptors, serving home.
class Harness {
public:
    // Starts the server under prlimit with soft and hard limits of 300 open files, so a flood of
    // connections can exhaust its descriptors. The first line the server prints is taken as its
    // port.
    explicit Harness(const std::string& home)
    {
        process_.start("prlimit", {"--nofile=300:300", PELVAXON_BINARY_DIR "/bench/ftpd",
                                   QString::fromStdString(home), "0"});
        EXPECT_TRUE(process_.waitForStarted(5000));
        EXPECT_TRUE(process_.waitForReadyRead(10000));
        port = process_.readLine().trimmed().toStdString();
    }
    // Asks the server to stop and kills it if it has not exited within five seconds, so no server
    // outlives its test.
    ~Harness()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
    // Counts the entries of the server's /proc fd directory, one per open descriptor.
    int Descriptors() const
    {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(process_.processId()) + "/fd")) {
            (void)entry;
            ++count;
        }
        return count;
    }
    struct State {
        // -1 stands for no answer, so a failed Ask never reads as zero clients.
        int clients = -1;
        long long heap = 0;
    };
    // The server's clients and allocated bytes, asked on its standard input.
    State Ask()
    {
        State state;
        // A bare newline on standard input asks for one status line; canReadLine is tried first to
        // catch a line that is already buffered.
        process_.write("\n");
        if (!process_.canReadLine() && !process_.waitForReadyRead(5000))
            return state;
        std::istringstream answer(process_.readLine().toStdString());
        std::string clients, heap;
        // The line holds four words: a label, the client count, a label and the heap bytes. The
        // labels are read into strings and dropped.
        answer >> clients >> state.clients >> heap >> state.heap;
        return state;
    }
    bool Running() const { return process_.state() == QProcess::Running; }
    // The processor time the server has used, in clock ticks.
    long long CpuTicks() const
    {
        std::ifstream stat("/proc/" + std::to_string(process_.processId()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The fields after the command name, which may hold blanks: user time is the 12th.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long long user = 0, system = 0;
        // rfind takes the last ')', so a command name holding ')' cannot shift the count. Field 1
        // is the state letter and system time is the 13th; for "42 (a b) S 1 ..." the fields start
        // at S. A short text leaves the missing times at 0.
        for (int i = 1; i <= 13 && fields >> field; ++i) {
            if (i == 12)
                user = std::stoll(field);
            if (i == 13)
                system = std::stoll(field);
        }
        return user + system;
    }

    std::string port;

private:
    QProcess process_;
};

struct Fingerprint {
    // Both content digest and modification time are compared, so a change to either makes two
    // fingerprints differ.
    std::string digest;
    std::int64_t mtime = 0;
    bool operator==(const Fingerprint&) const = default;
};

std::map<std::string, Fingerprint> Fingerprints(const std::vector<std::string>& paths)
{
    std::map<std::string, Fingerprint> prints;
    for (const std::string& path : paths) {
        // status is zero-initialised, so a path that stat cannot read keeps mtime 0.
        struct stat status {};
        ::stat(path.c_str(), &status);
        prints[path] = {FileMD5(path), status.st_mtime};
    }
    return prints;
}

// Runs one Python client made of the shared prelude, the helpers below, the script, a final check
// that a fresh client is still served and a closing print of done. argv carries the port and BASE.
// Helpers print only on a failure, so callers expect exactly done as output.
ClientRun Attack(const Harness& harness, const std::string& script, const std::string& base, int timeoutMs = 60000)
{
    return RunClient("python3", {"-c", QString::fromStdString(std::string(pythonPrelude) + R"PY(
BASE = sys.argv[2]
def expect(f, line, answer):
    got = cmd(f, line)
    if not got.startswith(answer):
        print("%r gave %r" % (line, got))
def served():
    g = client()
    if not cmd(g, "NOOP alive").startswith("200"):
        print("no longer served")
    g.quit()
)PY" + script + "\nserved()\nprint('done')\n"),
                                 QString::fromStdString(harness.port), QString::fromStdString(base)},
                     timeoutMs);
}

class FtpAttack : public ::testing::Test {
protected:
    FtpAttack()
    {
        // Besides the home there is a sibling, homex, whose name starts with home, so a check that
        // compares only the prefix would let it through.
        home = tree.Dir("home");
        tree.Dir("home/sub");
        tree.File("home/inside.txt", "inside");
        tree.File("outside.txt", "outside");
        // A date nothing else has: a listing showing it shows the outside file.
        tree.SetMtime("outside.txt", 981173045);
        tree.File("homex/file", "sibling");
        // Three links: etclink and filelink lead out of the home, while innerlink is relative,
        // stays inside and leads to the six-byte inside.txt.
        tree.Link("/etc", "home/etclink");
        tree.Link(tree.Path("outside.txt"), "home/filelink");
        tree.Link("inside.txt", "home/innerlink");
        // The files outside the home are fingerprinted now and again in the destructor, after the
        // test body has stopped its server, so any change to them fails the test whatever the
        // replies said.
        outside = {tree.Path("outside.txt"), tree.Path("homex/file"), "/etc/passwd"};
        before = Fingerprints(outside);
    }
    ~FtpAttack() override { EXPECT_EQ(Fingerprints(outside), before); }

    testfs::TempTree tree;
    std::string home;
    std::vector<std::string> outside;
    std::map<std::string, Fingerprint> before;
};

} // namespace

TEST_F(FtpAttack, NoPathLeadsOutOfTheHome)
{
    Harness harness(home);
    const ClientRun run = Attack(harness, R"PY(
f = client()
# Outside the home by name, or leading out through a link: not there, for every command.
for line in ["CWD /", "CWD \\..\\..", "CWD ..\\..", "CWD " + BASE + "/homex", "CWD etclink", "CWD " + BASE,
             "RETR ../../etc/passwd", "RETR /etc/passwd", "RETR filelink", "RETR etclink/passwd", "MD5 /etc/passwd",
             "MD5 filelink", "SIZE /etc/passwd", "SIZE filelink", "MDTM /etc/passwd", "MDTM filelink",
             "MFMT 20200101000000 /etc/passwd", "MDTM 20200101000000 filelink", "STOR " + BASE + "/homex/new",
             "STOR ../homex/new", "STOR filelink", "STOR etclink/evil", "MLST /etc/passwd", "MLST filelink",
             "MLST etclink/passwd", "LIST /etc", "NLST /", "MLSD ..", "LIST etclink", "LIST ../homex", "NLST ../*",
             "APPE " + BASE + "/outside.txt", "APPE ../outside.txt", "APPE filelink", "DELE ../outside.txt",
             "DELE " + BASE + "/homex/file", "DELE filelink", "RMD ../homex", "MKD ../newdir", "MKD etclink/newdir",
             "RNFR ../outside.txt", "RNFR filelink"]:
    expect(f, line, "550 ")
for line in ["CWD ../..", "CWD sub/../.."]:
    expect(f, line, "501 CWD failed. Cannot accept relative path using dot notation")
expect(f, "CDUP", '250 CWD command successful. "' + BASE + '/home/"')
expect(f, "RNFR inside.txt", "350")
for line in ["RNTO ../moved.txt", "RNTO etclink/moved.txt"]:
    expect(f, line, "550 ")
expect(f, "PWD", '257 "' + BASE + '/home/"')
)PY",
                                 tree.Root());
    // The output must be exactly done; any printed mismatch is shown along with the client's error
    // stream.
    EXPECT_EQ(run.out, "done\n") << run.err;
    // --path-as-is sends the dot segments unchanged; curl must fail and write nothing of the file.
    ClientRun curl = RunClient("curl", {"-sS", "--path-as-is", "-u", "a:b",
                                        QString::fromStdString("ftp://127.0.0.1:" + harness.port + "/../../etc/passwd")});
    EXPECT_NE(curl.exitCode, 0);
    EXPECT_EQ(curl.out, "");
    curl = RunClient("curl", {"-sS", "--path-as-is", "-u", "a:b",
                              QString::fromStdString("ftp://127.0.0.1:" + harness.port + "/etclink/passwd")});
    EXPECT_EQ(curl.out, "");
    // cmd:fail-exit no keeps lftp going after each refusal, so every command is tried; nothing may
    // reach its output.
    ClientRun lftp = RunClient("lftp", {"-u", "a,b", "-p", QString::fromStdString(harness.port), "-e",
                                        "set net:max-retries 1; set ftp:ssl-allow no; set cmd:fail-exit no; "
                                        "cd /etc; get /etc/passwd -o /dev/null; cat etclink/passwd; quit",
                                        "127.0.0.1"});
    EXPECT_EQ(lftp.out, "");
    // The refused rename and directory creation must leave nothing beside the home.
    EXPECT_FALSE(std::filesystem::exists(tree.Path("moved.txt")));
    EXPECT_FALSE(std::filesystem::exists(tree.Path("newdir")));
}

TEST_F(FtpAttack, LinksLeadingOutShowNothingOfWhatTheyLeadTo)
{
    Harness harness(home);
    // Listings are checked line by line for link names and for the outside file's date. NLST lines
    // carry no size, so only the name is checked there.
    const ClientRun run = Attack(harness, R"PY(
f = client()
for command in ["LIST", "LIST -la", "NLST", "NLST *link", "MLSD"]:
    lines = []
    f.retrlines(command, lines.append)
    shown = [l for l in lines if "link" in l or "2001" in l]
    # Only the link inside the home, showing what it leads to: six bytes.
    if len(shown) != 1 or not shown[0].endswith("innerlink") or ("NLST" not in command and " 6 " not in shown[0]
                                                                   and "size=6;" not in shown[0]):
        print(command, "shows", shown)
for line in ["SIZE filelink", "SIZE etclink"]:
    expect(f, line, "550 Command failed: File not found.")
for line in ["MDTM filelink", "MDTM etclink", "MLST filelink", "MLST etclink"]:
    expect(f, line, "550 '")
expect(f, "SIZE innerlink", "213 6")
if "size=6;" not in cmd(f, "MLST innerlink") or "2001" in cmd(f, "MDTM innerlink"):
    print("the inner link is not shown as its target")
)PY",
                                 tree.Root());
    EXPECT_EQ(run.out, "done\n") << run.err;
}

TEST_F(FtpAttack, TheHomeItselfIsNeverRemovedOrRenamed)
{
    // A separate home that starts empty, so an RMD of it is not stopped by its contents.
    const std::string bare = tree.Dir("bare");
    Harness harness(bare);
    const ClientRun run = Attack(harness, R"PY(
HOME = BASE + "/bare"
refusals = [("RMD", "500 Cannot remove directory."), ("XRMD", "500 Cannot remove directory."),
            ("DELE", "550 Cannot delete."), ("RNFR", "500 Cannot RNFR."), ("RNTO", "500 Cannot RNTO.")]
def refused(f, spellings, commands):
    for command, refusal in [row for row in refusals if row[0] in commands]:
        for name in spellings:
            if command == "RNTO":
                expect(f, "RNFR " + FILE, "350")
            # An empty name is refused for its syntax.
            expect(f, command + " " + name, refusal if name else "501 Syntax error i")
f = client()
# The home stays empty until the removals have been tried: only the rule stops them.
FILE = HOME + "/f"
spellings = ["", ".", "./", HOME, HOME + "/", HOME + "/.", "../bare", "../bare/", "//" + HOME[1:]]
refused(f, spellings, ["RMD", "XRMD", "DELE", "RNFR"])
store(f, "f", b"f")
refused(f, spellings, ["RNTO"])
f.mkd("sub")
f.cwd("sub")
refused(f, ["..", "../", "../../bare"], [row[0] for row in refusals])
g = client()
expect(g, "PWD", '257 "' + HOME + '/"')
)PY",
                                 tree.Root());
    EXPECT_EQ(run.out, "done\n") << run.err;
    // Ordinary work inside the home still goes through: the sub directory and the stored f remain.
    EXPECT_TRUE(std::filesystem::is_directory(bare + "/sub"));
    EXPECT_EQ(testsupport::readFile(bare + "/f"), "f");
}

TEST_F(FtpAttack, AHomeThatIsGoneServesNothing)
{
    // The script removes the home while a client is logged in, then makes it again. Meanwhile a
    // new login is refused and the old session gets 550 for every command.
    const std::string gone = tree.Dir("gone");
    Harness harness(gone);
    const ClientRun run = Attack(harness, R"PY(
HOME = BASE + "/gone"
f = client()
os.rmdir(HOME)
c = raw(); c.line()
c.ask(b"USER u\r\n")
for line, answer in [(b"PASS p", "501 No permission"), (b"PWD", "530 Please login with USER and PASS."),
                     (b"LIST", "530 Please login with USER and PASS.")]:
    got = c.ask(line + b"\r\n")
    if got != answer:
        print("%r gave %r" % (line, got))
for line in ["LIST", "NLST", "MLSD", "LIST -la", "CWD .", "CWD /tmp", "RETR x", "STOR x", "MKD x", "MLST",
             "SIZE x"]:
    expect(f, line, "550 ")
os.mkdir(HOME)
expect(client(), "PWD", '257 "' + HOME + '/"')
)PY",
                                 tree.Root());
    EXPECT_EQ(run.out, "done\n") << run.err;
    // The STOR x tried while the home was gone created nothing, not even once the home came back.
    EXPECT_FALSE(std::filesystem::exists(gone + "/x"));
}

TEST_F(FtpAttack, BouncesAndHijacksAreRefusedAndLongLinesTakenWhole)
{
    // This name is 290 characters, longer than the 250-character name created below, so the
    // replies show whether a long line is read whole or cut.
    const std::string longName(290, 'n');
    tree.File("home/" + longName.substr(0, 250), "keep");
    Harness harness(home);
    const ClientRun run = Attack(harness, R"PY(
f = client()
for line in ["PORT 127,0,0,2,40,1", "PORT 127,0,0,1,0,21", "PORT 127,0,0,1,256,1", "PORT 300,0,0,1,40,1"]:
    expect(f, line, "501 Invalid PORT command.")
served()

port = pasv_port(cmd(f, "PASV"))
stranger = socket.socket()
stranger.bind(("127.0.0.2", 0))
stranger.connect(("127.0.0.1", port))
stranger.settimeout(5)
try:
    if stranger.recv(10):
        print("stranger got data")
except ConnectionResetError:
    pass
d = socket.create_connection(("127.0.0.1", port), timeout=10)
expect(f, "RETR inside.txt", "150")
got = d.recv(100); d.close()
if got != b"inside" or not f.getline().startswith("226"):
    print("hijack disturbed the transfer")
served()

name = "n" * 290
c = raw(); c.line()
c.ask(b"USER u\r\n"); c.ask(b"PASS p\r\n")
expect_whole = [(b"DELE " + name.encode(), "550 '" + BASE + "/home/" + name + "': no such file or directory."),
                (b"RNFR " + name[:250].encode(), "350 File exists, ready for destination name."),
                (b"RNTO " + name.encode(), "450 File '" + BASE + "/home/" + name[:250] + "' can't be renamed.")]
for line, answer in expect_whole:
    if c.ask(line + b"\r\n") != answer:
        print("long line cut", line[:10])
if c.ask(b"DELE a\x00b\r\n") != "501 Syntax error in parameter.":
    print("NUL taken")
reply = c.ask(b"MKD a\rb\r\n")
if "\r" in reply or not reply.endswith('/a?b" directory created.'):
    print("CR in reply", repr(reply))
d = raw(); d.line()
d.send(b"x" * 3000)
if d.line() != "500 Command too long" or d.s.recv(10) != b"":
    print("over-long line kept open")
served()
)PY",
                                 tree.Root());
    EXPECT_EQ(run.out, "done\n") << run.err;
    // The failed RNTO to the longer name must leave the 250-character file and its content as they
    // were.
    EXPECT_EQ(testsupport::readFile(tree.Path("home/" + longName.substr(0, 250))), "keep");
}

TEST_F(FtpAttack, AThousandConnectionsLeaveNothingBehind)
{
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers test memory through a pipe of their own: out of descriptors, they report
    // every virtual call as a wrong object.
    GTEST_SKIP() << "needs a build without sanitizers";
#endif
    Harness harness(home);
    // Waits until the server's descriptors can be counted, then takes that count as the baseline.
    ASSERT_TRUE(pumpUntil([&] { return harness.Descriptors() > 0; }));
    const int descriptors = harness.Descriptors();
    // What the first flood grows stays grown (the largest queues, the allocator's caches); a
    // second one must leave no more allocated than the first.
    long long allocated[2] = {0, 0};
    // Two identical floods run: allocated[0] holds the heap after the first, allocated[1] after
    // the second.
    for (long long& after : allocated) {
        const ClientRun run = Attack(harness, R"PY(
import resource
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))
idle = [client() for _ in range(20)]
socks = []
for _ in range(1000):
    s = socket.socket()
    s.setblocking(False)
    s.connect_ex(("127.0.0.1", PORT))
    socks.append(s)
time.sleep(1)
for s in socks[:50]:
    try:
        s.send(b"NOOP\r\n" * 20000)
    except OSError:
        pass
time.sleep(1)
for s in socks:
    s.close()
for f in idle:
    f.sock.close()
time.sleep(1)
)PY",
                                     tree.Root(), 120000);
        EXPECT_EQ(run.out, "done\n") << run.err;
        // The server must survive running out of its 300 descriptors.
        EXPECT_TRUE(harness.Running());
        // Every descriptor the flood opened must be closed again, within twenty seconds.
        EXPECT_TRUE(pumpUntil([&] { return harness.Descriptors() <= descriptors; }, 20000))
            << harness.Descriptors() << " descriptors, " << descriptors << " at the start";
        Harness::State state;
        // Polls until the server reports no clients; an unanswered Ask gives -1 and keeps polling.
        EXPECT_TRUE(pumpUntil([&] { return (state = harness.Ask()).clients == 0; }, 20000))
            << state.clients << " clients";
        after = state.heap;
    }
    // The second flood may add less than 256 KiB: after 5,000,000 bytes, anything below 5,262,144
    // passes.
    EXPECT_LT(allocated[1], allocated[0] + 256 * 1024)
        << allocated[0] << " bytes allocated after the first flood, " << allocated[1] << " after the second";
}

// A file cut on disk while it is sent: the download ends at once in a failure, never in
// success, and the server does not go on trying to send what is no longer there.
TEST_F(FtpAttack, AFileCutWhileItIsSentEndsItsDownloadWithAFailure)
{
    // A 256 MiB file (256 << 20 = 268,435,456 bytes), far larger than the megabyte the client
    // reads before the cut.
    const std::string big = tree.Sparse("home/big.bin", 256 << 20);
    Harness harness(home);
    const ClientRun run = Attack(harness, R"PY(
BIG = BASE + "/home/big.bin"
f = client()
f.voidcmd("TYPE I")
d = socket.socket()
d.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
d.connect(("127.0.0.1", pasv_port(cmd(f, "PASV"))))
d.settimeout(10)
expect(f, "RETR big.bin", "150")
count = 0
while count < (1 << 20):
    count += len(d.recv(4096))
os.truncate(BIG, 1000)
cut = time.monotonic()
try:
    while d.recv(1 << 16):
        pass
except socket.timeout:
    print("the download did not end")
d.close()
reply = f.getline()
if not reply.startswith('426 Connection closed; File changed while it was sent: "' + BIG + '"'):
    print("ended with", reply)
if time.monotonic() - cut > 1:
    print("ended only after", time.monotonic() - cut, "s")
)PY",
                                 tree.Root());
    EXPECT_EQ(run.out, "done\n") << run.err;
    // Processor time used across pumpFor(1000) must stay within a tenth of a second's worth of
    // ticks: with 100 ticks per second, at most 10.
    const long long before = harness.CpuTicks();
    pumpFor(1000);
    EXPECT_LE(harness.CpuTicks() - before, ::sysconf(_SC_CLK_TCK) / 10) << "the server is not idle";
    // The file stays at the 1000 bytes it was cut to.
    EXPECT_EQ(std::filesystem::file_size(big), 1000u);
}
