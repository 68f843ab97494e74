/*
 * Checks DirTreeSize on temporary trees. It sums the files below the start, hidden ones included,
 * and follows no symbolic link. It leaves the current directory as it was, gives 0 for missing or
 * unreadable places, and does not enter another mounted filesystem.
 */
#include "platform/fs/DirTreeSize.h"

#include "support/PrivateMount.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

using platform::DirTreeSize;

TEST(DirTreeSize, CountsEveryFileBelowOnceAndFollowsNoLink)
{
    testfs::TempTree tree;
    testfs::KeepCurrentDir keep;
    tree.File("top/a", std::string(100, 'a'));
    tree.Dir("top/.dot/deeper");
    tree.File("top/.dot/b", std::string(20, 'b'));
    tree.File("top/.dot/deeper/.c", std::string(3, 'c'));
    tree.File("elsewhere", std::string(1000, 'e'));
    tree.Link("..", "top/.dot/loop");               // a loop back up
    tree.Link(tree.Path("elsewhere"), "top/away");  // a file outside
    tree.Link(tree.Root(), "top/.dot/deeper/up");   // a directory outside
    ASSERT_EQ(chdir(tree.Path("top/.dot").c_str()), 0);

    // 100 + 20 + 3 = 123: the 1000-byte file and the outer root are reachable only through links,
    // which are not followed.
    EXPECT_EQ(DirTreeSize(tree.Path("top")), 123);
    EXPECT_EQ(testfs::CurrentDirectory(), tree.Path("top/.dot"));
    EXPECT_EQ(DirTreeSize(tree.Path("top/.dot/loop")), 0) << "the start is not followed either";
    EXPECT_EQ(DirTreeSize(tree.Path("missing")), 0);
}

TEST(DirTreeSize, AnUnreadableDirectoryCountsZero)
{
    testfs::TempTree tree;
    tree.Chmod("", 0755);
    tree.File("t/visible", std::string(7, 'v'));
    tree.Dir("t/closed");
    tree.File("t/closed/secret", std::string(50, 's'));
    tree.Chmod("t/closed", 0);
    {
        testfs::AsNobody nobody;
        // Run as nobody, the closed directory cannot be read and adds 0, leaving the 7 visible
        // bytes.
        EXPECT_EQ(DirTreeSize(tree.Path("t")), 7);
    }
    // Restores the mode so the directory is open again.
    tree.Chmod("t/closed", 0755);
}

// A filesystem mounted inside the tree is not entered.
TEST(DirTreeSize, StaysOnTheStartingFilesystem)
{
    testfs::TempTree tree;
    tree.File("m/own", std::string(10, 'o'));
    const std::string mountPoint = tree.Dir("m/mounted");
    testfs::TmpfsMount mounted(mountPoint);
    ASSERT_TMPFS_MOUNTED(mounted);
    tree.File("m/mounted/foreign", std::string(500, 'f'));
    // Only the 10 bytes on the tree's own filesystem count, while starting at the mount point
    // counts its 500.
    EXPECT_EQ(DirTreeSize(tree.Path("m")), 10);
    EXPECT_EQ(DirTreeSize(mountPoint), 500);
}
