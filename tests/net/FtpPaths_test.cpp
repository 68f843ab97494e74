/*
 * Checks how client names become paths under a home and how files beneath that home are reached on
 * disk. Directory changes through SetDirectory and file parameters through BuildFilePath are
 * judged by name alone. Dot notation, siblings that share the home's prefix and absolute names
 * elsewhere are refused, while names that pass through symbolic links are let through. The ftphome
 * functions then open, describe, time and remove entries beneath the home, and report anything
 * that leads out as ENOENT. The last test starts the server in a forked child whose seccomp filter
 * makes openat2 fail, and reads the start-up error back through a pipe.
 */
#include "net/FtpHomeFiles.h"
#include "net/FtpPath.h"
#include "net/FtpSrv.h"
#include "support/FileContents.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>

namespace {

// The engine's path rule, reachable from the test.
class PathServer : public TFtpServer {
public:
    using TFtpServer::BuildFilePath;
};

// A home /h/ with a subdirectory, a sibling sharing its prefix, links leading out (one of
// them absolute, though it names a place inside; one leading nowhere, but by an absolute
// name) and one staying inside; the client stands in /h/sub/.
class FtpPaths : public ::testing::Test {
protected:
    FtpPaths()
    {
        home = tree.Dir("h");
        tree.Dir("h/sub/deeper");
        tree.Dir("hx");
        tree.File("outside.txt", "x");
        tree.Link("/etc", "h/etclink");
        tree.Link(tree.Path("outside.txt"), "h/filelink");
        tree.Link(tree.Path("nowhere"), "h/dangling");
        tree.Link("sub", "h/innerlink");
        tree.Link(home + "/sub", "h/abslink");
        // HomeDir is set first because the change to home/sub is judged against it; every test
        // starts from home/sub.
        client.HomeDir = home;
        client.SetDirectory(home + "/sub");
    }

    // The directory a change leads to, or the refusal's text; the directory stays on refusal.
    std::string ChangeTo(const std::string& to)
    {
        const std::string before = client.Directory();
        try {
            client.SetDirectory(to);
            return client.Directory();
        } catch (const EFtpCtrlSocketException& error) {
            // This runs for each refused step in a table, so each refusal also asserts that the
            // client kept the directory it had before.
            EXPECT_EQ(client.Directory(), before) << to;
            return error.what();
        }
    }

    // Resolves a file parameter against the client's current directory and turns EFtpOutsideHome
    // into the word "outside", so each table row compares one string.
    std::string PathOf(const std::string& name)
    {
        try {
            return server.BuildFilePath(&client, client.Directory(), name);
        } catch (const EFtpOutsideHome& error) {
            return "outside";
        }
    }

    testfs::TempTree tree;
    std::string home;
    PathServer server;
    TFtpCtrlSocket client;
};

} // namespace

TEST_F(FtpPaths, DirectoryChangesStayInsideTheHomeByTheirNames)
{
    std::string backslashed = home + "/sub/deeper";
    // Every '/' becomes a backslash, so the whole home path turns into a single name with no
    // separator; the table expects it appended to home/sub/ like any relative name.
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    const std::string dot = "Cannot accept relative path using dot notation";
    const std::string refused = "No permission";
    // Steps run in order, each from the directory the step before left. From home/sub, ".." gives
    // home/ and a second ".." stays there; "" and "." change nothing; "deeper" and then ".."
    // return to home/sub/. Names whose dots are only part of a component, like "Inc./v2./...", are
    // accepted although no such directory exists. A backslash is an ordinary character, and the
    // prefix sibling home+"x" and "/" are refused. Entering etclink succeeds because only the name
    // is checked.
    const struct {
        std::string to, expected;
    } cases[] = {
        {"..", home + "/"},
        {"..", home + "/"},
        {"sub", home + "/sub/"},
        {"", home + "/sub/"},
        {".", home + "/sub/"},
        {"deeper", home + "/sub/deeper/"},
        {"..", home + "/sub/"},
        {"../x", dot},
        {"./deeper", dot},
        {"deeper/..", dot},
        {home + "/sub/./deeper", dot},
        {"Inc./v2./...", home + "/sub/Inc./v2./.../"},
        {home + "/sub", home + "/sub/"},
        {"deeper\\", home + "/sub/deeper\\/"},
        {home + "/sub", home + "/sub/"},
        {backslashed, home + "/sub/" + backslashed + "/"},
        {"/x/y", refused},
        {home + "x", refused},
        {"/", refused},
        // Where a name leads is the server's to find when it is entered.
        {home + "/etclink", home + "/etclink/"},
        {"\\\\server\\share", home + "/etclink/\\\\server\\share/"},
        {"//" + home.substr(1) + "/sub", "Cannot accept UNC path"},
    };
    for (const auto& step : cases)
        EXPECT_EQ(ChangeTo(step.to), step.expected) << "change to " << step.to;
    // Allowed, such a name is an ordinary path here: inside the home or refused as any other.
    client.Options |= ftpcUNC;
    // With ftpcUNC set, the leading double slash collapses, so the same spelling lands in
    // home/sub/, while //server/share falls outside the home and gets the ordinary refusal.
    EXPECT_EQ(ChangeTo("//" + home.substr(1) + "/sub"), home + "/sub/");
    EXPECT_EQ(ChangeTo("//server/share"), refused);
}

// Unlike directory changes, file parameters may hold ".." components; they are normalized against
// home/sub, so "../b.txt" is home/b.txt and "../../outside.txt" leaves the home. Backslashes stay
// part of a name, so the backslashed traversal is one name inside home/sub. "../etclink/passwd"
// passes because the link is not followed at this stage.
TEST_F(FtpPaths, FileParametersBecomePathsInsideTheHomeByTheirNames)
{
    const struct {
        std::string name, expected;
    } cases[] = {
        {"b.txt", home + "/sub/b.txt"},
        {"", home + "/sub/"},
        {"deeper/", home + "/sub/deeper/"},
        {"../b.txt", home + "/b.txt"},
        {"..\\b.txt", home + "/sub/..\\b.txt"},
        {home + "/sub/../b.txt", home + "/b.txt"},
        {"../../outside.txt", "outside"},
        {"/etc/passwd", "outside"},
        {"..\\..\\..\\etc\\passwd", home + "/sub/..\\..\\..\\etc\\passwd"},
        {"../etclink/passwd", home + "/etclink/passwd"},
        {home + "x/file", "outside"},
        {"../innerlink/new.txt", home + "/innerlink/new.txt"},
    };
    for (const auto& step : cases)
        EXPECT_EQ(PathOf(step.name), step.expected) << "name " << step.name;

    // What an owner's handler makes of a name is kept inside the home too.
    server.OnBuildFilePath = [](TFtpServer*, TFtpCtrlSocket*, const std::string&, const std::string&,
                                std::string& NewFileName) { NewFileName = "/etc/shadow"; };
    // The handler's rewrite to /etc/shadow is checked after the handler runs, and it is refused as
    // outside the home.
    EXPECT_EQ(PathOf("b.txt"), "outside");
}

TEST_F(FtpPaths, TheOpenerAloneDecidesWhereANameLeads)
{
    // The ftphome functions take the home with its trailing slash and a full path beneath it.
    const std::string root = home + "/";
    tree.File("h/sub/data.txt", "12345");
    tree.Link("sub", "h/dirlink");
    tree.Link("nowhere", "h/lost");
    // Not there: missing, outside by name, or leading out, absolute links included.
    for (const std::string name : {"missing", "etclink/passwd", "filelink", "abslink", "abslink/data.txt", "dangling"}) {
        // Look and Open give the same ENOENT for a missing name as for one that leads out through
        // a link; abslink counts as leading out although its absolute target lies inside the home.
        const ftphome::Entry entry = ftphome::Look(root, root + name);
        EXPECT_EQ(entry.error, ENOENT) << name;
        EXPECT_FALSE(ftphome::Open(root, root + name, O_PATH)) << name;
    }
    // A full path that is not beneath the root at all also gives ENOENT.
    EXPECT_EQ(ftphome::Look(root, tree.Path("outside.txt")).error, ENOENT);
    // LeadsOut works on the normalized name: "../outside.txt" becomes the home's sibling, and
    // dangling counts because its absolute target sits outside h.
    for (const std::string name : {"etclink", "etclink/passwd", "filelink", "abslink", "dangling", "../outside.txt"})
        EXPECT_TRUE(ftphome::LeadsOut(root, ftppath::Normalized(root + name))) << name;
    // Missing names, names with missing middle parts, and relative links that stay inside do not
    // lead out; lost points at a missing name inside the home.
    for (const std::string name : {"missing", "sub/missing/deeper", "lost", "innerlink/data.txt"})
        EXPECT_FALSE(ftphome::LeadsOut(root, root + name)) << name;

    // A link leading nowhere is a link: described, timed and removed as itself.
    const ftphome::Entry lost = ftphome::Look(root, root + "lost");
    // Look describes the dangling link itself: no error, marked as a link, not a directory, size
    // 0.
    EXPECT_EQ(lost.error, 0);
    EXPECT_TRUE(lost.link);
    EXPECT_FALSE(lost.directory());
    EXPECT_EQ(lost.facts.size, 0);
    // The time is set on the link itself, as the following Look reads the same value back.
    EXPECT_EQ(ftphome::SetModificationTime(root, root + "lost", 981173045), 0);
    EXPECT_EQ(ftphome::Look(root, root + "lost").facts.mtime, 981173045);
    EXPECT_EQ(ftphome::Remove(root, root + "lost", false), 0);
    struct stat status {};
    // lstat does not follow links, so its failure shows that the link itself is gone.
    EXPECT_NE(::lstat((root + "lost").c_str(), &status), 0);

    // A link inside the home is what it leads to; removing it removes the link alone.
    const ftphome::Entry through = ftphome::Look(root, root + "innerlink/data.txt");
    // Through innerlink, Look reports the file's own 5 bytes and only the last name component.
    EXPECT_EQ(through.facts.size, 5);
    EXPECT_EQ(through.facts.name, "data.txt");
    EXPECT_TRUE(ftphome::Look(root, root + "dirlink").directory());
    // The last argument says whether a directory is expected: sub with false gives EISDIR and a
    // file with true gives ENOTDIR. Links to sub are removed as links with either value, and
    // data.txt stays in place.
    EXPECT_EQ(ftphome::Remove(root, root + "dirlink", true), 0);
    EXPECT_EQ(ftphome::Remove(root, root + "innerlink", false), 0);
    EXPECT_EQ(testsupport::readFile(root + "sub/data.txt"), "12345");
    EXPECT_EQ(ftphome::Remove(root, root + "sub", false), EISDIR);
    EXPECT_EQ(ftphome::Remove(root, root + "sub/data.txt", true), ENOTDIR);
    // A link leading out is reported missing and is left untouched, as the lstat check that
    // follows shows.
    EXPECT_EQ(ftphome::Remove(root, root + "filelink", false), ENOENT);
    EXPECT_EQ(::lstat((root + "filelink").c_str(), &status), 0) << "what leads out is not there to remove";

    // A time is set without opening the file for writing: a read-only file takes it too.
    tree.Chmod("h/sub/data.txt", 0444);
    // Setting the time needs no write access: the 0444 file takes it, a directory gives EISDIR and
    // a link leading out gives ENOENT.
    EXPECT_EQ(ftphome::SetModificationTime(root, root + "sub/data.txt", 1000000000), 0);
    EXPECT_EQ(ftphome::Look(root, root + "sub/data.txt").facts.mtime, 1000000000);
    EXPECT_EQ(ftphome::SetModificationTime(root, root + "sub", 1000000000), EISDIR);
    EXPECT_EQ(ftphome::SetModificationTime(root, root + "filelink", 1000000000), ENOENT);
}

TEST_F(FtpPaths, WithoutAHomeNothingIsInside)
{
    // An empty home holds nothing, not even "/".
    EXPECT_FALSE(ftppath::InsideHome("", "/"));
    // A root that does not exist makes Open fail, and a root naming a file gives ENOTDIR from
    // Look.
    EXPECT_FALSE(ftphome::Open(tree.Root() + "/missing/", tree.Root() + "/missing/x", O_PATH));
    EXPECT_EQ(ftphome::Look(tree.Root() + "/outside.txt/", tree.Root() + "/outside.txt").error, ENOTDIR);
    // Each spelling counts as the home itself, including "/.", "sub/.." and doubled slashes at
    // either end; home/sub does not.
    for (const std::string& spelling :
         {home, home + "/", home + "/.", home + "/sub/..", home + "//", std::string("/") + home})
        EXPECT_TRUE(ftppath::IsHome(home + "/", spelling)) << spelling;
    EXPECT_FALSE(ftppath::IsHome(home + "/", home + "/sub"));
    EXPECT_FALSE(ftppath::IsHome("", "/"));
    // Trace: /a, ., b, empty, .., c, .. leaves /a with its trailing slash kept; ".." at the root
    // stays at the root, so "/../../x" gives "/x".
    EXPECT_EQ(ftppath::Normalized("/a/./b//../c/.."), "/a/");
    EXPECT_EQ(ftppath::Normalized("/../../x"), "/x");
    // Printable turns CR and LF each into '?'; Quoted wraps the path in double quotes, doubles an
    // inner quote and also turns CR into '?'.
    EXPECT_EQ(ftppath::Printable("a\r\nb"), "a??b");
    EXPECT_EQ(ftppath::Quoted("/a\"b\r"), "\"/a\"\"b?\"");
    // Only whole "." or ".." components count; dots inside names, "..." and ".x" do not.
    EXPECT_TRUE(ftppath::HasDotComponent("a/./b"));
    EXPECT_TRUE(ftppath::HasDotComponent(".."));
    EXPECT_FALSE(ftppath::HasDotComponent("Inc./v2./.../.x"));
}

// A kernel without openat2, or a sandbox that forbids it: the server says so when it starts.
TEST_F(FtpPaths, AServerThatCannotOpenBeneathItsHomesSaysSoWhenItStarts)
{
    // The pipe carries the child's message back; the server starts in a forked child so that the
    // seccomp filter never applies to the test process.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        // Loads the system call number; for openat2 the next instruction fails the call with
        // ENOSYS, and for any other call the jump skips to ALLOW.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        // The kernel accepts this filter from an unprivileged process only after no_new_privs is
        // set, which is why that prctl comes first.
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        // "started" is sent if Start throws nothing and "no filter" if the filter could not be
        // installed; either one fails the expectation below.
        std::string said = "started";
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            said = "no filter";
        else
            try {
                // Loopback with port "0" lets the system pick any free port, so the start fails
                // only on the missing openat2.
                server.Addr = std::string("127.0.0.1");
                server.Port = std::to_string(0);
                server.Start();
            } catch (const std::exception& E) {
                said = E.what();
            }
        (void)!::write(pipeEnds[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string said;
    char buffer[512];
    // Reads until end of file, which arrives when the child exits because the parent already
    // closed its own copy of the write end.
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Start's exception text carries the strerror text for ENOSYS inside its parentheses.
    EXPECT_EQ(said, "Cannot serve files: this system cannot open a name beneath a directory (openat2: Function not "
                    "implemented); the FTP server needs Linux 5.6 or later, unsandboxed");
}
