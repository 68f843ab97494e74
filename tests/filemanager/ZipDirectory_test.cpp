// The central directory reader on archives zip makes, on archives behind a self-extracting
// program, and on files that are no archive, cut short or made to mislead.
#include "ZipArchiveBytes.h"
#include "filemanager/ZipDirectory.h"
#include "support/FileContents.h"
#include "support/ProgramRun.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using ziptest::EntriesOf;
using ziptest::Entry;

class ZipDirectory : public ::testing::Test {
protected:
    // An archive zip makes of the tree under `dir`, with the options given.
    std::string Zipped(const std::string& dir, const std::string& options)
    {
        const std::string archive = tree.Path("made" + std::to_string(++made) + ".zip");
        EXPECT_EQ(testsupport::runProgram(
                      {"sh", "-c", "cd \"$1\" && zip -q " + options + " \"$2\" -- *", "sh", dir, archive}),
                  0);
        return testsupport::readFile(archive);
    }

    // The reader's complaint about the bytes, "" when it finds entries.
    static std::string Complaint(const std::string& bytes)
    {
        try {
            EntriesOf(bytes);
            return {};
        } catch (const ZipDirectoryError& error) {
            return error.what();
        }
    }

    testfs::TempTree tree;
    int made = 0;
};

std::string Summary(const std::vector<ZipEntry>& entries)
{
    std::string text;
    for (const ZipEntry& entry : entries)
        text += entry.name + " " + std::to_string(entry.size) + " host " + std::to_string(entry.host) + " mode "
                + std::to_string(entry.externalAttributes >> 16 & 0170000) + "\n";
    return text;
}

TEST_F(ZipDirectory, ReadsWhatZipWritesAlsoInZip64AndBehindAProgram)
{
    tree.File("in/file", std::string(1000, 'a'));
    tree.File("in/sub/inner", "inner");
    tree.Link("nowhere", "in/link");
    const std::string expected = "file 1000 host 3 mode 32768\nlink 7 host 3 mode 40960\nsub/ 0 host 3 mode 16384\n"
                                 "sub/inner 5 host 3 mode 32768\n";
    const std::string plain = Zipped(tree.Path("in"), "-ry");
    EXPECT_EQ(Summary(EntriesOf(plain)), expected);
    const std::string zip64 = Zipped(tree.Path("in"), "-ry -fz");
    EXPECT_EQ(Summary(EntriesOf(zip64)), expected);
    EXPECT_NE(zip64.find("PK\x06\x06"), std::string::npos) << "zip wrote a Zip64 end record";

    // unzip finds an archive behind a program that unpacks it, its offsets never adjusted.
    const std::string program = "#!/bin/sh\necho a self-extracting archive\nexit 0\n" + std::string(5000, '#');
    EXPECT_EQ(Summary(EntriesOf(program + plain)), expected);
    EXPECT_EQ(Summary(EntriesOf(program + zip64)), expected);
    const std::string behind = tree.File("behind.zip", program + zip64);
    EXPECT_EQ(Summary(ReadZipDirectory(behind)), expected);
    EXPECT_EQ(testsupport::runProgram({"unzip", "-tqq", behind}), 1) << "unzip tests it, warning of the extra bytes";
}

TEST_F(ZipDirectory, FilesThatAreNoArchiveOrAreDamagedAreToldApart)
{
    EXPECT_EQ(Complaint(""), "the file is empty, not a zip archive");
    EXPECT_EQ(Complaint("just some text\n"), "the file is not a zip archive");
    EXPECT_EQ(Complaint(std::string(100000, 'x')), "the file is not a zip archive");
    EXPECT_EQ(Complaint(ziptest::Archive({})), "the archive holds nothing");

    const std::string archive = ziptest::Archive({Entry("one"), Entry("two", std::string(300, 't'))});
    EXPECT_EQ(Summary(EntriesOf(archive)), "one 1 host 3 mode 32768\ntwo 300 host 3 mode 32768\n");
    // Cut anywhere, an archive gives a reason and never a wrong list of entries.
    for (std::size_t length = 0; length < archive.size(); ++length)
        EXPECT_NE(Complaint(archive.substr(0, length)), "") << length;

    const std::size_t end = archive.size() - 22;
    std::string damaged = archive;
    damaged[end + 10] = 3; // the end record counts three entries
    EXPECT_EQ(Complaint(damaged),
              "the archive is damaged: its central directory holds 2 entries, its end record says 3");
    damaged = archive;
    // The directory said to begin 46 bytes earlier, inside the last file's data.
    damaged[end + 12] = static_cast<char>(damaged[end + 12] + 46);
    damaged[end + 16] = static_cast<char>(damaged[end + 16] - 46);
    EXPECT_EQ(Complaint(damaged), "the archive is damaged: entry 1 of the central directory is missing");
    damaged = archive;
    damaged[end + 18] = 0x7f; // the directory's offset lies past the end record
    EXPECT_EQ(Complaint(damaged), "the archive is damaged: the central directory lies past its end record");
    damaged = archive;
    damaged[end + 4] = 1; // this is disk 1 of a split archive
    EXPECT_EQ(Complaint(damaged), "the archive is split over several files, which unzip cannot unpack");
}

TEST_F(ZipDirectory, AHugeDirectoryIsRefusedBeforeItIsRead)
{
    // An end record claiming 48 MiB of directory at the end of a 64 MiB file: nothing but the
    // file's tail is ever read.
    constexpr std::uint64_t fileSize = 64u << 20;
    std::string end;
    ziptest::Put(end, 0x06054b50, 4);
    ziptest::Put(end, 0, 4);
    ziptest::Put(end, 1000, 2);
    ziptest::Put(end, 1000, 2);
    ziptest::Put(end, 48u << 20, 4);
    ziptest::Put(end, fileSize - 22 - (48u << 20), 4);
    ziptest::Put(end, 0, 2);
    std::uint64_t largestRead = 0;
    const auto read = [&](void* buffer, std::size_t count, std::uint64_t offset) -> ssize_t {
        largestRead = std::max<std::uint64_t>(largestRead, count);
        std::memset(buffer, 0, count);
        for (std::size_t i = 0; i < count; ++i) {
            if (offset + i >= fileSize - end.size())
                static_cast<char*>(buffer)[i] = end[offset + i - (fileSize - end.size())];
        }
        return static_cast<ssize_t>(count);
    };
    try {
        ParseZipDirectory(read, fileSize);
        ADD_FAILURE() << "no refusal";
    } catch (const ZipDirectoryError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "its central directory of 50331648 bytes is larger than unZIP reads (33554432 bytes)");
    }
    EXPECT_LE(largestRead, 22u + 65535u);
}

TEST_F(ZipDirectory, AUnicodePathIsTakenOnlyWhenItBelongsToTheName)
{
    using ziptest::UnicodePathField;
    std::string versionTwo = UnicodePathField("v2", "two");
    versionTwo[4] = 2;
    const std::vector<ZipEntry> entries = EntriesOf(ziptest::Archive({
        Entry("good").Extra(UnicodePathField("good", "g\xc3\xbct")),
        Entry("stale").Extra(UnicodePathField("renamed", "old name")),
        Entry("v2").Extra(versionTwo),
        Entry("cut").Extra(UnicodePathField("cut", "name").substr(0, 7)),
        Entry("flag\xc3\xa9").Flags(0x800),
    }));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].unicodeName.value_or("none"), "g\xc3\xbct");
    EXPECT_FALSE(entries[1].unicodeName) << "its check sum is of another name";
    EXPECT_FALSE(entries[2].unicodeName);
    EXPECT_FALSE(entries[3].unicodeName);
    EXPECT_TRUE(entries[4].utf8Flag);
}

TEST_F(ZipDirectory, WhatIsNoRegularFileIsNotRead)
{
    EXPECT_THROW(ReadZipDirectory(tree.Dir("dir")), platform::Exception);
    EXPECT_THROW(ReadZipDirectory(tree.Fifo("fifo")), platform::Exception);
    EXPECT_THROW(ReadZipDirectory(tree.Path("missing")), platform::Exception);
}

} // namespace
