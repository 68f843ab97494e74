/*
 * Checks that OpenRegularFile returns a descriptor only for a regular file, and that the
 * descriptor is blocking and close-on-exec. Anything else throws FileOpenError, which carries a
 * message and an error number. The open helper runs each call under a five-second bound and
 * records either what the descriptor reads or what the error says. The last test holds a directory
 * open with OpenDirectoryHandle. It checks that OpenRegularFileBeneath treats any name resolving
 * outside that directory as missing, and that OpenParentBeneath splits a name into a parent
 * directory and a leaf.
 */
#include "platform/fs/OpenRegularFile.h"
#include "platform/fs/Beneath.h"
#include "support/Deadline.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fcntl.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Everything one open produced. content, blocking and closeOnExec mean something only when error
// is empty.
struct Outcome {
    std::string content; // what the descriptor reads, when it opened
    std::string error; // the message, when it did not
    // Stays -1 when nothing was thrown. This keeps it apart from the 0 that refusals of
    // non-regular files carry.
    int errorNumber = -1;
    // True when O_NONBLOCK is clear on the returned descriptor.
    bool blocking = false;
    bool closeOnExec = false;
};

Outcome open(const std::string& name, FileAccess access = FileAccess::Read)
{
    // The open runs under finishWithin with a five-second limit. A call that waited, as a plain
    // open of a FIFO for reading with no writer does, would not hang the suite.
    return testsupport::finishWithin(5s, [name, access] {
        Outcome outcome;
        try {
            const FileDescriptor fd = OpenRegularFile(name, access);
            outcome.blocking = (::fcntl(fd.get(), F_GETFL) & O_NONBLOCK) == 0;
            outcome.closeOnExec = (::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC) != 0;
            char buffer[64];
            // Reads in 64-byte chunks until read returns 0 at end of file or -1. The five bytes
            // "bytes" arrive in one pass.
            for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;)
                outcome.content.append(buffer, static_cast<std::size_t>(n));
        } catch (const FileOpenError& e) {
            outcome.error = e.what();
            outcome.errorNumber = e.errorNumber();
        }
        return outcome;
    });
}

TEST(OpenRegularFile, OpensRegularFilesAndRefusesEverythingElseAtOnce)
{
    testfs::TempTree tree;
    const std::string file = tree.File("file", "bytes");
    const std::string fifo = tree.Fifo("fifo");
    const std::string dir = tree.Dir("dir");
    const std::string missing = tree.Path("missing");

    // Both the file and a symbolic link to it must open, so a link to a regular file is followed.
    for (const std::string& name : {file, tree.Link(file, "to-file")}) {
        const Outcome opened = open(name);
        EXPECT_EQ(opened.error, "") << name;
        EXPECT_EQ(opened.content, "bytes") << name;
        EXPECT_TRUE(opened.blocking) << name;
        EXPECT_TRUE(opened.closeOnExec) << name;
    }
    // An empty regular file opens with no error and reads back as "".
    EXPECT_EQ(open(tree.File("empty")).error, "");

    struct Refusal {
        std::string name;
        std::string reason;
        int errorNumber;
    };
    // Missing names and directories carry the system's errno. A FIFO, a link to one and the
    // character device /dev/zero are all refused with "is not a regular file" and error number 0.
    const Refusal refusals[] = {
        {missing, "No such file or directory", ENOENT},
        {dir, "is a directory", EISDIR},
        {fifo, "is not a regular file", 0},
        {tree.Link(fifo, "to-fifo"), "is not a regular file", 0},
        {"/dev/zero", "is not a regular file", 0},
    };
    for (const Refusal& refusal : refusals) {
        const Outcome refused = open(refusal.name);
        // The message has the form Cannot open file "<name>": <reason>. For the missing name the
        // reason is the text of ENOENT.
        EXPECT_EQ(refused.error, "Cannot open file \"" + refusal.name + "\": " + refusal.reason);
        EXPECT_EQ(refused.errorNumber, refusal.errorNumber) << refusal.name;
    }
}

TEST(OpenRegularFile, CreatesOrEmptiesOnlyRegularFiles)
{
    testfs::TempTree tree;
    const std::string old = tree.File("old", "previous content");
    // Create empties an existing regular file, so "previous content" reads back as "".
    EXPECT_EQ(open(old, FileAccess::Create).content, "");
    // Create also makes a missing file, which a plain open on the next line then finds.
    EXPECT_EQ(open(tree.Path("new"), FileAccess::Create).error, "");
    EXPECT_EQ(open(tree.Path("new")).error, "");

    const std::string fifo = tree.Fifo("fifo");
    // For Create the message starts with "Cannot create file", and a FIFO is refused rather than
    // emptied.
    EXPECT_EQ(open(fifo, FileAccess::Create).error, "Cannot create file \"" + fifo + "\": is not a regular file");
    const std::string noDir = tree.Path("no-dir/new");
    ::rmdir(tree.Path("no-dir").c_str());
    // no-dir was removed just above, so the parent of noDir does not exist and creating it fails
    // with ENOENT.
    EXPECT_EQ(open(noDir, FileAccess::Create).error, "Cannot create file \"" + noDir + "\": No such file or directory");
}

// Beneath a directory held open a name reaches only what lies inside it: a relative link
// inside is followed, anything leading out is not there.
TEST(OpenRegularFile, BeneathADirectoryNothingOutsideIsReached)
{
    testfs::TempTree tree;
    tree.File("out/secret", "outside");
    const std::string inside = tree.File("in/a", "inside");
    // A relative link target, resolved from in, which leads to in/a.
    tree.Link("a", "in/rel");
    // An absolute link, even one pointing back inside, counts as leading out and is expected to
    // look missing.
    tree.Link(inside, "in/absolute");
    tree.Link("../out", "in/up");
    tree.Fifo("in/fifo");
    const FileDescriptor in = OpenDirectoryHandle(tree.Path("in"));
    ASSERT_TRUE(in);
    // Returns what the file reads, or the error text followed by its number, so one string
    // comparison covers both.
    const auto beneath = [&](const std::string& name, FileAccess access = FileAccess::Read) {
        try {
            // "shown" is the name put into messages in place of the name looked up, as the
            // expected strings show.
            const FileDescriptor fd = OpenRegularFileBeneath(in.get(), name, "shown", access);
            char buffer[64];
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            // A failed read returns -1, which is clamped to 0 so the string is built empty instead
            // of from a huge size.
            return std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        } catch (const FileOpenError& e) {
            return std::string(e.what()) + " " + std::to_string(e.errorNumber());
        }
    };
    EXPECT_EQ(beneath("a"), "inside");
    EXPECT_EQ(beneath("rel"), "inside");
    // Every way out of in fails the same way as a missing file: ENOENT with the shown name.
    const std::string gone = "Cannot open file \"shown\": No such file or directory " + std::to_string(ENOENT);
    for (const char* name : {"absolute", "up/secret", "../out/secret", "/etc/passwd"})
        EXPECT_EQ(beneath(name), gone) << name;
    EXPECT_EQ(beneath("up/new", FileAccess::Update), gone);
    // Update through the escaping link must not have made a file in out.
    EXPECT_FALSE(std::filesystem::exists(tree.Path("out/new")));
    EXPECT_EQ(beneath("fifo"), "Cannot open file \"shown\": is not a regular file 0");
    // Update makes a missing file and keeps an existing one as it is.
    EXPECT_EQ(beneath("made", FileAccess::Update), "");
    EXPECT_EQ(beneath("a", FileAccess::Update), "inside");
    // CreateNew refuses an existing file reached through the relative link, with EEXIST.
    EXPECT_EQ(beneath("rel", FileAccess::CreateNew), "Cannot create file \"shown\": File exists " + std::to_string(EEXIST));

    // A parent reached through a link leading out gives no directory (-1) and sets errno to EXDEV.
    EXPECT_EQ(OpenParentBeneath(in.get(), "up/secret").directory.get(), -1);
    EXPECT_EQ(errno, EXDEV);
    // Names that leave no leaf to open inside in give no directory.
    for (const char* name : {".", "..", "up/..", ""})
        EXPECT_FALSE(OpenParentBeneath(in.get(), name).directory) << name;
    // A trailing slash is dropped, leaving leaf "a" in the held directory.
    const ParentBeneath parent = OpenParentBeneath(in.get(), "a/");
    EXPECT_TRUE(parent.directory);
    EXPECT_EQ(parent.leaf, "a");
}

} // namespace
