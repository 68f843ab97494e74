// Clients that mirror a server trust its listings: a listing that leaves an entry out makes
// them delete their copy of it. Each client mirrors the home, and syncs over a copy that is
// already right, and the trees must come out equal.
#include "net/FtpTestSupport.h"

#include "support/FileContents.h"

#include <filesystem>
#include <functional>
#include <map>

using namespace ftptest;

namespace {

const bool insideNamespace = netnstest::enterNetworkNamespace();

// Every entry below the root by its relative path: a file's size and a hash of its bytes, or
// "<dir>".
std::map<std::string, std::string> Tree(const std::string& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = entry.path().lexically_relative(root).string();
        if (entry.path().filename() == ".listing")
            continue; // wget keeps the listings it read
        const std::string bytes = entry.is_directory() ? std::string() : testsupport::readFile(entry.path().string());
        tree[relative] = entry.is_directory()
            ? "<dir>"
            : std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(bytes));
    }
    return tree;
}

class FtpMirror : public FtpServerTest {
protected:
    FtpMirror()
    {
        home.File("a.txt", "alpha");
        home.File(".dot", "dotted");
        home.File("name with blanks.txt", "blanks");
        home.File("sub/b.txt", "beta");
        home.File("sub/.hidden", "hidden");
        home.File("sub/sub/c.txt", "gamma");
        home.File("sub/deeper/d.bin", std::string(100000, 'd'));
        home.Dir("empty");
        // Names that are names only: a backslash, wildcards, dots at their ends.
        home.File("w/x/y", "slash");
        home.File("w/x\\y", "backslash");
        home.File("w/d*/inner.txt", "inner");
        home.File("w/d?/q.txt", "question");
        home.File("w/dA/a.txt", "a");
        home.File("Inc./v2./.../f.txt", "dots");
    }

    // rclone, with no configuration of its own, against the server as an on-the-fly remote.
    ClientRun Rclone(const QStringList& arguments)
    {
        testfs::TempTree config;
        const std::string password = RunClient("rclone", {"obscure", "secret"}).out;
        const QString remote = QString::fromStdString(":ftp,host=127.0.0.1,port=" + port
                                                      + ",user=user,pass=" + password.substr(0, password.find('\n'))
                                                      + ":");
        return RunClient("rclone", QStringList{"--config", QString::fromStdString(config.File("rclone.conf")),
                                               "--contimeout", "5s", "--timeout", "10s", "--retries", "1",
                                               "--low-level-retries", "1"}
                                       + arguments + QStringList{remote, QString::fromStdString(copy.Root())});
    }

    testfs::TempTree copy;
};

} // namespace

TEST_F(FtpMirror, LftpAndWgetMirrorEveryEntry)
{
    const ClientRun lftp = Lftp("mirror . " + copy.Root());
    EXPECT_EQ(Tree(copy.Root()), Tree(home.Root())) << lftp.out << lftp.err;

    testfs::TempTree wgetCopy;
    const ClientRun wget = RunClient("wget", {"-m", "-nH", "-q", "--tries=1", "--timeout=10", "-P",
                                              QString::fromStdString(wgetCopy.Root()), "--ftp-user=user",
                                              "--ftp-password=secret", QString::fromStdString("ftp://127.0.0.1:" + port + "/")});
    EXPECT_EQ(wget.exitCode, 0) << wget.err;
    EXPECT_EQ(Tree(wgetCopy.Root()), Tree(home.Root()));
}

TEST_F(FtpMirror, RcloneSyncOverARightCopyDeletesNothing)
{
    const ClientRun first = Rclone({"sync", "--create-empty-src-dirs"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(Tree(copy.Root()), Tree(home.Root()));
    const ClientRun again = Rclone({"sync", "--create-empty-src-dirs"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Tree(copy.Root()), Tree(home.Root())) << "a sync over a right copy changes nothing";
    const ClientRun check = Rclone({"check"});
    EXPECT_EQ(check.exitCode, 0) << check.err;
}
