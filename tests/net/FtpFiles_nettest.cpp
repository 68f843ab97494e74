/*
 * Checks how the FTP server answers file and directory commands: making, removing, renaming, SIZE
 * and MD5, listings, symbolic links and names with unusual characters. Each test builds the home
 * with home.File, Dir, Sparse, Link or Fifo. It then drives the server from a Python script, lftp,
 * curl or md5sum and compares the exact reply text. Last it checks the disk with Exists and
 * readFile. The MD5 test also sets the server's OnCalculateMd5 handler and IdleTimeoutMs, to show
 * that a long digest neither stalls other clients nor counts as idleness.
 */
#include "net/FtpTestSupport.h"

#include "support/FileContents.h"

#include <sys/stat.h>

#include <algorithm>

using namespace ftptest;

namespace {

// Running at static initialisation makes the call before any TEST_F body; the flag is kept only so
// the call is made.
const bool insideNamespace = netnstest::enterNetworkNamespace();

class FtpFiles : public FtpServerTest {};

// lstat does not follow a symbolic link, so a link that leads nowhere still counts as present;
// stat would report it missing.
bool Exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

} // namespace

TEST_F(FtpFiles, DirectoryAndFileCommandsAnswerAsClientsExpect)
{
    const std::string root = home.Root();
    home.File("a.txt", "alpha");
    home.File("b.txt", "beta");
    home.Dir("d");
    // 3LL << 30 is 3221225472 bytes, the SIZE reply expected below, a value past 32 bits.
    home.Sparse("huge.bin", 3LL << 30);
    const ClientRun run = Python(R"(
f = client()
print(cmd(f, "CWD"))
print(cmd(f, "xmkd made"))
print(cmd(f, "MKD made"))
print(cmd(f, "MKD a.txt"))
print(cmd(f, "MKD"))
print(cmd(f, "RMD a.txt"))
print(cmd(f, "RMD nothing"))
print(cmd(f, "XRMD made"))
print(cmd(f, "DELE d"))
print(cmd(f, "DELE nothing"))
print(cmd(f, "RNFR"))
print(cmd(f, "RNFR nothing"))
print(cmd(f, "RNFR a.txt"))
print(cmd(f, "RNTO b.txt"))
print(cmd(f, "RNFR d"))
print(cmd(f, "RNTO e"))
print(cmd(f, "SIZE e"))
print(cmd(f, "SIZE huge.bin"))
print(cmd(f, "SIZE b.txt"))
print(cmd(f, "DELE b.txt"))
)");
    // The second MKD of "made" fails because XMKD already made it. RNTO onto the existing b.txt is
    // refused with 553, and SIZE b.txt answers 4, the length of "beta".
    EXPECT_EQ(run.out, "250 CWD command successful. \"" + root + "/\" is current directory.\n"
                       "257 \"" + root + "/made\" directory created.\n"
                       "550 '" + root + "/made': can't create directory.\n"
                       "550 '" + root + "/a.txt': file or directory already exists.\n"
                       "501 Syntax error in parameter.\n"
                       "550 '" + root + "/a.txt': can't remove directory.\n"
                       "550 '" + root + "/nothing': no such directory.\n"
                       "250 '" + root + "/made': directory removed.\n"
                       "550 '" + root + "/d': no such file or directory.\n"
                       "550 '" + root + "/nothing': no such file or directory.\n"
                       "501 Syntax error is parameter.\n"
                       "550 '" + root + "/nothing': no such file or directory.\n"
                       "350 File exists, ready for destination name.\n"
                       "553 '" + root + "/b.txt': file already exists.\n"
                       "350 File exists, ready for destination name.\n"
                       "250 File '" + root + "/d' renamed to '" + root + "/e'.\n"
                       "550 Command failed: File not found.\n"
                       "213 3221225472\n"
                       "213 4\n"
                       "250 File '" + root + "/b.txt' deleted.\n")
        << run.err;
    // The refused rename left both files as they were.
    EXPECT_EQ(testsupport::readFile(root + "/a.txt"), "alpha");
    // b.txt is gone because the script's last command deleted it.
    EXPECT_FALSE(Exists(root + "/b.txt"));
}

TEST_F(FtpFiles, LftpAndCurlMakeRenameAndRemove)
{
    const std::string root = home.Root();
    // All four commands run in one lftp session; only "c" may remain afterwards.
    const ClientRun lftp = Lftp("mkdir a; mv a b; rmdir b; mkdir c");
    EXPECT_EQ(lftp.exitCode, 0) << lftp.err;
    EXPECT_FALSE(Exists(root + "/a"));
    EXPECT_FALSE(Exists(root + "/b"));
    EXPECT_TRUE(Exists(root + "/c"));

    home.File("x", "content");
    // The commands come before the transfer, which then fetches the renamed file.
    const ClientRun curl = Curl("/y", {"-Q", "RNFR x", "-Q", "RNTO y"});
    EXPECT_EQ(curl.exitCode, 0) << curl.err;
    EXPECT_EQ(curl.out, "content");
    EXPECT_FALSE(Exists(root + "/x"));
    EXPECT_EQ(testsupport::readFile(root + "/y"), "content");
}

TEST_F(FtpFiles, Md5AnswersTheDigestInUpperCase)
{
    const std::string root = home.Root();
    home.File("data.bin", std::string(300000, 'z'));
    home.Fifo("pipe");
    // No file named "cached" exists, yet its MD5 answers 251. The handler's value is used as given
    // and only upper-cased; for every other name Md5Sum is left as it came.
    server.OnCalculateMd5 = [](TFtpServer*, TFtpCtrlSocket*, TFtpString& FilePath, TFtpString& Md5Sum, bool&) {
        if (FilePath.ends_with("/cached"))
            Md5Sum = "0123456789abcdef0123456789abcdef";
    };
    const ClientRun md5sum = RunClient("md5sum", {QString::fromStdString(root + "/data.bin")});
    std::string expected = md5sum.out.substr(0, 32);
    // md5sum prints lower-case hex, while the server's 251 reply is upper case.
    std::transform(expected.begin(), expected.end(), expected.begin(), ::toupper);
    const ClientRun run = Python(R"(
f = client()
print(cmd(f, "MD5 data.bin"))
print(cmd(f, "MD5 cached"))
print(cmd(f, "MD5 missing"))
print(cmd(f, "MD5 pipe"))
)");
    EXPECT_EQ(run.out, "251 \"data.bin\" " + expected + "\n"
                       "251 \"cached\" 0123456789ABCDEF0123456789ABCDEF\n"
                       "550 'missing': no such file.\n"
                       "550 MD5 SUM failed : 'Cannot open file \"" + root + "/pipe\": is not a regular file'.\n")
        << run.err;

    // A digest of a large file is made while other clients are served, one whose client has
    // gone among them; the commands its client sent after it are answered after it, in order.
    home.Sparse("big.bin", 256LL << 20);
    // Client a sends three commands at once; gone sends an MD5 and closes. b's NOOP must be
    // answered while nothing is readable on a. Then a's replies arrive in the order sent.
    const ClientRun held = Python(R"(
import select
a = logged_in()
a.s.settimeout(120)
a.send(b"MD5 big.bin\r\nNOOP after\r\nSIZE big.bin\r\n")
gone = logged_in()
gone.send(b"MD5 big.bin\r\n")
gone.s.close()
b = client()
print(cmd(b, "NOOP meanwhile"), select.select([a.s], [], [], 0)[0] == [])
digest = a.line()
print(digest[:13], len(digest.split()[-1]), a.line(), a.line())
)",
                                  {}, 120000);
    // digest[:13] is '251 "big.bin"' and the digest has 32 characters; 256 MiB is 268435456 bytes
    // for the SIZE.
    EXPECT_EQ(held.out, "200 Ok. Parameter was 'meanwhile'. True\n"
                        "251 \"big.bin\" 32 200 Ok. Parameter was 'after'. 213 268435456\n")
        << held.err;

    // Nor is a client that keeps sending behind its digest read meanwhile: its sends stop at
    // what the system holds for it, well short of 24 MiB.
    home.Sparse("huge.bin", 2LL << 30);
    // The client sends without blocking until 24 MiB are sent or the socket stays unwritable for a
    // second; True means the server stopped reading during the digest.
    const ClientRun flood = Python(R"(
import select
a = logged_in()
a.send(b"MD5 huge.bin\r\n")
a.s.setblocking(False)
noops = b"NOOP\r\n" * 10000
sent = 0
while sent < 24 << 20 and select.select([], [a.s], [], 1)[1]:
    try:
        sent += a.s.send(noops)
    except BlockingIOError:
        pass
print(sent < 24 << 20)
)",
                                   {}, 120000);
    EXPECT_EQ(flood.out, "True\n") << flood.err;

    // A digest that takes longer than the idle limit is work, not idleness.
    server.IdleTimeoutMs = 300;
    // With a 300 ms idle limit, a 251 rather than a 421 shows that time spent computing the 2 GiB
    // digest is not counted as idle.
    const ClientRun slow = Python(R"(
a = logged_in()
a.s.settimeout(120)
a.send(b"MD5 huge.bin\r\n")
print(a.line()[:3])
)",
                                  {}, 120000);
    EXPECT_EQ(slow.out, "251\n") << slow.err;
}

// Links inside the home: an absolute one leads out, whatever it names, and is not there for
// any command; a relative one is what it leads to; one leading nowhere is a link, listed and
// removed as itself. Removing a link never touches what it leads to.
TEST_F(FtpFiles, ALinkGetsOneAnswerFromEveryCommand)
{
    const std::string root = home.Root();
    home.File("data.txt", "12345");
    home.File("d/f.txt", "f");
    // Both absolute links point inside the home, yet every command answers 550 for them, as the
    // expected lines show.
    home.Link(root + "/data.txt", "abs");
    home.Link(root + "/d", "absdir");
    home.Link("nowhere", "lost");
    home.Link("d", "dirlink");
    home.Link("data.txt", "filelink");
    // A dangling link inside "holder" lets the script DELE it and then RMD the emptied directory.
    home.Link("nowhere", "holder/lost");
    const ClientRun run = Python(R"(
f = client()
facts = dict(f.mlsd())
print(sorted(facts), sorted(f.nlst()))
lines = []
f.retrlines("LIST", lines.append)
print(sorted(line.split()[-1] + ":" + line.split()[4] for line in lines))
print(facts["lost"]["type"], facts["lost"]["size"], facts["dirlink"]["type"], facts["filelink"]["size"])
for name in ["abs", "absdir", "absdir/f.txt"]:
    print(name, [cmd(f, c + " " + name)[:3] for c in ["SIZE", "MDTM", "MLST", "CWD", "RETR", "LIST", "MD5", "DELE", "RNFR"]])
print(cmd(f, "SIZE lost"), ";".join(cmd(f, "MLST lost").split("\n")[1].split(";")[:2]), cmd(f, "RETR lost")[:3],
      cmd(f, "MD5 lost")[:3])
print(f.nlst("lost"), cmd(f, "SIZE filelink"), fetch(f, "filelink")[0], cmd(f, "MLST dirlink").split(";")[0])
print(cmd(f, "CWD dirlink")[:3], f.nlst(), cmd(f, "CDUP")[:3])
print(cmd(f, "DELE lost")[:3], cmd(f, "DELE filelink")[:3], cmd(f, "DELE dirlink")[:3])
os.symlink("d", sys.argv[2] + "/dirlink")
print(cmd(f, "RMD dirlink")[:3], cmd(f, "RMD d")[:3])
print([cmd(f, "DELE " + name)[:3] for name in f.nlst("holder")], cmd(f, "RMD holder")[:3])
# Nothing above the home is described: its ".." is the home, by any name.
os.symlink(".", sys.argv[2] + "/self")
top, through = dict(f.mlsd()), dict(f.mlsd("self"))
print(top[".."]["modify"] == top["."]["modify"], through[".."]["modify"] == through["."]["modify"] == top["."]["modify"])
)",
                                 {QString::fromStdString(root)});
    // LIST shows 0 for dirlink and lost and 5 for filelink, while MLSD types dirlink as dir and
    // lost as a file of size 0. The abs links appear in no listing.
    EXPECT_EQ(run.out, "['.', '..', 'd', 'data.txt', 'dirlink', 'filelink', 'holder', 'lost'] "
                       "['d', 'data.txt', 'dirlink', 'filelink', 'holder', 'lost']\n"
                       "['d:0', 'data.txt:5', 'dirlink:0', 'filelink:5', 'holder:0', 'lost:0']\n"
                       "file 0 dir 5\n"
                       "abs ['550', '550', '550', '550', '550', '550', '550', '550', '550']\n"
                       "absdir ['550', '550', '550', '550', '550', '550', '550', '550', '550']\n"
                       "absdir/f.txt ['550', '550', '550', '550', '550', '550', '550', '550', '550']\n"
                       "213 0  type=file;size=0 550 550\n"
                       "['lost'] 213 5 5 250-Listing dirlink\n"
                       " type=dir\n"
                       "250 ['f.txt'] 250\n"
                       "250 250 250\n"
                       "250 550\n"
                       "['250'] 250\n"
                       "True True\n")
        << run.err;
    // The targets are unchanged after their links were deleted.
    EXPECT_EQ(testsupport::readFile(root + "/data.txt"), "12345");
    EXPECT_EQ(testsupport::readFile(root + "/d/f.txt"), "f");
    for (const char* gone : {"/lost", "/filelink", "/dirlink", "/holder"})
        EXPECT_FALSE(Exists(root + gone)) << gone;
    // abs stays, because DELE on it answered 550.
    EXPECT_TRUE(Exists(root + "/abs")) << "what leads out is not there to remove";
}

// Only "/" separates names; a name that is there is that name, whatever characters it holds.
TEST_F(FtpFiles, NamesMeanTheFilesTheyName)
{
    const std::string root = home.Root();
    home.File("w/x/y", "slash");
    // A backslash is an ordinary character here, so "x\\y" is one file next to the directory "x"
    // holding "y".
    home.File("w/x\\y", "backslash");
    // "d*" is a real directory name. NLST w/d* lists only its contents, while w/d?, which names
    // nothing, matches both "d*" and "dA" but not "deep".
    home.File("w/d*/inner.txt", "inner");
    home.File("w/dA/a.txt", "a");
    home.File("w/deep/b.txt", "b");
    // "..." is an ordinary directory name, not a way up, and the trailing dots stay part of each
    // name.
    home.File("Inc./v2./.../f.txt", "dots");
    const ClientRun run = Python(R"(
f = client()
print(fetch(f, "w/x\\y")[0], cmd(f, "SIZE w/x\\y"), cmd(f, "MLST w/x\\y").split("\n")[1].split("; ")[1])
store(f, "w/x\\y", b"overwritten")
print(cmd(f, "RNFR w/x\\y")[:3], cmd(f, "RNTO w/z\\z")[:3], fetch(f, "w/z\\z")[0], cmd(f, "DELE w/z\\z")[:3])
print(f.nlst("w/d*"), [name for name, facts in f.mlsd("w/d*")], f.nlst("w/d?"), cmd(f, "MLSD w/d?")[:3])
lines = []
f.retrlines("LIST w/d*", lines.append)
print([line.split()[-1] for line in lines])
print(cmd(f, "CWD Inc./v2./...")[:3], f.nlst(), fetch(f, "f.txt")[0], cmd(f, "CWD ../../..")[:3])
print(cmd(f, "CWD " + sys.argv[2] + "/w/d*")[:3], cmd(f, "DELE inner.txt")[:3], cmd(f, "CDUP")[:3], cmd(f, "RMD d*")[:3],
      f.nlst())
)",
                                 {QString::fromStdString(root)});
    // The backslash file holds 9 bytes ("backslash") and, once overwritten, 11 bytes
    // ("overwritten").
    EXPECT_EQ(run.out, "9 213 9 x\\y\n"
                       "350 250 11 250\n"
                       "['w/d*/inner.txt'] ['.', '..', 'inner.txt'] ['w/d*', 'w/dA'] 550\n"
                       "['inner.txt']\n"
                       "250 ['f.txt'] 4 501\n"
                       "250 250 250 250 ['dA', 'deep', 'x']\n")
        << run.err;
    // The file under the real "x" directory was never touched by the commands on "x\\y".
    EXPECT_EQ(testsupport::readFile(root + "/w/x/y"), "slash");
    EXPECT_FALSE(Exists(root + "/w/x\\y"));
    EXPECT_FALSE(Exists(root + "/w/z\\z"));
    EXPECT_FALSE(Exists(root + "/w/d*"));
    EXPECT_EQ(testsupport::readFile(root + "/w/dA/a.txt"), "a");
}
