/*
 * Checks ListDir and ListDirAt on temporary trees. It covers how file kinds, dot names and
 * permissions become attributes, how symbolic links are followed, and how patterns filter. It also
 * covers byte-order sorting with ".." kept and "." left out, reuse of a result vector, and listing
 * through a held directory descriptor. Named and Names read the results by name and in listed
 * order.
 */
#include "platform/fs/FindFiles.h"

#include "platform/base/Exception.h"
#include "platform/base/FileDescriptor.h"
#include "platform/fs/Attributes.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

using namespace platform;

namespace {
// Throws instead of returning end, so a missing entry fails the test with its name.
const FoundFile& Named(const std::vector<FoundFile>& found, const std::string& name)
{
    const auto it = std::find_if(found.begin(), found.end(), [&](const FoundFile& f) { return f.name == name; });
    if (it == found.end())
        throw std::runtime_error("not listed: " + name);
    return *it;
}

// Keeps the listing order, so comparing against a vector checks the sort as well.
std::vector<std::string> Names(const std::vector<FoundFile>& found)
{
    std::vector<std::string> names;
    for (const FoundFile& f : found)
        names.push_back(f.name);
    return names;
}
} // namespace

TEST(ListDir, MapsKindsToAttributesAndFollowsLinks)
{
    testfs::TempTree tree;
    tree.Dir("d/sub");
    tree.File("d/plain.txt", "12345");
    tree.File("d/.hidden", "x");
    tree.File("d/locked", "abc");
    tree.Chmod("d/locked", 0444);
    tree.Fifo("d/pipe");
    tree.Link("plain.txt", "d/tofile");
    tree.Link("sub", "d/todir");
    tree.Link("nowhere", "d/dangling");
    tree.SetMtime("d/plain.txt", 1700000000);

    const auto found = ListDir(tree.Path("d"), "*.*");
    EXPECT_EQ(Names(found), (std::vector<std::string>{"..", ".hidden", "dangling", "locked", "pipe", "plain.txt",
                                                      "sub", "todir", "tofile"}));
    // A plain writable file has no attribute bits. A leading dot gives hidden, mode 0444 gives
    // read-only and a FIFO gives system.
    EXPECT_EQ(Named(found, "plain.txt").attributes, 0u);
    EXPECT_EQ(Named(found, "plain.txt").size, 5);
    EXPECT_EQ(Named(found, "plain.txt").mtime, 1700000000);
    EXPECT_EQ(Named(found, ".hidden").attributes, attrHidden);
    EXPECT_EQ(Named(found, "locked").attributes, attrReadOnly);
    EXPECT_EQ(Named(found, "pipe").attributes, attrSystem);
    EXPECT_EQ(Named(found, "sub").attributes, attrDirectory);
    EXPECT_EQ(Named(found, "sub").size, 0);
    EXPECT_EQ(Named(found, "..").attributes, attrDirectory);
    // Links are followed for attributes and size but are still flagged isSymlink. A dangling link
    // reads as a 0-byte non-directory.
    EXPECT_EQ(Named(found, "todir").attributes, attrDirectory);
    EXPECT_TRUE(Named(found, "todir").isSymlink);
    EXPECT_EQ(Named(found, "tofile").size, 5);
    EXPECT_EQ(Named(found, "dangling").size, 0);
    EXPECT_EQ(Named(found, "dangling").attributes & attrDirectory, 0u);
    EXPECT_EQ(Named(found, "plain.txt").btime, 0) << "only when asked for";

    // The birth time where the file system keeps one (through a link too), else the mtime.
    struct statx born {};
    ASSERT_EQ(statx(AT_FDCWD, tree.Path("d/plain.txt").c_str(), 0, STATX_BTIME, &born), 0);
    // The expected birth time is the filesystem's when statx reports one, otherwise the mtime set
    // above.
    const std::int64_t expected = (born.stx_mask & STATX_BTIME) ? born.stx_btime.tv_sec : 1700000000;
    const auto withBirth = ListDir(tree.Path("d"), "*.*", {.birthTime = true});
    EXPECT_EQ(Named(withBirth, "plain.txt").btime, expected);
    // Through tofile, both times are those of plain.txt.
    EXPECT_EQ(Named(withBirth, "tofile").btime, expected);
    EXPECT_EQ(Named(withBirth, "tofile").mtime, 1700000000);
    EXPECT_EQ(Named(withBirth, "locked").attributes, attrReadOnly);
}

TEST(ListDir, TheKindAloneIsEnoughForATreeWalk)
{
    testfs::TempTree tree;
    tree.Dir("d/sub");
    tree.File("d/plain.txt", "12345");
    tree.Fifo("d/pipe");
    tree.Link("sub", "d/todir");
    tree.Link("pipe", "d/topipe");
    tree.Link("nowhere", "d/dangling");
    tree.File("d/.profile", "x");
    tree.Dir("d/.cache");
    const auto found = ListDir(tree.Path("d"), "*.*", {.kindOnly = true});
    EXPECT_EQ(Names(found), (std::vector<std::string>{"..", ".cache", ".profile", "dangling", "pipe", "plain.txt",
                                                      "sub", "todir", "topipe"}));
    EXPECT_EQ(Named(found, ".profile").attributes, attrHidden);
    // A dot directory carries both the hidden and directory bits.
    EXPECT_EQ(Named(found, ".cache").attributes, attrHidden | attrDirectory);
    EXPECT_EQ(Named(found, "plain.txt").attributes, 0u);
    EXPECT_EQ(Named(found, "pipe").attributes, attrSystem);
    EXPECT_EQ(Named(found, "sub").attributes, attrDirectory);
    EXPECT_EQ(Named(found, "..").attributes & attrDirectory, attrDirectory);
    for (const char* link : {"todir", "topipe", "dangling"})
        EXPECT_TRUE(Named(found, link).isSymlink) << link;
    EXPECT_EQ(Named(found, "todir").attributes, attrDirectory);
    // A link is classed by its target: one to a FIFO gets system, a dangling one gets no bits.
    EXPECT_EQ(Named(found, "topipe").attributes, attrSystem);
    EXPECT_EQ(Named(found, "dangling").attributes, 0u);
}

TEST(ListDir, FiltersByPatternAndNeverReachesAnotherDirectory)
{
    testfs::TempTree tree;
    tree.Dir("d/docs");
    tree.File("d/a.txt");
    tree.File("d/B.TXT");
    tree.File("d/c.md");
    tree.File("outside.txt");
    // Matching ignores case, but sorting is by bytes, so B.TXT comes before a.txt.
    EXPECT_EQ(Names(ListDir(tree.Path("d"), "*.txt")), (std::vector<std::string>{"B.TXT", "a.txt"}));
    // A pattern that reaches into another directory finds nothing.
    EXPECT_TRUE(ListDir(tree.Path("d"), "../*.txt").empty());
    EXPECT_TRUE(ListDir(tree.Path("d"), "nothing*").empty());
    // Listed into room that holds an earlier listing, only the new entries are there.
    std::vector<FoundFile> room = ListDir(tree.Path("d"), "*.*");
    // Passing room replaces its contents rather than appending to them.
    ListDir(tree.Path("d"), "*.md", {}, room);
    EXPECT_EQ(Names(room), (std::vector<std::string>{"c.md"}));
    EXPECT_THROW(ListDir(tree.Path("gone"), "*.*", {}, room), Exception);
    EXPECT_TRUE(room.empty()) << "a directory that cannot be read leaves none of the last listing";
}

TEST(ListDir, NamesComeSortedByTheirBytesWhateverOrderTheyWereMadeIn)
{
    testfs::TempTree tree;
    std::vector<std::string> names{"a", "ab", "abcdefghij", "abcdefghijk", "abcdefghi", "b\xff", "b\x80x", "B"};
    for (int i = 0; i < 300; ++i)
        names.push_back("shared-long-prefix-" + std::to_string((i * 7919) % 1000));
    for (const std::string& name : names)
        tree.File("d/" + name, "");
    // std::sort on strings compares bytes as unsigned, the order ListDir must match; ".." is then
    // put first.
    std::sort(names.begin(), names.end());
    names.insert(names.begin(), "..");
    EXPECT_EQ(Names(ListDir(tree.Path("d"), "*.*")), names);

    testfs::TempTree alike;
    std::vector<std::string> prefixed;
    for (int i = 300; i > 0; --i)
        prefixed.push_back("run" + std::to_string(i) + (i % 3 ? ".txt" : ""));
    for (const std::string& name : prefixed)
        alike.File("d/" + name, "");
    std::sort(prefixed.begin(), prefixed.end());
    EXPECT_EQ(Names(ListDir(alike.Path("d"), "run*")), prefixed) << "names that share a prefix, \"..\" left out";
}

TEST(ListDir, AMissingDirectoryIsAnErrorNamingIt)
{
    testfs::TempTree tree;
    try {
        ListDir(tree.Path("gone"), "*.*");
        FAIL() << "no error";
    } catch (const Exception& error) {
        // Only requires that the message contains the path.
        EXPECT_NE(std::string(error.what()).find(tree.Path("gone")), std::string::npos) << error.what();
    }
}

TEST(ListDir, ADirectoryHeldOpenIsListedAgainAndDescribedByName)
{
    testfs::TempTree tree;
    tree.File("d/b.txt", "12345");
    tree.File("d/a.txt", "");
    const FileDescriptor dir(::open(tree.Path("d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dir);
    std::vector<FoundFile> found;
    ListDirAt(dir.get(), tree.Path("d"), "*.txt", {.kindOnly = true}, found);
    EXPECT_EQ(Names(found), (std::vector<std::string>{"a.txt", "b.txt"}));
    // Renamed meanwhile, the directory is still the one held.
    ASSERT_EQ(::rename(tree.Path("d").c_str(), tree.Path("moved").c_str()), 0);
    // After the rename the given path no longer exists, yet the listing still comes from the held
    // descriptor.
    ListDirAt(dir.get(), tree.Path("d"), "b*", {}, found);
    ASSERT_EQ(Names(found), std::vector<std::string>{"b.txt"}) << "read from the start again";
    EXPECT_EQ(found[0].size, 5);
    // DescribeAt looks a name up relative to the held directory.
    EXPECT_EQ(DescribeAt(dir.get(), "b.txt", false).size, 5);
    EXPECT_EQ(DescribeAt(dir.get(), "gone", false).size, 0) << "a name gone is an empty file";
}
