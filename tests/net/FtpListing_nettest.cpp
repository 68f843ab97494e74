/*
 * Runs the FTP server in a network namespace and drives it with Python ftplib scripts, lftp and
 * curl. Each test compares the printed replies with exact expected text for MLSD, LIST, NLST,
 * MLST, MDTM and MFMT. The fixture sets the process time zone for each test and resets it to UTC
 * in its destructor. Seconds turns a UTC text into Unix seconds, so file times can be set and
 * checked in any zone. The last test calls the time and MLST fact helpers directly, without a
 * server.
 */
#include "net/FtpSrvT.h"
#include "net/FtpTestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

using namespace ftptest;

namespace {

// As a namespace-scope constant this runs during static initialisation, before any test starts.
const bool insideNamespace = netnstest::enterNetworkNamespace();

// Each test runs in the zone it names; the engine reads TZ when it formats.
class FtpListing : public FtpServerTest {
protected:
    void InZone(const char* zone)
    {
        // setenv alone does not change what localtime uses; tzset makes the C library read TZ
        // again.
        setenv("TZ", zone, 1);
        tzset();
    }
    ~FtpListing() override
    {
        // Returns to UTC so that the next test does not start in the zone this one chose.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

std::int64_t Seconds(const std::string& utc)
{
    std::tm parts{};
    // timegm reads the fields as UTC, where mktime would apply TZ. For example, "2021-07-01
    // 10:00:00" gives 1625133600.
    strptime(utc.c_str(), "%Y-%m-%d %H:%M:%S", &parts);
    return timegm(&parts);
}

} // namespace

TEST_F(FtpListing, ListingsAndFileTimesAreRightInAnyZone)
{
    // Berlin is UTC+2 in July and UTC+1 in January, so the local times in listings differ from the
    // UTC times stored here.
    InZone("Europe/Berlin");
    const std::string root = home.Root();
    home.File("summer.txt", "12345");
    home.SetMtime("summer.txt", Seconds("2021-07-01 10:00:00"));
    home.File("winter.txt", "1");
    home.SetMtime("winter.txt", Seconds("2021-01-15 10:00:00"));
    home.File(".dot", "");
    home.File("go.bat", "");
    home.Dir("sub");
    // 3 << 30 is 3221225472 bytes, a size past 32 bits that must appear exactly in both MLSD and
    // LIST.
    home.Sparse("huge.bin", 3LL << 30);
    home.Dir("empty");
    // A date of this year shows its time of day (here 9:05 in Berlin, 8:05 UTC), an older one its year.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    const std::string thisYear = std::to_string(today.tm_year + 1900);
    home.File("recent.log", std::string(1234567, 'r'));
    home.SetMtime("recent.log", Seconds(thisYear + "-01-03 08:05:00"));
    const ClientRun run = Python(R"(
f = client()
for name, facts in f.mlsd():
    print(name, facts["type"], facts.get("size"), facts["modify"] if name.endswith(".txt") else "")
print(cmd(f, "MDTM summer.txt"))
print(cmd(f, "MDTM winter.txt"))
lines = []
f.retrlines("LIST", lines.append)
print(len(lines), [l[:10] + "|" + l[29:40].strip() for l in lines if "huge" in l or "go.bat" in l or "dot" in l])
print("|".join(l for l in lines if l.endswith(".txt") or l.endswith(".log")))
lines = []
f.retrlines("LIST -la", lines.append)
print([l[-4:] for l in lines if "dot" in l])
print(f.nlst("*.txt"))
f.cwd("empty")
f.retrlines("LIST", print)
f.retrlines("LIST -l", print)
print(cmd(f, "LIST nosuch/"))
print(cmd(f, "MLST ../winter.txt"))
print(cmd(f, "MDTM 20210102030405+60 ../winter.txt"))
print(cmd(f, "MDTM ../winter.txt"))
print(cmd(f, "MFMT 20201231235959 ../summer.txt"))
print(cmd(f, "MFMT ../summer.txt"))
print(cmd(f, "MDTM 20211301000000 ../summer.txt"))
print(cmd(f, "MDTM 20210230000000 ../summer.txt"))
print(cmd(f, "MDTM nothing"))
)");
    // MLSD modify facts and MDTM replies are UTC (20210701100000), while LIST shows Berlin time.
    // The create fact is cut from the output itself. A plain LIST gives 7 lines because .dot is
    // left out, and it shows go.bat with execute bits. MDTM with +60 stores 03:04:05 as 04:04:05.
    // MFMT with no time, month 13 and 30 February each get 501.
    EXPECT_EQ(run.out, ". cdir 0 \n"
                       ".. pdir 0 \n"
                       ".dot file 0 \n"
                       "empty dir 0 \n"
                       "go.bat file 0 \n"
                       "huge.bin file 3221225472 \n"
                       "recent.log file 1234567 \n"
                       "sub dir 0 \n"
                       "summer.txt file 5 20210701100000\n"
                       "winter.txt file 1 20210115100000\n"
                       "213 20210701100000.000\n"
                       "213 20210115100000.000\n"
                       "7 ['-rwxrwxrwx|0', '-rw-rw-rw-|3221225472']\n"
                       "-rw-rw-rw-   1 ftp      ftp      1234567 Jan 03 09:05 recent.log|"
                       "-rw-rw-rw-   1 ftp      ftp            5 Jul 01  2021 summer.txt|"
                       "-rw-rw-rw-   1 ftp      ftp            1 Jan 15  2021 winter.txt\n"
                       "['.dot']\n"
                       "['summer.txt', 'winter.txt']\n"
                       "550 '" + root + "/empty/nosuch/': No such file or directory.\n"
                       "250-Listing ../winter.txt\n"
                       " type=file;size=1;perm=fdrwa;create=" + run.out.substr(run.out.find("create=") + 7, 14)
                       + ";modify=20210115100000; winter.txt\n"
                       "250 END\n"
                       "253 Date/time changed OK\n"
                       "213 20210102040405.000\n"
                       "213 Date/time changed OK\n"
                       "501 Syntax error in MDTM/MFMT parameter.\n"
                       "501 Syntax error in MDTM/MFMT parameter.\n"
                       "501 Syntax error in MDTM/MFMT parameter.\n"
                       "550 '" + root + "/empty/nothing': no such file or directory.\n")
        << run.err;
    struct stat status {};
    ASSERT_EQ(::stat((root + "/summer.txt").c_str(), &status), 0);
    // The MFMT time was taken as UTC even though the process zone is Berlin.
    EXPECT_EQ(status.st_mtime, Seconds("2020-12-31 23:59:59"));
}

TEST_F(FtpListing, ClientsReadOurListingsAndTimes)
{
    InZone("Europe/Berlin");
    home.File("a.txt", "alpha");
    home.SetMtime("a.txt", Seconds("2021-07-01 10:00:00"));
    home.File("b.txt", "beta");
    home.SetMtime("b.txt", Seconds("2021-01-15 10:00:00"));
    home.Dir("sub");
    home.SetMtime("sub", Seconds("2020-03-04 05:06:00"));
    const ClientRun lftp = Lftp("ls");
    EXPECT_NE(lftp.out.find("a.txt"), std::string::npos) << lftp.out << lftp.err;
    EXPECT_NE(lftp.out.find("b.txt"), std::string::npos) << lftp.out << lftp.err;
    // After FEAT lftp lists through MLSD and shows what it understood of each line.
    const ClientRun facts = Lftp("cls -l");
    // lftp shows the year for each date here because none of them is from the current year.
    EXPECT_EQ(facts.out, "-rw-r--r--        5 Jul  1  2021 a.txt\n"
                         "-rw-r--r--        4 Jan 15  2021 b.txt\n"
                         "drwxr-xr-x        0 Mar  4  2020 sub/\n")
        << facts.err;

    EXPECT_EQ(Curl("/", {"-l"}).out, "a.txt\nb.txt\nsub\n");
    testfs::TempTree local;
    const std::string copy = local.Path("a.txt");
    // curl -R gives the local copy the server's MDTM time. An exact match in UTC seconds shows
    // that MDTM is sent as UTC.
    EXPECT_EQ(Curl("/a.txt", {"-R", "-o", QString::fromStdString(copy)}).exitCode, 0);
    struct stat status {};
    ASSERT_EQ(::stat(copy.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, Seconds("2021-07-01 10:00:00"));

    // A listing longer than the pieces it is built in comes whole and in order.
    std::vector<std::string> names;
    // The names are made in descending order and compared after a byte-order sort, so the listing
    // must come sorted, for example "-1", "-10", "-100", not in creation order.
    for (int i = 4000; i > 0; --i) {
        names.push_back("name-long-enough-to-fill-pieces-" + std::to_string(i));
        home.File("many/" + names.back(), "");
    }
    std::sort(names.begin(), names.end());
    std::string expected;
    for (const std::string& name : names)
        expected += name + "\n";
    EXPECT_EQ(Curl("/many/", {"-l"}).out, expected);
}

TEST_F(FtpListing, ListingsInARowAndAtOnceEachGetTheirOwnLines)
{
    // Listings are built in room kept from the one before: a short one after a long one, and
    // one built while another waits for its data connection, hold their own lines alone.
    for (int i = 0; i < 3000; ++i)
        home.File("many/entry-" + std::to_string(10000 + i), "");
    home.File("few/a", "");
    home.File("few/b", "x");
    // f starts an NLST of 3000 names through PASV and waits before connecting. Meanwhile g lists
    // "few" twice. f's data must still hold exactly its own 3000 lines, with none of g's.
    const ClientRun run = Python(R"(
many = ["entry-%d" % (10000 + i) for i in range(3000)]
f, g = client(), client()
def names(f, command, where):
    f.cwd(where)
    lines = []
    f.retrlines(command, lines.append)
    f.cwd("..")
    return [line.split(" ")[-1] for line in lines]
print(names(f, "MLSD", "many") == [".", ".."] + many, names(f, "NLST", "few"))
print(names(f, "LIST", "many") == many, names(f, "LIST", "few"))
f.cwd("many")
waiting = pasv_port(cmd(f, "PASV"))
print(cmd(f, "NLST")[:3], names(g, "NLST", "few"), names(g, "MLSD", "few"))
data = socket.create_connection(("127.0.0.1", waiting), timeout=10)
received = data.makefile("rb").read()
data.close()
print(f.voidresp()[:3], received.decode().split("\r\n") == many + [""])
)");
    // MLSD includes "." and "..", but LIST does not. The third line shows g's listings finishing
    // while f's NLST waits at 150.
    EXPECT_EQ(run.out, "True ['a', 'b']\n"
                       "True ['a', 'b']\n"
                       "150 ['a', 'b'] ['.', '..', 'a', 'b']\n"
                       "226 True\n")
        << run.err;
}

TEST_F(FtpListing, ListingsListWhatTheyNameAndRefuseWhatTheyCannotListBeforeAnyData)
{
    home.File("sub/a.txt", "a");
    home.File("sub/b.txt", "b");
    home.File("sub/.hidden", "h");
    home.File("sub/nested/deep.txt", "d");
    home.File("file.txt", "f");
    home.File("locked/inside", "");
    home.File("lead", "plain");
    home.SetMtime("lead", Seconds("2021-07-01 10:00:00"));
    // The name " lead" starts with a blank. MFMT and MDTM with two spaces before it must act on "
    // lead" and leave "lead" alone.
    home.File(" lead", "blank");
    home.SetMtime(" lead", Seconds("2021-07-01 10:00:00"));
    const ClientRun run = Python(R"(
f = client()
def listing(command, field=None):
    lines = []
    try:
        f.retrlines(command, lines.append)
    except ftplib.all_errors as e:
        return str(e)
    return [line.split(field)[-1] for line in lines] if field else lines
def final():
    try:
        return f.getresp()
    except ftplib.all_errors as e:
        return str(e)
print(listing("NLST sub"), listing("NLST sub/*.txt"), listing("NLST -a sub/"), listing("NLST sub/a.txt"))
print(listing("LIST sub", " "), listing("LIST -a sub", " "), listing("LIST -aL sub/", " "),
      [line[54:] for line in listing("LIST -R")])
print(listing("MLSD sub", "; "), listing("LIST file.txt", " "), listing("NLST sub/*.none"))
for line in ["MLSD file.txt", "LIST nosuch", "NLST nosuch/*.txt", "LIST file.txt/"]:
    print(cmd(f, line).replace(sys.argv[2], "~"))
print(cmd(f, "MFMT 20000101000000  lead"), cmd(f, "MDTM  lead"), cmd(f, "MDTM lead"))
# Nothing listens where a dead PORT points: the client falls back to passive mode on 425.
s = socket.socket(); s.bind(("127.0.0.1", 0)); dead = s.getsockname()[1]; s.close()
for command in ["LIST", "RETR file.txt"]:
    cmd(f, "PORT 127,0,0,1,%d,%d" % (dead // 256, dead % 256))
    print(cmd(f, command)[:3], final()[:31])
# A client that waits for the final reply before it closes the data connection gets it.
data = socket.create_connection(("127.0.0.1", pasv_port(cmd(f, "PASV"))), timeout=10)
print(cmd(f, "NLST sub")[:3], data.makefile("rb").read(), final())
data.close()
)",
                                 {QString::fromStdString(home.Root())});
    // NLST of a directory prefixes each name with "sub/", and -a adds ".", ".." and hidden names.
    // LIST -R gives only the root's five entries, and " lead" sorts first. An unmatched pattern
    // gives an empty list. MLSD on a file gets 501. A PORT to a closed port gets 150 then 425.
    EXPECT_EQ(run.out,
              "['sub/a.txt', 'sub/b.txt', 'sub/nested'] ['sub/a.txt', 'sub/b.txt'] "
              "['sub/.', 'sub/..', 'sub/.hidden', 'sub/a.txt', 'sub/b.txt', 'sub/nested'] ['sub/a.txt']\n"
              "['a.txt', 'b.txt', 'nested'] ['.', '..', '.hidden', 'a.txt', 'b.txt', 'nested'] "
              "['.', '..', '.hidden', 'a.txt', 'b.txt', 'nested'] [' lead', 'file.txt', 'lead', 'locked', 'sub']\n"
              "['.', '..', '.hidden', 'a.txt', 'b.txt', 'nested'] ['file.txt'] []\n"
              "501 'file.txt' is not a directory.\n"
              "550 '~/nosuch': No such file or directory.\n"
              "550 '~/nosuch/': No such file or directory.\n"
              "550 '~/file.txt/': Not a directory.\n"
              "213 Date/time changed OK 213 20000101000000.000 213 20210701100000.000\n"
              "150 425 Can't open data connection:\n"
              "150 425 Can't open data connection:\n"
              "150 b'sub/a.txt\\r\\nsub/b.txt\\r\\nsub/nested\\r\\n' 226 File sent ok\n")
        << run.err;

    // A directory the server may not read is refused, never listed as empty.
    home.Chmod("locked", 0700);
    // With the home readable and locked at 0700, only locked's owner may read it.
    home.Chmod("", 0755);
    const testfs::AsNobody nobody;
    const ClientRun locked = Python(R"(
f = client()
for line in ["LIST locked", "NLST locked/", "MLSD locked", "LIST -a locked/", "CWD locked", "LIST", "MLSD"]:
    print(cmd(f, line).replace(sys.argv[2], "~"))
)",
                                    {QString::fromStdString(home.Root())});
    // CWD into locked succeeds. Every listing of it, including plain LIST and MLSD from inside it,
    // is refused with 550 before any data is sent, never sent as empty.
    EXPECT_EQ(locked.out, "550 '~/locked': Permission denied.\n"
                          "550 '~/locked/': Permission denied.\n"
                          "550 '~/locked': Permission denied.\n"
                          "550 '~/locked/': Permission denied.\n"
                          "250 CWD command successful. \"~/locked/\" is current directory.\n"
                          "550 '~/locked/': Permission denied.\n"
                          "550 '~/locked/': Permission denied.\n")
        << locked.err;
}

TEST(FtpTimes, TextsAndFactsConvertBothWays)
{
    // The round trip keeps the milliseconds and accepts 29 February in the leap year 2024.
    EXPECT_EQ(TimeDateStr(MDTM2Date("20240229235958.123")), "20240229235958.123");
    // A text one digit short gives 0. Impossible dates, such as 29 February 2023 or hour 25, give
    // -1.
    EXPECT_EQ(MDTM2Date("2024022923595"), 0);
    EXPECT_EQ(MDTM2Date("20230229000000"), -1);
    EXPECT_EQ(MDTM2Date("20230228250000"), -1);
    // A leading blank is skipped, and a bare sign with no digits gives 0 minutes.
    EXPECT_EQ(ParseTimeZoneMinutes(" -120"), -120);
    EXPECT_EQ(ParseTimeZoneMinutes("+60"), 60);
    EXPECT_EQ(ParseTimeZoneMinutes("-"), 0);
    // -86401 is one day and one second before 1970, and it round-trips exactly.
    EXPECT_EQ(UnixSecondsOfUTC(DateTimeOfUnixSeconds(-86401)), -86401);
    EXPECT_EQ(TimeDateStr(DateTimeOfUnixSeconds(4102444800)), "21000101000000.000");
    std::string name, type, perm;
    std::int64_t size = 0;
    TDateTime time = 0;
    // The fact names are capitalised here yet still decoded. The size is past 32 bits, and the
    // name keeps its inner blank.
    EXPECT_TRUE(DecodeMlsResp("Size=3221225472;Type=file;Perm=fdrwa;Modify=20210701100000; Big Name", name, type,
                              perm, size, time));
    EXPECT_EQ(name, "Big Name");
    EXPECT_EQ(type, "file");
    EXPECT_EQ(perm, "fdrwa");
    EXPECT_EQ(size, 3221225472);
    EXPECT_EQ(TimeDateStr(time), "20210701100000.000");
    // This line starts with a blank and has only a size fact, and it decodes to false.
    EXPECT_FALSE(DecodeMlsResp(" size=1; x", name, type, perm, size, time));
}
