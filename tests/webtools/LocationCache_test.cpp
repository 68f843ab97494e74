// The location cache file read and written as bytes, and the location service's reply read.
#include "webtools/LocationCache.h"

#include "FileLockHolder.h"
#include "platform/fs/OpenRegularFile.h"
#include "support/Deadline.h"
#include "support/FileContents.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {

// One cache record as the reader wants it: ip, host, city, country, lat and lon, each followed by
// end, then a "/" line that closes it. end defaults to CRLF so that other line ends can be tried.
std::string Record(const std::string& ip, const std::string& host, const std::string& city,
                   const std::string& country, const std::string& lat, const std::string& lon,
                   const std::string& end = "\r\n")
{
    return ip + end + host + end + city + end + country + end + lat + end + lon + end + "/" + end;
}

// Feeds the bytes in pieces of piece bytes, all at once by default, so lines and even CRLF pairs
// can be split between Feed calls before Finish.
std::vector<LocationRecord> Parse(const std::string& bytes, std::size_t piece = std::string::npos)
{
    LocationCacheParser parser;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        parser.Feed(std::string_view(bytes).substr(at, piece));
    return parser.Finish();
}

std::vector<std::string> Cities(const std::vector<LocationRecord>& records)
{
    std::vector<std::string> cities;
    for (const LocationRecord& record : records)
        cities.push_back(record.city);
    return cities;
}

using Cities_t = std::vector<std::string>;

// A reply's reading in one line: found or none, the coordinates, city and country.
std::string Reading(const std::string& reply)
{
    const LocationReply place = ScanLocationReply(reply);
    char coordinates[64];
    // %.15g prints 40.11 as "40.11" and the zeros of a failed reading as "0 0", so the expected
    // strings stay short.
    std::snprintf(coordinates, sizeof coordinates, "%.15g %.15g", place.lat, place.lon);
    return (place.found ? "found " : "none ") + std::string(coordinates) + " " + place.city + "," + place.country;
}

TEST(LocationCacheReader, ReadsRecordsWithEitherSeparatorAndDropsIncompleteOnes)
{
    // The second record has an empty city and the fourth lacks its lon and slash lines, so only
    // Urbana and Paris remain. Urbana's numbers use a decimal comma and still read as 40.1164 and
    // -88.24.
    const auto records = Parse(Record("10.0.0.1", "a.example", "Urbana", "US", "40,1164", "-88,24")
                               + Record("10.0.0.2", "b.example", "", "FR", "1", "2")
                               + Record("10.0.0.3", "c.example", "Paris", "FR", "48.85", "2.35")
                               + "10.0.0.4\r\nd.example\r\nLyon\r\nFR\r\n45.76\r\n");
    ASSERT_EQ(Cities(records), (Cities_t{"Urbana", "Paris"}));
    EXPECT_EQ((Cities_t{records[0].ip, records[0].host, records[0].country}),
              (Cities_t{"10.0.0.1", "a.example", "US"}));
    EXPECT_DOUBLE_EQ(records[0].lat, 40.1164);
    EXPECT_DOUBLE_EQ(records[0].lon, -88.24);

    // A last record complete but for its closing line counts; the bytes after the last line end do not.
    EXPECT_EQ(Cities(Parse("1.1.1.1\r\nh\r\nRome\r\nIT\r\n41.9\r\n12.5\r\n")), Cities_t{"Rome"});
    // Without the final CRLF, "12.5" is not a line, so the record lacks its lon and is dropped.
    EXPECT_TRUE(Parse("1.1.1.1\r\nh\r\nRome\r\nIT\r\n41.9\r\n12.5").empty());
    // Not a number reads as 0; a number off the globe, too large or not finite drops its record.
    EXPECT_EQ(Parse(Record("1.1.1.1", "h", "Nowhere", "XX", "north", " +5x"))[0].lon, 5);
    // 91 lies beyond a latitude's range, 1e999 overflows a double, and nan and inf are not finite.
    for (const char* lat : {"91", "1e999", "nan", "inf"})
        EXPECT_TRUE(Parse(Record("1.1.1.1", "h", "Odd", "XX", lat, "0")).empty()) << lat;

    // A damaged record (a line too many, a line too few, a field beginning with "/") is
    // skipped to the next slash line.
    const std::string good = Record("10.0.0.1", "a", "Urbana", "US", "1", "2");
    // The first damaged record has seven lines before its slash and the second has five; the
    // third's city begins with "/". Each is skipped up to its slash, so only the two good copies
    // remain.
    const std::string damaged = "10.0.0.2\r\nb\r\nstray\r\nParis\r\nFR\r\n3\r\n4\r\n/\r\n"
                                "10.0.0.3\r\nc\r\nLyon\r\n5\r\n6\r\n/\r\n"
                                + Record("10.0.0.4", "d", "/Oslo", "NO", "7", "8");
    EXPECT_EQ(Cities(Parse(good + damaged + good)), (Cities_t{"Urbana", "Urbana"}));
}

TEST(LocationCacheReader, TakesAnyLineEndLongLinesAndBlocksOfAnySize)
{
    const std::string crlf = Record("10.0.0.1", "a", "Urbana", "US", "40.11", "-88.24")
                             + Record("10.0.0.2", "b", "Paris", "FR", "48.85", "2.35");
    // Pieces of 1 and 7 bytes cut lines and CRLF pairs between Feed calls; crlf.size() feeds
    // everything at once.
    for (const std::size_t piece : {std::size_t(1), std::size_t(7), crlf.size()})
        EXPECT_EQ(Cities(Parse(crlf, piece)), (Cities_t{"Urbana", "Paris"})) << piece;
    // A bare LF or a NUL also ends a line.
    EXPECT_EQ(Cities(Parse(Record("10.0.0.1", "a", "Urbana", "US", "1", "2", "\n"))), Cities_t{"Urbana"});
    EXPECT_EQ(Cities(Parse(Record("10.0.0.1", "a", "Urbana", "US", "1", "2", std::string(1, '\0')))),
              Cities_t{"Urbana"});

    // 998 characters fit a line; 999 make a line of their own, and the record is lost alone.
    const std::string fits(998, 'x');
    const std::string over(999, 'y');
    const auto records = Parse(Record("10.0.0.1", fits, "Urbana", "US", "1", "2")
                               + Record("10.0.0.2", over, "Paris", "FR", "3", "4")
                               + Record("10.0.0.3", "c", "Lyon", "FR", "5", "6"));
    ASSERT_EQ(Cities(records), (Cities_t{"Urbana", "Lyon"}));
    // The 998-byte host comes back uncut.
    EXPECT_EQ(records[0].host, fits);

    // A file read from disk in 65,536-byte blocks, a record lying across the boundary.
    testfs::TempTree tree;
    std::string file;
    // Each filler record is 933 bytes, so 71 of them reach 66,243 bytes. The 65,536-byte boundary
    // then falls inside the last filler, and the record after it must still read.
    while (file.size() < 65536 - 20)
        file += Record("10.0.0.1", std::string(900, 'h'), "Urbana", "US", "1", "2");
    file += Record("10.0.0.9", "across.example", "Oslo", "NO", "59.9", "10.7");
    testsupport::writeFile(tree.Path("cache"), file);
    const auto read = ReadLocationCache(tree.Path("cache"));
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back().host, "across.example");
    // A missing file throws FileOpenError rather than giving an empty list.
    EXPECT_THROW(ReadLocationCache(tree.Path("missing")), platform::FileOpenError);
}

TEST(LocationCacheReader, FindsTheFirstEntryByAddressOrByExactName)
{
    const std::vector<LocationRecord> records{{"10.0.0.1", "a.example", "Urbana", "US", 1, 2},
                                              {"10.0.0.2", "b.example", "Paris", "FR", 3, 4},
                                              {"10.0.0.2", "c.example", "Lyon", "FR", 5, 6}};
    EXPECT_EQ(FindLocationEntry(records, "10.0.0.2", "x")->city, "Paris");
    EXPECT_EQ(FindLocationEntry(records, "10.9.9.9", "a.example")->city, "Urbana");
    EXPECT_EQ(FindLocationEntry(records, "10.9.9.9", "A.example"), nullptr);
    // An empty address finds nothing, even when the name matches.
    EXPECT_EQ(FindLocationEntry(records, "", "a.example"), nullptr);
    const std::vector<UnlocatedHost> unlocated{{"", "z.example"}};
    // UnlocatedHost lists are searched the same way, and the result points into the given vector;
    // an empty name matches nothing.
    EXPECT_EQ(FindLocationEntry(unlocated, "10.0.0.7", "z.example"), &unlocated[0]);
    EXPECT_EQ(FindLocationEntry(unlocated, "10.0.0.7", ""), nullptr);
}

TEST(LocationCacheWriter, AppendsSevenCleanLinesInOneWrite)
{
    LocationRecord record{"10.0.0.1", "r1.pvx.test", "Ur\rba\nna", std::string("U\0S", 3), 40.1164, -88.24};
    // CR, LF and NUL inside fields are removed rather than escaped, and the numbers are written as
    // 40.1164 and -88.24.
    EXPECT_EQ(FormatLocationRecord(record), Record("10.0.0.1", "r1.pvx.test", "Urbana", "US", "40.1164", "-88.24"));
    record.host = std::string(2000, 'h');
    record.lat = 1.0 / 3;
    const auto back = Parse(FormatLocationRecord(record));
    ASSERT_EQ(back.size(), 1u);
    // A 2000-byte host is cut to the 998 bytes a line holds, and 1/3 is written with 15
    // significant digits.
    EXPECT_EQ(back[0].host, std::string(998, 'h'));
    EXPECT_NE(FormatLocationRecord(record).find("0.333333333333333\r\n-88.24\r\n/\r\n"), std::string::npos);

    // Several programs appending at once: every record arrives whole, after what was there.
    testfs::TempTree tree;
    const std::string file = tree.Path("pelvcloc.txt");
    testsupport::writeFile(file, "kept\r\n/\r\n");
    const LocationRecord mark{"10.0.0.9", std::string(900, 'm'), "Oslo", "NO", 59.9, 10.7};
    std::vector<pid_t> writers;
    // Four forked writers each append 200 records with a 900-byte host, so interleaved writes
    // would split records.
    for (int i = 0; i < 4; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (int n = 0; n < 200; ++n)
                AppendLocationRecord(file, mark);
            ::_exit(0);
        }
        writers.push_back(child);
    }
    for (const pid_t child : writers) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // Status 0 only when the child reached _exit(0); a crash or signal gives another status.
        EXPECT_EQ(status, 0);
    }
    const std::string written = testsupport::readFile(file);
    EXPECT_TRUE(written.starts_with("kept\r\n/\r\n"));
    EXPECT_EQ(ReadLocationCache(file).size(), 800u);
    // The old text "kept\r\n/\r\n" is 9 bytes, so the size allows no byte beyond 800 whole
    // records.
    EXPECT_EQ(written.size(), 9 + 800 * FormatLocationRecord(mark).size());
}

TEST(LocationCacheWriter, WritesOnlyWhatReadsBackAsTheSameRecord)
{
    const auto describe = [](const LocationRecord& r) {
        char numbers[64];
        // %.17g keeps every bit of a double, so any change made to the numbers on the way to disk
        // shows.
        std::snprintf(numbers, sizeof numbers, "%.17g %.17g", r.lat, r.lon);
        return r.ip + "|" + r.host + "|" + r.city + "|" + r.country + "|" + numbers;
    };
    // Every awkward city with every awkward country, in one file: a text that broke the
    // framing would lose its record or shift the ones after it.
    const std::vector<std::string> awkward{"/Paris", "//", "/", "", "\r\n", "\r/x", std::string("\0/y", 3),
                                           "a/b", " /", std::string(1200, '/') + "z", std::string(1200, 'c'), "\xff\t"};
    testfs::TempTree tree;
    const std::string file = tree.Path("pelvcloc.txt");
    std::vector<std::string> kept;
    // Twelve texts for the city times twelve for the country give 144 appends. Each must succeed
    // exactly when StorableLocation gives a record, and the reader must return these stored forms
    // in the same order.
    for (const std::string& city : awkward)
        for (const std::string& country : awkward) {
            const LocationRecord record{"10.0.0.1", "h.example", city, country, 1.0 / 3, -88.24};
            const std::optional<LocationRecord> storable = StorableLocation(record);
            EXPECT_EQ(AppendLocationRecord(file, record), storable.has_value());
            if (storable)
                kept.push_back(describe(*storable));
        }
    std::vector<std::string> back;
    for (const LocationRecord& record : ReadLocationCache(file))
        back.push_back(describe(record));
    EXPECT_EQ(back, kept);
    EXPECT_EQ(kept.size(), 8u * 8u) << "every text but the four left empty is kept";
    // A leading "/" is stripped from the city rather than the record being refused.
    EXPECT_EQ(StorableLocation({"10.0.0.1", "h", "/Paris", "FR", 48.85, 2.35})->city, "Paris");
    const std::string written = testsupport::readFile(file);
    // A NaN latitude is refused before writing, and the file keeps its exact bytes.
    EXPECT_FALSE(AppendLocationRecord(file, {"10.0.0.1", "h", "Paris", "FR", std::nan(""), 2.35}));
    EXPECT_EQ(testsupport::readFile(file), written);
}

// Every record, as "ip city".
std::vector<std::string> Described(const std::vector<LocationRecord>& records)
{
    std::vector<std::string> described;
    for (const LocationRecord& record : records)
        described.push_back(record.ip + " " + record.city);
    return described;
}

TEST(LocationCacheWriter, AnAppendClosesWhatTheFileLeftOpenAndLosesNoRecord)
{
    const std::string first = Record("10.0.0.1", "a", "Urbana", "US", "40.11", "-88.24");
    // lines holds all six fields of a second record but neither its last CRLF nor its slash line.
    const std::string lines = "10.0.0.2\r\nb\r\nRome\r\nIT\r\n41.9\r\n12.5";
    std::string garbage;
    while (garbage.size() < 40000)
        garbage += std::string(900, 'g') + "\r\n";
    struct Ending {
        std::string name;
        std::string bytes;
    };
    // Each ending leaves the file open in some way, through a cut line, a missing slash or damage.
    // The append must close it first so that the new record reads on its own.
    const Ending endings[] = {
        {"nothing", ""},
        {"a record without its closing line", first + lines + "\r\n"},
        {"a closing line without its end", first + lines + "\r\n/"},
        {"a closing line ended by CR alone", first + lines + "\r\n/\r"},
        {"a record ended by CR alone", first + lines + "\r"},
        {"a record with bare LFs and no closing line", first + "10.0.0.2\nb\nRome\nIT\n41.9\n12.5\n"},
        {"a cut last line", first + lines},
        {"a cut first line", first + "10.0.0.3\r\nc\r\nPar"},
        {"a record without its closing line, then a cut line", first + lines + "\r\n10.0.0.3\r\nc\r\nPar"},
        {"a record with a line the length cut, then a cut line",
         first + "10.0.0.2\r\n" + std::string(999, 'h') + "Rome\r\nIT\r\n41.9\r\n12.5\r\nPar"},
        {"a record short of lines", first + "10.0.0.3\r\nc\r\nParis\r\n"},
        {"a record with a line too many", first + "10.0.0.3\r\nc\r\nParis\r\nFR\r\nx\r\n1\r\n2\r\n"},
        {"a long unclosed damage", first + garbage},
        {"a long line", first + std::string(999, 'y')},
        {"a NUL", first + lines + std::string(1, '\0')},
    };
    const LocationRecord added{"10.0.0.9", "z", "Oslo", "NO", 59.9, 10.7};
    testfs::TempTree tree;
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        const std::string file = tree.Path("pelvcloc.txt");
        testsupport::writeFile(file, ending.bytes);
        // The expectation is the records read before the append plus the new one, so the append
        // may neither revive nor lose an earlier record.
        std::vector<std::string> expected = Described(ReadLocationCache(file));
        ASSERT_TRUE(AppendLocationRecord(file, added));
        expected.push_back("10.0.0.9 Oslo");
        EXPECT_EQ(Described(ReadLocationCache(file)), expected);
        // The next append needs nothing closed.
        const std::string once = testsupport::readFile(file);
        ASSERT_TRUE(AppendLocationRecord(file, added));
        // Once closed, the file gets exactly the formatted record, with nothing added before it.
        EXPECT_EQ(testsupport::readFile(file), once + FormatLocationRecord(added));
    }
    // What was cut stays unread: a cut number is no number.
    testsupport::writeFile(tree.Path("cut"), first + lines);
    AppendLocationRecord(tree.Path("cut"), added);
    // Closing the cut line alone would make "12.5" a lon and bring Rome back; only Urbana and Oslo
    // may read.
    EXPECT_EQ(Described(ReadLocationCache(tree.Path("cut"))), (Cities_t{"10.0.0.1 Urbana", "10.0.0.9 Oslo"}));
}

TEST(LocationCacheWriter, AFailedAppendLeavesTheFileAsItWas)
{
    testfs::TempTree tree;
    const std::string file = tree.Path("pelvcloc.txt");
    const LocationRecord added{"10.0.0.9", "z", "Oslo", "NO", 59.9, 10.7};
    const std::string whole = Record("10.0.0.1", "a", "Urbana", "US", "1", "2");
    // A whole record, and a record cut in its second line that the append would first have to
    // close.
    for (const std::string& before : {whole, std::string("10.0.0.1\r\na")}) {
        testsupport::writeFile(file, before);
        // The file may grow by 10 bytes: the write stops part-way, as on a full disk.
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit saved{};
            ::getrlimit(RLIMIT_FSIZE, &saved);
            // Only 10 bytes more than the file holds, fewer than the record, so the write stops
            // part-way.
            const rlimit small{before.size() + 10, saved.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &small);
            try {
                AppendLocationRecord(file, added);
            } catch (const platform::Exception& error) {
                ::setrlimit(RLIMIT_FSIZE, &saved);
                testsupport::writeFile(tree.Path("error"), error.what());
                ::_exit(0);
            }
            ::_exit(1);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(testsupport::readFile(tree.Path("error")), "Cannot write file \"" + file + "\": File too large");
        // The file must hold exactly what it held before, with no part of the record left in it.
        EXPECT_EQ(testsupport::readFile(file), before);
    }
}

TEST(LocationCacheWriter, AnotherProgramsLockIsWaitedForOnlyAMoment)
{
    testfs::TempTree tree;
    const std::string file = tree.Path("pelvcloc.txt");
    const std::string before = Record("10.0.0.1", "a", "Urbana", "US", "1", "2");
    testsupport::writeFile(file, before);
    const LocationRecord added{"10.0.0.9", "z", "Oslo", "NO", 59.9, 10.7};
    {
        // A forked process holds LOCK_EX on the file. The append has to throw LocationCacheLocked
        // rather than wait for it, and it runs under finishWithin with 10 s.
        const tracetest::FileLockHolder other(file);
        ASSERT_TRUE(other.holding());
        EXPECT_THROW(
            testsupport::finishWithin(std::chrono::seconds(10), [&] { return AppendLocationRecord(file, added); }),
            LocationCacheLocked);
        EXPECT_EQ(testsupport::readFile(file), before);
    }
    // Leaving the block ran the holder's destructor, which ends the holder process and with it the
    // lock.
    EXPECT_TRUE(AppendLocationRecord(file, added)) << "written once the lock is let go";
    EXPECT_EQ(ReadLocationCache(file).size(), 2u);
}

TEST(LocationReply, ReadsCoordinatesAfterTheMarkerAndThePlaceFromTheNextLineAndEscapesTheRequest)
{
    // The place comes from the line after the coordinates: the city between ">" and "</b>", then
    // the country up to the next "</b>".
    EXPECT_EQ(Reading("<html>\r\n<a href=\"http://x\">map</a><pre>Lat, Lon: 40.11, -88.24\r\n"
                      "<b>Urbana</b>US</b>\r\n</html>\r\n"),
              "found 40.11 -88.24 Urbana,US");
    // With two markers, the reading comes from the last one.
    EXPECT_EQ(Reading("<pre>Lat, Lon: 1, 2\n<b>Urbana</b>US</b>\n<pre>Lat, Lon: 48.85, 2.35\n>Paris</b>FR</b>"),
              "found 48.85 2.35 Paris,FR");
    // Without a marker the reading is none, with zero coordinates and an empty place.
    EXPECT_EQ(Reading("no place here\n"), "none 0 0 ,");
    // The coordinate line last, a place line without "<", and one too short for a country.
    EXPECT_EQ(Reading("<pre>Lat, Lon: 10, 20"), "found 10 20 ,");
    EXPECT_EQ(Reading("<pre>Lat, Lon:\t+10.5 ,\t-20e0 \r\n>Rome</b>IT</b>"), "found 10.5 -20 Rome,IT");
    // A place line without "</b>" gives neither city nor country, though the coordinates are
    // found.
    EXPECT_EQ(Reading("<pre>Lat, Lon: 10, 20\n>Paris FR long enough"), "found 10 20 ,");
    // "Rome<a" gives the city up to "<" and no country.
    EXPECT_EQ(Reading("<pre>Lat, Lon: 10, 20\n>Rome<a"), "found 10 20 Rome,");
    EXPECT_EQ(Reading("<pre>Lat, Lon: 10, 20\n<"), "found 10 20 ,");

    // Coordinates that are no place give none, whatever the next line says; so do a line
    // without numbers, half a pair, and numbers that are not wholly decimal ones (the digits
    // before a hexadecimal mark or a decimal comma would place a host far from where it is).
    for (const char* numbers :
         {"nan, 1", "1, inf", "95, 1", "1, -181", "1e999, 1", "unknown, n/a", "48.8", "48.8,", "48.8, n/a", ", 2.35",
          "", "0x10, 5", "48,8, 2,3", "48.85, 2.35 E", "48.85N, 2.35", "4 8, 2"})
        EXPECT_TRUE(Reading(std::string("<pre>Lat, Lon: ") + numbers + "\n<b>Urbana</b>US</b>").ends_with(" 0 0 ,"))
            << numbers;

    // The request body escapes everything but name characters.
    EXPECT_EQ(LocationRequestBody("r1.pvx-test.example"), "name=r1.pvx-test.example");
    // Letters, digits, dots and hyphens stay as they are. "_", the space and every other byte
    // become %XX in uppercase hex, and a multibyte character is escaped byte by byte.
    EXPECT_EQ(LocationRequestBody("a&b=c+d%e f_\xC3\xA9"), "name=a%26b%3Dc%2Bd%25e%20f%5F%C3%A9");
}

} // namespace
