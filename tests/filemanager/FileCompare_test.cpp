/*
 * Exercises CompareFiles and its verdicts: Identical when the bytes agree up to the shorter file's
 * length, Different on any mismatch there, and Failed when a file cannot be opened or read or when
 * the progress window says stop. A read function passed in stands in for the disk, so short reads,
 * slow reads and read errors can be made at will. The fixture routes every command progress window
 * to a CountingProgress and records its title. ScriptedMessages captures the message boxes the
 * comparison puts up, so each test can check exactly what the user was told.
 */
#include "filemanager/CommandProgress.h"
#include "filemanager/FileCompare.h"
#include "support/ScriptedMessages.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Texts = std::vector<std::string>;

// A progress window that counts what it is told and stops the work once `stopAfter` bytes
// have been counted.
class CountingProgress final : public platform::OperationProgress {
public:
    // Adds up the sizes announced, which the tests compare with the shorter file's length.
    void addWork(std::uint64_t bytes) override { work += bytes; }
    bool beginItem(const std::string& path) override
    {
        items.push_back(path);
        return true;
    }
    // Returns false from the call whose running total reaches stopAfter; with stopAfter 1, the
    // first advance of any nonzero size already stops the work.
    bool advance(std::uint64_t bytes) override
    {
        done += bytes;
        ++calls;
        return done < stopAfter;
    }

    // The maximum means the running total never reaches it, so the default never stops a
    // comparison.
    std::uint64_t stopAfter = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t work = 0;
    std::uint64_t done = 0;
    int calls = 0;
    Texts items;
};

class CompareFilesTest : public ::testing::Test {
protected:
    CompareFilesTest()
    {
        // Installed for the fixture's lifetime so that CompareFiles called without a progress
        // window gets one of these; the destructor removes it because the lambda captures this
        // fixture.
        SetCommandProgressSource([this](const std::string& title) {
            titles.push_back(title);
            return std::make_unique<CountingProgress>();
        });
    }
    ~CompareFilesTest() override { SetCommandProgressSource(nullptr); }

    std::string Write(const std::string& name, const std::string& content) { return tree.File(name, content); }
    static std::string Bytes(std::size_t size)
    {
        std::string bytes(size, '\0');
        // Byte i is i*7 + i/251 truncated to a char; for example i=251 gives 1758, stored as 222.
        // The i/251 term means two bytes 256 apart never match, so a block read at the wrong
        // offset cannot look equal.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 251);
        return bytes;
    }
    static std::string Flipped(std::string bytes, std::size_t at)
    {
        // XOR with a nonzero constant always changes the byte, so the flipped copy differs at
        // exactly that one offset.
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
        return bytes;
    }

    testfs::TempTree tree;
    testsupport::ScriptedMessages boxes;
    Texts titles;
};

TEST_F(CompareFilesTest, SameBytesUpToTheShorterFileAreIdentical)
{
    const std::string data = Bytes(3000);
    const std::string same = Write("same", data);
    // The prefix cases are 700 and 1024 bytes long, and either file may be the shorter one; the
    // empty file compared with anything counts as identical.
    EXPECT_EQ(CompareFiles(Write("a", data), same), CompareResult::Identical);
    EXPECT_EQ(CompareFiles(Write("prefix", data.substr(0, 700)), same), CompareResult::Identical);
    EXPECT_EQ(CompareFiles(same, Write("prefix2", data.substr(0, 1024))), CompareResult::Identical);
    EXPECT_EQ(CompareFiles(Write("empty", ""), same), CompareResult::Identical);
    EXPECT_EQ(CompareFiles(same, tree.Path("empty")), CompareResult::Identical);
    EXPECT_TRUE(boxes.texts().empty());
    // Five comparisons, five progress windows, each titled "compare".
    EXPECT_EQ(titles, Texts(5, "compare")) << "each comparison under the command's progress window";
}

TEST_F(CompareFilesTest, TheProgressCountsTheBytesComparedAndStopsTheComparisonAtOnce)
{
    // 1 MiB plus 100, that is 1048676 bytes, so the data ends in a partial block after one full
    // mebibyte.
    const std::string data = Bytes((1u << 20) + 100);
    const std::string first = Write("first", data);
    const std::string longer = Write("longer", data + "tail");
    CountingProgress progress;
    // The longer file is passed first; only that first path is announced as the item, while the
    // work is the shorter file's 1048676 bytes.
    EXPECT_EQ(CompareFiles(longer, first, progress), CompareResult::Identical);
    EXPECT_EQ(progress.items, Texts{longer});
    EXPECT_EQ(progress.work, data.size()) << "the shorter file's length";
    // Only the whole 1048576 bytes are expected to be counted, and at least 16 calls over a
    // mebibyte means blocks of at most 64 KiB.
    EXPECT_EQ(progress.done, 1u << 20) << "every whole block counted";
    EXPECT_GE(progress.calls, 16) << "the window hears of every block";

    int reads = 0;
    const auto counted = [&reads](int fd, char* buffer, std::size_t size) {
        ++reads;
        return ::read(fd, buffer, size);
    };
    CountingProgress stopping;
    stopping.stopAfter = 1;
    EXPECT_EQ(CompareFiles(first, Write("same", data), stopping, counted), CompareResult::Failed)
        << "a stopped comparison has no verdict";
    EXPECT_EQ(stopping.calls, 1);
    // One read per file for the first block, then the stop from the first advance ends the
    // comparison.
    EXPECT_EQ(reads, 2) << "not a block read after the user said stop";
    EXPECT_TRUE(boxes.texts().empty()) << "and nothing to say";
}

TEST_F(CompareFilesTest, ADifferenceAnywhereIsFoundAlsoThroughShortReads)
{
    const std::string data = Bytes(2000);
    const std::string original = Write("original", data);
    // Offsets on both sides of a 512-byte boundary, plus the first and the last byte.
    for (std::size_t at : {0u, 511u, 512u, 513u, 1999u}) {
        const std::string changed = Write("changed" + std::to_string(at), Flipped(data, at));
        EXPECT_EQ(CompareFiles(original, changed), CompareResult::Different) << at;
        // A longer file differing inside the shorter one's length is still different.
        EXPECT_EQ(CompareFiles(changed, Write("longer" + std::to_string(at), data + "tail")), CompareResult::Different)
            << at;
    }
    const std::string kilo = Bytes(1024);
    // A difference in the very last byte of a 1024-byte file.
    EXPECT_EQ(CompareFiles(Write("k1", kilo), Write("k2", Flipped(kilo, 1023))), CompareResult::Different);
    // Past the first large block, in the last partial one.
    const std::string big = Bytes((1u << 20) + 4097);
    // The file is 1052673 bytes; the flip at 1052670 lies in the 4097-byte partial block after the
    // first mebibyte.
    EXPECT_EQ(CompareFiles(Write("big1", big), Write("big2", Flipped(big, big.size() - 3))), CompareResult::Different);
    EXPECT_EQ(CompareFiles(tree.Path("big1"), Write("big3", big)), CompareResult::Identical);

    // Short reads give the same verdicts.
    const std::string odd = Bytes(5000);
    const auto trickle = [](int fd, char* buffer, std::size_t size) {
        // Each read returns at most 37 bytes; 5000 is 135 such reads plus 5, so the last read is
        // shorter still.
        return ::read(fd, buffer, std::min<std::size_t>(size, 37));
    };
    CountingProgress progress;
    EXPECT_EQ(CompareFiles(Write("t1", odd), Write("t2", odd), progress, trickle), CompareResult::Identical);
    // The same CountingProgress serves both comparisons, so its totals are not checked here.
    EXPECT_EQ(CompareFiles(tree.Path("t1"), Write("t3", Flipped(odd, 4321)), progress, trickle),
              CompareResult::Different);
}

TEST_F(CompareFilesTest, WhatCannotBeOpenedOrReadGivesNoVerdict)
{
    const std::string file = Write("file", "abc");
    // A missing file in either position, a directory and a FIFO are each refused with "can't
    // open:" and the path.
    EXPECT_EQ(CompareFiles(tree.Path("missing"), file), CompareResult::Failed);
    EXPECT_EQ(CompareFiles(file, tree.Path("missing")), CompareResult::Failed);
    EXPECT_EQ(CompareFiles(file, tree.Dir("dir")), CompareResult::Failed);
    EXPECT_EQ(CompareFiles(tree.Fifo("fifo"), file), CompareResult::Failed);
    EXPECT_EQ(boxes.texts(), (Texts{"can't open: " + tree.Path("missing"), "can't open: " + tree.Path("missing"),
                                    "can't open: " + tree.Path("dir"), "can't open: " + tree.Path("fifo")}));
    // Cleared so that the read-error part below is checked on its own message.
    boxes.clear();

    // A damaged file must not pass for the end of the file and compare as identical.
    int firstFd = -1;
    // The first descriptor read from is taken as the first file's; every read from any other
    // descriptor fails with EIO, which assumes the first file is read first.
    const auto failsOnSecondFile = [&firstFd](int fd, char* buffer, std::size_t size) -> ssize_t {
        if (firstFd < 0)
            firstFd = fd;
        if (fd != firstFd) {
            errno = EIO;
            return -1;
        }
        return ::read(fd, buffer, size);
    };
    const std::string other = Write("other", "abc");
    CountingProgress progress;
    EXPECT_EQ(CompareFiles(file, other, progress, failsOnSecondFile), CompareResult::Failed);
    // The message names the file whose read failed, here the second one.
    EXPECT_EQ(boxes.texts(), (Texts{"can't read: " + other}));
}

} // namespace
