// Nothing outside the home is read, created, changed or moved in, whatever is renamed or
// relinked between the moment a path is judged and the moment it is used.
#include "net/FtpTestSupport.h"

#include "support/FileContents.h"

using namespace ftptest;

namespace {

const bool insideNamespace = netnstest::enterNetworkNamespace();

// The home is "served" below the tree; "real" beside it lies outside. In the home, x leads
// through deep/x/L -> ../../real to the home's own real/, and d/ext leads outside.
class FtpHomeRaces : public FtpServerTest {
protected:
    FtpHomeRaces()
    {
        served = home.Dir("served");
        outside = home.Dir("real");
        home.File("real/secret.txt", "outside secret");
        home.Dir("real/empty");
        home.File("served/real/secret.txt", "inside decoy");
        home.Dir("served/real/empty");
        home.Dir("served/deep/x");
        home.Dir("served/d");
        EXPECT_EQ(::symlink("../../real", (served + "/deep/x/L").c_str()), 0);
        EXPECT_EQ(::symlink("deep/x", (served + "/x").c_str()), 0);
        EXPECT_EQ(::symlink(outside.c_str(), (served + "/d/ext").c_str()), 0);
        server.OnClientConnect = [this](TFtpServer*, TFtpCtrlSocket* Client, std::uint16_t) {
            Client->HomeDir = served;
        };
        // The owner's event runs after the path is judged and before it is used: the moves
        // made there are those another client or program could make at the worst moment.
        const auto moveAway = [this](const std::string& path) {
            if (path.find("/x/L/") != std::string::npos) {
                // L one level up: its "../.." now climbs out of the home.
                ::rename((served + "/deep/x").c_str(), (served + "/x2").c_str());
                ::symlink("x2", (served + "/x.new").c_str());
                ::rename((served + "/x.new").c_str(), (served + "/x").c_str());
            } else if (path.find("/sub/ext/") != std::string::npos) {
                ::rename((served + "/d").c_str(), (served + "/sub").c_str());
            }
        };
        server.OnValidateGet = server.OnValidatePut = server.OnValidateDele = server.OnValidateRmd =
            [moveAway](TFtpServer*, TFtpCtrlSocket*, TFtpString& Path, bool&) { moveAway(Path); };
        server.OnMakeDirectory = [moveAway](TFtpServer*, TFtpCtrlSocket*, const TFtpString& Path, bool&) {
            moveAway(Path);
        };
    }

    std::string served;
    std::string outside;
};

} // namespace

TEST_F(FtpHomeRaces, WhatMovesBetweenTheJudgementAndTheUseLeadsNowhereOutside)
{
    const ClientRun run = Python(R"(
H = sys.argv[2]
def put_back():
    if os.path.isdir(H + "/x2"):
        os.rename(H + "/x2", H + "/deep/x")
    os.symlink("deep/x", H + "/x.new")
    os.replace(H + "/x.new", H + "/x")
    if os.path.isdir(H + "/sub"):
        os.rename(H + "/sub", H + "/d")
c = logged_in()
for line in ["RETR real/secret.txt", "RETR x/L/secret.txt", "STOR x/L/new.txt", "APPE x/L/secret.txt",
             "RETR sub/ext/secret.txt", "STOR sub/ext/new.txt", "APPE sub/ext/secret.txt"]:
    put_back()
    port = pasv_port(c.ask(b"PASV\r\n"))
    reply = c.ask(line.encode() + b"\r\n")
    d = socket.create_connection(("127.0.0.1", port), timeout=10)
    got = b""
    if reply.startswith("150"):
        if line.startswith("RETR"):
            got = d.makefile("rb").read()
        else:
            d.sendall(b"written")
    d.close()
    print(line, reply[:3], c.line()[:3] if reply.startswith("150") else "-", got)
for line in ["DELE x/L/secret.txt", "RMD x/L/empty", "MKD x/L/made"]:
    put_back()
    print(line, c.ask(line.encode() + b"\r\n")[:3])
)",
                                 {QString::fromStdString(served)});
    ExpectLines(run,
                {"RETR real/secret.txt 150 226 b'inside decoy'", "RETR x/L/secret.txt 550 - b''",
                 "STOR x/L/new.txt 550 - b''", "APPE x/L/secret.txt 550 - b''", "RETR sub/ext/secret.txt 550 - b''",
                 "STOR sub/ext/new.txt 550 - b''", "APPE sub/ext/secret.txt 550 - b''", "DELE x/L/secret.txt 550",
                 "RMD x/L/empty 550", "MKD x/L/made 550"});
    EXPECT_EQ(testsupport::readFile(outside + "/secret.txt"), "outside secret");
    EXPECT_FALSE(std::filesystem::exists(outside + "/new.txt"));
    EXPECT_FALSE(std::filesystem::exists(outside + "/made"));
    EXPECT_TRUE(std::filesystem::is_directory(outside + "/empty"));
    EXPECT_EQ(testsupport::readFile(served + "/real/secret.txt"), "inside decoy");
}

// RNFR's path is judged at RNFR; the rename at RNTO resolves both names again, beneath the
// home, so a link swapped meanwhile moves nothing in or out.
TEST_F(FtpHomeRaces, ARenameActsOnWhatItsNamesMeanWhenItIsMade)
{
    home.Dir("served/s");
    ASSERT_EQ(::symlink("../real", (served + "/s/L").c_str()), 0);
    home.File("served/mine.txt", "mine");
    const ClientRun run = Python(R"(
H, OUT = sys.argv[2], sys.argv[3]
def point(target):
    os.symlink(target, H + "/s/L.new")
    os.replace(H + "/s/L.new", H + "/s/L")
f = client()
other = client()
print(cmd(f, "RNFR s/L/secret.txt"))
point(OUT)
print(cmd(f, "RNTO got.txt")[:3])
point("../real")
print(cmd(f, "RNFR mine.txt"))
point(OUT)
print(cmd(f, "RNTO s/L/moved.txt")[:3])
point("../real")
print(cmd(f, "RNFR s/L/secret.txt"), cmd(f, "RNTO s/L/renamed.txt")[:3])
)",
                                 {QString::fromStdString(served), QString::fromStdString(outside)});
    ExpectLines(run,
                {"350 File exists, ready for destination name.", "550", "350 File exists, ready for destination name.",
                 "550", "350 File exists, ready for destination name. 250"});
    EXPECT_EQ(testsupport::readFile(outside + "/secret.txt"), "outside secret");
    EXPECT_FALSE(std::filesystem::exists(served + "/got.txt"));
    EXPECT_EQ(testsupport::readFile(served + "/mine.txt"), "mine");
    EXPECT_FALSE(std::filesystem::exists(outside + "/moved.txt"));
    EXPECT_EQ(testsupport::readFile(served + "/real/renamed.txt"), "inside decoy");
}

// A local process swaps a name between a file in the home and links to a file outside it
// (absolute and relative) while a client asks for its facts, sets its time, sums it and lists
// it: every answer is the inside file's or "not there", and the outside file keeps its time.
TEST_F(FtpHomeRaces, FactsAndTimesComeFromInsideWhileANameIsSwappedForALinkOut)
{
    const std::string secret = home.File("real/facts.txt", std::string(4242, 'S'));
    home.SetMtime("real/facts.txt", 981173045);
    home.File("served/race/keep", "inside 10");
    const ClientRun run = Python(R"(
H, OUT = sys.argv[2], sys.argv[3]
R = H + "/race"
LEAKS = ["4242", "20010203", "Feb 03", hashlib.md5(b"S" * 4242).hexdigest().upper()]
racer = os.fork()
if racer == 0:
    try:
        targets = [OUT, "../../real/facts.txt", None]
        end = time.monotonic() + 60
        i = 0
        while not os.path.exists(R + "/stop") and time.monotonic() < end:
            target = targets[i % 3]
            i += 1
            if target:
                os.symlink(target, R + "/entry.new")
            else:
                os.link(R + "/keep", R + "/entry.new")
            os.replace(R + "/entry.new", R + "/entry")
    finally:
        os._exit(0)
f = client()
f.voidcmd("TYPE I")
answered = {}
for i in range(100):
    replies = [cmd(f, line) for line in ["SIZE race/entry", "MDTM race/entry", "MD5 race/entry", "MLST race/entry",
                                         "MFMT 20200101000000 race/entry", "MDTM 20200102000000 race/entry"]]
    for command in ["LIST race", "MLSD race", "LIST race/entry"]:
        lines = []
        try:
            f.retrlines(command, lines.append)
        except ftplib.error_perm as e:
            lines = [str(e)]
        replies += lines
    for reply in replies:
        answered[reply[:3]] = answered.get(reply[:3], 0) + 1
        if any(leak in reply for leak in LEAKS):
            print("outside shown:", reply)
open(R + "/stop", "w").close()
os.waitpid(racer, 0)
# The race was run: the name was found and not found.
print(answered.get("213", 0) > 0, answered.get("550", 0) > 0)
)",
                                 {QString::fromStdString(served), QString::fromStdString(secret)}, 120000);
    EXPECT_EQ(run.out, "True True\n") << run.err;
    EXPECT_EQ(testsupport::readFile(secret), std::string(4242, 'S'));
    struct stat status {};
    ASSERT_EQ(::stat(secret.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 981173045) << "the outside file's time was set";
}
