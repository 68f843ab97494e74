/*
 * Checks that the find-files dialog walks a directory that is bind-mounted inside itself only once
 * instead of looping through the mount. At static initialisation the program moves into a mount
 * namespace of its own. Where plain unshare is refused, it first takes a user namespace that maps
 * root to the caller. The test binds a tree's directory "a" onto "a/b/loop" and runs a search for
 * "*". It then reads each found row back through ChosenEntry and checks the listed paths, the
 * counts in the dialog's title and that no message box was raised.
 */
#include "filemanager/findfiledlg.h"
#include "support/ScriptedMessages.h"
#include "support/TempTree.h"

#include <QLineEdit>
#include <QListView>
#include <gtest/gtest.h>

#include <fstream>
#include <sched.h>
#include <sys/mount.h>

namespace {

// A mount namespace of this program's own, so it may bind-mount without touching the
// machine's mounts. Made before any thread exists, as unshare requires.
bool EnterPrivateMounts()
{
    // Read before unshare: inside a fresh user namespace with no map written yet, these calls
    // would return the overflow id instead.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
        // The fallback for an unprivileged process, which may make a mount namespace only together
        // with a new user namespace.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // The kernel requires setgroups to be denied before an unprivileged process may write
        // gid_map.
        std::ofstream("/proc/self/setgroups") << "deny";
        // Maps uid 0 inside the namespace to the real effective uid, a range of one id.
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    // Makes every mount recursively private, so the bind mount below does not propagate back to
    // the parent namespace.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

const bool privateMounts = EnterPrivateMounts();

class Unmount {
public:
    explicit Unmount(std::string path) : path_(std::move(path)) {}
    // MNT_DETACH unmounts lazily, so the mount goes even if something still uses it.
    ~Unmount() { ::umount2(path_.c_str(), MNT_DETACH); }
    Unmount(const Unmount&) = delete;
    Unmount& operator=(const Unmount&) = delete;

private:
    std::string path_;
};

} // namespace

TEST(FindFilDlg, ADirectoryMountedInsideItselfIsWalkedOnce)
{
    ASSERT_TRUE(privateMounts) << "no private mount namespace can be made here";
    testfs::TempTree tree;
    tree.File("a/one.txt", "x");
    const std::string loop = tree.Dir("a/b/loop");
    // After this, a/b/loop shows a's contents, including a/b/loop itself again.
    ASSERT_EQ(::mount((tree.Root() + "/a").c_str(), loop.c_str(), nullptr, MS_BIND, nullptr), 0);
    const Unmount unmount(loop);
    testsupport::ScriptedMessages messages;
    TFindFilDlg dialog;
    dialog.SetStartDir(tree.Root());
    dialog.FilnamEdit->setText("*");
    dialog.FindButtonClick();
    std::vector<std::string> found;
    for (int row = 0; row < dialog.FileCheckListBox->model()->rowCount(); ++row) {
        dialog.FileCheckListBox->setCurrentIndex(dialog.FileCheckListBox->model()->index(row, 0));
        // A row without a chosen entry yields an empty path, which would make the list comparison
        // fail.
        found.push_back(dialog.ChosenEntry().value_or(TFindFilDlg::FoundEntry{}).path);
    }
    const std::string root = tree.Root() + "/";
    EXPECT_EQ(found, (std::vector<std::string>{root + "a/b/loop", root + "a/b", root + "a/one.txt", root + "a"}));
    // One file and three directories: a, a/b and a/b/loop, with nothing counted beneath the looped
    // mount.
    EXPECT_EQ(dialog.windowTitle(), "file:1, directory:3, skipped:0");
    EXPECT_TRUE(messages.texts().empty());
}
