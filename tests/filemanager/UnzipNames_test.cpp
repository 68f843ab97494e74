// The names, kinds and places unZIP expects unzip to give each entry, against what unzip
// itself writes for archives whose names are made to be hostile or odd.
#include "ZipArchiveBytes.h"
#include "filemanager/UnzipNames.h"
#include "support/FileContents.h"
#include "support/ProgramRun.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <ftw.h>
#include <sys/stat.h>

namespace {

using ziptest::Entry;
using Found = std::map<std::string, char>; // path -> 'f' file, 'd' directory, 'l' link

// Walks root with nftw and records every path below it, relative to root, with its kind. The nftw
// callback is a lambda without captures, so it reaches the result and the prefix length through
// the two statics, which are set before each walk. Example: root "/t/out1" gives skip 8, so
// "/t/out1/a/b" is recorded as "a/b".
Found Written(const std::string& root)
{
    static Found* found = nullptr;
    static std::size_t skip = 0;
    Found result;
    found = &result;
    skip = root.size() + 1;
    nftw(
        root.c_str(),
        [](const char* path, const struct stat* status, int, FTW*) {
            // Root itself is reported with a path one byte shorter than skip, so std::min keeps
            // substr in range and yields the empty string, which the next line drops.
            const std::string relative = std::string(path).substr(std::min(skip, std::strlen(path)));
            if (!relative.empty())
                (*found)[relative] = S_ISLNK(status->st_mode) ? 'l' : S_ISDIR(status->st_mode) ? 'd' : 'f';
            return 0;
        },
        16, FTW_PHYS);
    return result;
}

// What unZIP expects of the entries: each item and the directories above it.
Found Expected(const std::vector<Entry>& entries, bool nativeUtf8)
{
    Found expected;
    // The entries are built into archive bytes and read back through the directory reader, so
    // WhatUnzipMakes sees parsed entries just as unZIP does.
    for (const ZipEntry& entry : ziptest::EntriesOf(ziptest::Archive(entries))) {
        const UnzipItem item = WhatUnzipMakes(entry, nativeUtf8);
        if (item.kind == UnzipItem::Nothing)
            continue;
        expected[item.path] = item.kind == UnzipItem::Directory ? 'd' : item.kind == UnzipItem::Link ? 'l' : 'f';
        // Every parent of a written path is marked as a directory, as unzip creates it. Example:
        // "p/q/r" has slashes at 1 and 3, giving "p" and "p/q".
        for (std::size_t slash = item.path.find('/'); slash != std::string::npos;
             slash = item.path.find('/', slash + 1))
            expected[item.path.substr(0, slash)] = 'd';
    }
    return expected;
}

// Each Unzipped call numbers a fresh archive and output directory with `made`, so several runs in
// one test never share files.
class UnzipNames : public ::testing::Test {
protected:
    // What unzip writes for the entries into a new directory.
    Found Unzipped(const std::vector<Entry>& entries)
    {
        const std::string archive = tree.File("archive" + std::to_string(++made) + ".zip", ziptest::Archive(entries));
        const std::string into = tree.Dir("out" + std::to_string(made));
        const int status = testsupport::runProgram({"unzip", "-qq", "-o", archive, "-d", into});
        // Status 1 is accepted alongside 0 because unzip returns it for warnings, such as mended
        // names, while still writing the entries.
        EXPECT_TRUE(status == 0 || status == 1) << "unzip's exit status " << status;
        return Written(into);
    }

    testfs::TempTree tree;
    int made = 0;
};

// One line per path in map order: the kind, a space, then the path, with bytes below 0x20 or from
// 0x7f upward written as \xNN. This makes a failed comparison readable line by line. Example: file
// "a\nb" prints as "f a\x0ab".
std::string Printable(const Found& found)
{
    std::string text;
    for (const auto& [path, kind] : found) {
        text += kind;
        text += ' ';
        for (const unsigned char c : path) {
            char escaped[8];
            // Reading the byte as unsigned char makes bytes from 0x80 upward compare as large
            // rather than negative; eight chars hold "\xNN" and its terminator.
            std::snprintf(escaped, sizeof escaped, c < 0x20 || c >= 0x7f ? "\\x%02x" : "%c", c);
            text += escaped;
        }
        text += '\n';
    }
    return text;
}

// This macro uses the member Unzipped, so it only works inside UnzipNames tests.
#define EXPECT_SAME_AS_UNZIP(entries, nativeUtf8)                                                                      \
    EXPECT_EQ(Printable(Expected(entries, nativeUtf8)), Printable(Unzipped(entries)))

TEST_F(UnzipNames, NamesAreMendedAsUnzipMendsThem)
{
    std::vector<Entry> entries;
    // clang-format off
    const char* const names[] = {
        "a\nb", "c\001d", "e\177f", "g\377h", "i\376j", "k\303\251l", "m\\n", "./o", "p//q", "r/./s", "/t", "//u",
        "../v", "w/../x", "x:y", "z;1", "a;1/b;2", "c;", "d;1x", "e;;3", "f/g;x;4", "sp ace ", "dir/", ".", "h/./",
        "..", "..x", "i/..", "j/.", "w/.;1", "u;5/", "\200\201z", "q/\001/r", "-o", "--help",
    };
    // clang-format on
    for (const char* name : names)
        entries.emplace_back(name);
    entries.push_back(Entry("flag\303\251").Flags(0x800));
    entries.push_back(Entry("flagbad\303").Flags(0x800));
    entries.push_back(Entry("flagctl\302\205x").Flags(0x800));
    // The central and local names differ here; Expected reads only the central directory, so this
    // checks that unzip goes by that name too.
    entries.push_back(Entry("central").LocalName("local"));
    EXPECT_SAME_AS_UNZIP(entries, true);
}

TEST_F(UnzipNames, NamesFromDosAndWindowsAreReadInTheirCodePage)
{
    std::vector<Entry> entries;
    // Each byte from 0x80 to 0xff appears both as two hex digits and raw. This keeps every name
    // distinct however the raw byte is converted; byte 0x81 gives "o81_", the byte, then "_".
    for (int byte = 0x80; byte < 0x100; ++byte) {
        char name[16];
        std::snprintf(name, sizeof name, "o%02x_%c_", byte, static_cast<char>(byte));
        entries.push_back(Entry(name).Made(0, 20));
    }
    entries.push_back(Entry("ntfs50\201").Made(11, 50));
    entries.push_back(Entry("ntfs20\201").Made(11, 20));
    entries.push_back(Entry("hpfs\201").Made(6, 20));
    // Attributes comes after Made, which clears the attributes for hosts other than 3, so this
    // Unix mode is kept.
    entries.push_back(Entry("fat25unix\201").Made(0, 25).Attributes(0100644u << 16));
    entries.push_back(Entry("fat20unix\201").Made(0, 20).Attributes(0100644u << 16));
    entries.push_back(Entry("fatflag\201").Made(0, 20).Flags(0x800));
    entries.push_back(Entry("dos\\back\\slash").Made(0, 20));
    // Attribute 0x10 is the DOS directory bit, and 0x08 on the entries below is the volume label
    // bit.
    entries.push_back(Entry("dosdir\\", "").Made(0, 20).Attributes(0x10));
    entries.push_back(Entry("dos/kept\\slash").Made(0, 20));
    entries.push_back(Entry("ntfs\\slash").Made(11, 20));
    entries.push_back(Entry("LABEL", "").Made(0, 20).Attributes(0x08));
    entries.push_back(Entry("ntfslabel").Made(11, 20).Attributes(0x08));
    entries.push_back(Entry("atarilabel").Made(5, 20).Attributes(0100644u << 16 | 0x08));
    entries.push_back(Entry("vfatlabel").Made(14, 20).Attributes(0x08));
    entries.push_back(Entry("unixlabel").Attributes(0100644u << 16 | 0x08));
    EXPECT_SAME_AS_UNZIP(entries, true);
}

TEST_F(UnzipNames, AUnicodePathFieldNamesTheEntryWhenItBelongsToIt)
{
    using ziptest::UnicodePathField;
    const std::vector<Entry> entries = {
        Entry("h1").Extra(UnicodePathField("h1", "uni\303\251")),
        Entry("h2").Extra(UnicodePathField("h2", "wrong", false)),
        Entry("h3").Extra(UnicodePathField("h3", "first") + UnicodePathField("h3", "second")),
        Entry("h4\303\251").Flags(0x800).Extra(UnicodePathField("h4\303\251", "flagged")),
        Entry("h5\201").Made(0, 20).Extra(UnicodePathField("h5\201", "dos\\uni\303\274")),
        Entry("h6").Extra(UnicodePathField("h6", "/abs/../ctl\001\360\237\230\200")),
        Entry("h7").Extra(UnicodePathField("h7", "bad\303x")),
    };
    EXPECT_SAME_AS_UNZIP(entries, true);
}

TEST_F(UnzipNames, UnderAnotherCharacterSetUnicodeNamesAreSpelledOut)
{
    using ziptest::UnicodePathField;
    const std::vector<Entry> entries = {
        Entry("h1").Extra(UnicodePathField("h1", "uni\303\251")),
        Entry("h2").Extra(UnicodePathField("h2", "emoji\360\237\230\200")),
        Entry("h3\303\251").Flags(0x800),
        Entry("h4\201").Made(0, 20),
    };
    // Both values are copied because the next setlocale or setenv call may overwrite the storage
    // the returned pointers refer to.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    const char* savedAll = std::getenv("LC_ALL");
    const std::string savedAllValue = savedAll ? savedAll : "";
    std::setlocale(LC_CTYPE, "C");
    // LC_ALL is set in the environment so the unzip child also runs under the C character set, not
    // just this process.
    setenv("LC_ALL", "C", 1);
    EXPECT_FALSE(NativeIsUtf8());
    EXPECT_SAME_AS_UNZIP(entries, false);
    // The check above is non-fatal, so this restore runs even when it fails; the final check
    // confirms the usual UTF-8 setting is back for later tests.
    std::setlocale(LC_CTYPE, saved.c_str());
    if (savedAll)
        setenv("LC_ALL", savedAllValue.c_str(), 1);
    else
        unsetenv("LC_ALL");
    EXPECT_TRUE(NativeIsUtf8());
}

TEST_F(UnzipNames, LinksAreLinksOnlyFromTheSystemsUnzipMakesThemFor)
{
    std::vector<Entry> entries;
    for (unsigned host = 0; host <= 30; ++host) {
        Entry link = ziptest::Link("host" + std::to_string(host), "target");
        // The host is set directly, not through Made, so the link mode survives for every host
        // number.
        link.host = host;
        entries.push_back(link);
    }
    Entry dosWithUnixMode = ziptest::Link("fat25", "target");
    dosWithUnixMode.Made(0, 25).Attributes(0120777u << 16);
    entries.push_back(dosWithUnixMode);
    EXPECT_SAME_AS_UNZIP(entries, true);
    // Index 3 is the Unix host, which unzip makes a link for; its size 6 is the length of the text
    // "target".
    const UnzipItem link = WhatUnzipMakes(ziptest::EntriesOf(ziptest::Archive(entries)).at(3), true);
    EXPECT_EQ(link.path, "host3");
    EXPECT_EQ(link.size, 6u) << "a link's text";
}

} // namespace
