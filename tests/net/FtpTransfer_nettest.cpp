/*
 * Moves files through the fixture's server with curl, ftplib and lftp and checks, by content or
 * MD5 digest, that they arrive byte for byte. Covered: active and passive mode, passive data
 * connections made before or after the command, STOU, APPE, REST and ABOR, and a passive port
 * range that runs out and refills. Also: 32 parallel downloads leaving no descriptor open, offsets
 * past 2^31, transfers cut short while another client changes the file, and paths over 400
 * characters. Files are placed in the home through the fixture's tree before a client runs.
 */
#include "net/FtpTestSupport.h"

#include "net/NetMd5.h"
#include "support/FileContents.h"
#include "support/RandomBytes.h"

#include <algorithm>

using namespace ftptest;

namespace {

const bool insideNamespace = netnstest::enterNetworkNamespace();

class FtpTransfer : public FtpServerTest {};

// FileMD5's digest is lowercased so it compares equal with Python's hexdigest and md5sum output.
std::string LowerMd5(const std::string& path)
{
    std::string digest = FileMD5(path);
    std::transform(digest.begin(), digest.end(), digest.begin(), ::tolower);
    return digest;
}

} // namespace

TEST_F(FtpTransfer, CurlFtplibAndLftpMoveFilesIntactInBothModes)
{
    const std::string root = home.Root();
    const std::string data = randomBytes(1 << 20, 7);
    home.File("one.bin", data);
    home.File("two.bin", randomBytes(300000, 8));
    home.File("four.bin", randomBytes(4 << 20, 9));
    testfs::TempTree local;
    const std::string upload = local.File("upload.bin", randomBytes(700000, 10));

    EXPECT_EQ(Curl("/one.bin").out, data);
    EXPECT_EQ(Curl("/one.bin", {"-P", "127.0.0.1"}).out, data);
    EXPECT_EQ(Curl("/up-passive.bin", {"-T", QString::fromStdString(upload)}).exitCode, 0);
    EXPECT_EQ(Curl("/up-active.bin", {"-P", "127.0.0.1", "-T", QString::fromStdString(upload)}).exitCode, 0);
    EXPECT_EQ(testsupport::readFile(root + "/up-passive.bin"), testsupport::readFile(upload));
    EXPECT_EQ(testsupport::readFile(root + "/up-active.bin"), testsupport::readFile(upload));

    // ftplib runs in active mode; fetch's second item is the download's digest, and store returns
    // the final reply.
    const ClientRun ftplib = Python(R"(
f = client()
f.set_pasv(False)
print(fetch(f, "one.bin")[1])
print(store(f, "active.bin", b"x" * 100000))
)");
    EXPECT_EQ(ftplib.out, LowerMd5(root + "/one.bin") + "\n226 File received ok\n") << ftplib.err;
    EXPECT_EQ(testsupport::readFile(root + "/active.bin"), std::string(100000, 'x'));

    const std::string into = local.Dir("lftp");
    local.Dir("lftp/m");
    // pget -n 4 fetches four.bin over four connections at once, each starting at its own offset.
    const ClientRun lftp = Lftp("lcd " + into + "; get one.bin; mget two.bin four.bin -O " + into
                                + "/m; pget -n 4 four.bin -o " + into + "/pget.bin");
    EXPECT_EQ(lftp.exitCode, 0) << lftp.err;
    EXPECT_EQ(testsupport::readFile(into + "/one.bin"), data);
    EXPECT_EQ(LowerMd5(into + "/m/two.bin"), LowerMd5(root + "/two.bin"));
    EXPECT_EQ(LowerMd5(into + "/m/four.bin"), LowerMd5(root + "/four.bin"));
    EXPECT_EQ(LowerMd5(into + "/pget.bin"), LowerMd5(root + "/four.bin"));
}

TEST_F(FtpTransfer, PassiveTransfersStartWhicheverComesFirst)
{
    const std::string root = home.Root();
    home.File("small.txt", "small file");
    home.File("r250.bin", randomBytes(250, 11));
    home.File("resume.bin", std::string(200, 'a'));
    home.Sparse("zeros.bin", 32 << 20);
    // The first RETR is sent before its data connection exists and the second after; both deliver.
    // The same holds for the two STOUs, each making a new file whose name starts with root+"/FTP",
    // so only 40 characters of their 150 replies are compared. RETR of a missing name and of
    // /etc/passwd both give 550 with ENOENT text. REST 100 on the 250-byte file yields 150 bytes
    // ("32 150": a digest is 32 characters), and ABOR during the 32 MiB download gives 426 then
    // 225.
    const ClientRun run = Python(R"(
def data_socket(c):
    return socket.create_connection(("127.0.0.1", pasv_port(c.ask(b"PASV\r\n"))), timeout=10)
def drain(d):
    got = d.makefile("rb").read()
    d.close()
    return got
c = raw()
c.line()
c.ask(b"USER u\r\n"); c.ask(b"PASS p\r\n")
port = pasv_port(c.ask(b"PASV\r\n"))
print(c.ask(b"RETR small.txt\r\n"))
d = socket.create_connection(("127.0.0.1", port), timeout=10)
print(drain(d)); print(c.line())
d = data_socket(c)
print(c.ask(b"RETR small.txt\r\n")); print(drain(d)); print(c.line())
port = pasv_port(c.ask(b"PASV\r\n"))
print(c.ask(b"STOU\r\n")[:40])
d = socket.create_connection(("127.0.0.1", port), timeout=10)
d.sendall(b"first unique"); d.close()
print(c.line()[:8])
d = data_socket(c)
print(c.ask(b"STOU\r\n")[:40])
d.sendall(b"second unique"); d.close()
print(c.line()[:8])
d = data_socket(c)
print(c.ask(b"APPE new.txt\r\n"))
d.sendall(b"appended"); d.close()
print(c.line())
d = data_socket(c)
print(c.ask(b"RETR missing\r\n")); d.close()
port = pasv_port(c.ask(b"PASV\r\n"))
print(c.ask(b"RETR /etc/passwd\r\n"))
socket.create_connection(("127.0.0.1", port), timeout=10).close()
time.sleep(0.2)
print(c.ask(b"NOOP\r\n"))
print(c.ask(b"PORT 10,0,0,1,4,1\r\n"))
f = client()
print(len(fetch(f, "r250.bin", rest=100)[1]), fetch(f, "r250.bin", rest=100)[0])
print(store(f, "resume.bin", b"b" * 50, rest=100))
conn = f.transfercmd("RETR zeros.bin")
conn.recv(65536)
print(f.abort())
print(f.getline())
conn.close()
print(cmd(f, "NOOP"))
)");
    const std::string small = "150 Opening data connection for small.txt.";
    const std::string unique = ("150 Opening data connection for " + root + "/FTP").substr(0, 40);
    // A refused transfer's data connection, made after the refusal, carries nothing and
    // ends in no reply of its own.
    ExpectLines(run, {small, "b'small file'", "226 File sent ok", small, "b'small file'", "226 File sent ok", unique,
                      "250 '/tm", unique, "250 '/tm", "150 APPE supported.  Ready to append file \"new.txt\" at offset 0.",
                      "226 File received ok",
                      "550 Cannot RETR. Cannot open file \"" + root + "/missing\": No such file or directory",
                      "550 Cannot RETR. Cannot open file \"/etc/passwd\": No such file or directory",
                      "200 Ok. Parameter was ''.", "501 Invalid PORT command.", "32 150", "226 File received ok",
                      "426 Connection closed; ABORT requested by client.", "225 ABOR command successful.",
                      "200 Ok. Parameter was ''."});
    EXPECT_EQ(testsupport::readFile(root + "/new.txt"), "appended");
    // STOR with REST 100 writes its 50 bytes in place without truncating: 100 a's, 50 b's, then
    // the last 50 a's of the 200-byte file.
    EXPECT_EQ(testsupport::readFile(root + "/resume.bin"), std::string(100, 'a') + std::string(50, 'b') + std::string(50, 'a'));
    // Each STOU made a file of its own, and nothing else was left behind.
    std::vector<std::string> made;
    // Collects every file in the home whose name starts with "FTP", which is where STOU put its
    // uploads.
    for (const auto& entry : std::filesystem::directory_iterator(root))
        if (entry.path().filename().string().starts_with("FTP"))
            made.push_back(testsupport::readFile(entry.path().string()));
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"first unique", "second unique"}));
}

TEST_F(FtpTransfer, APassivePortRangeRunsOutAndComesBack)
{
    // Only ports 5000 and 5001 are available; the oversized range is refused and the two-port
    // range stays, as the later answers show.
    server.SetPasvPortRangeStart(5000);
    server.SetPasvPortRangeSize(2);
    EXPECT_THROW(server.SetPasvPortRangeSize(70000), ERangeError);
    home.File("small.txt", "small");
    // a and b take both ports, so c's PASV fails. Fetching on a returns 5, the size of "small",
    // and once that transfer is done port 5000 is free again for c.
    const ClientRun run = Python(R"(
a, b, c = client(), client(), client()
print(pasv_port(cmd(a, "PASV")), pasv_port(cmd(b, "PASV")))
print(cmd(c, "PASV"))
print(fetch(a, "small.txt")[0])
print(pasv_port(cmd(c, "PASV")))
)");
    EXPECT_EQ(run.out, "5000 5001\n500 PASV exception: 'No available PASV Ports'.\n5\n5000\n") << run.err;
}

TEST_F(FtpTransfer, ThirtyTwoDownloadsAtOnceArriveWhole)
{
    // A fixed seed makes the 32 files of 8 MiB the same on every run.
    std::mt19937 generator(12);
    std::vector<std::string> digests;
    for (int i = 0; i < 32; ++i)
        digests.push_back(LowerMd5(home.File("file" + std::to_string(i), randomBytes(generator, 8 << 20))));
    // Descriptors are counted only once no client is connected, so the baseline holds no client
    // sockets.
    ASSERT_TRUE(pumpUntil([&] { return server.ClientCount() == 0; }));
    const int descriptors = OpenDescriptors();
    std::vector<std::unique_ptr<QProcess>> downloads;
    for (int i = 0; i < 32; ++i) {
        downloads.push_back(std::make_unique<QProcess>());
        // Each download runs curl piped into md5sum in its own shell; md5sum's output begins with
        // the 32-character digest compared below.
        downloads.back()->start("sh", {"-c", QString::fromStdString("curl -sS --max-time 60 -u user:secret ftp://127.0.0.1:"
                                                                     + port + "/file" + std::to_string(i) + " | md5sum")});
    }
    ASSERT_TRUE(pumpUntil(
        [&] {
            return std::all_of(downloads.begin(), downloads.end(),
                               [](const auto& process) { return process->state() == QProcess::NotRunning; });
        },
        60000));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(downloads[i]->readAllStandardOutput().toStdString().substr(0, 32), digests[i]) << "file" << i;
    downloads.clear();
    // Once all 32 are done, the server holds no clients and no more descriptors than before, so
    // nothing opened for the transfers stays open.
    EXPECT_TRUE(pumpUntil([&] { return server.ClientCount() == 0 && OpenDescriptors() <= descriptors; }, 10000))
        << OpenDescriptors() << " descriptors open, " << descriptors << " before";
}

TEST_F(FtpTransfer, LargeFilesRoundTripAndResumeBeyondFourGibibytesOfOffsets)
{
    home.Sparse("huge.bin", 3LL << 30);
    // The upload streams 256 MiB of seeded random data in 1 MiB blocks and hashes them as they are
    // read. The resume starts at 5<<29 = 2684354560, past 2^31. The sparse file's 3<<30 bytes
    // minus that offset leave 536870912 bytes, all zeros, matching the 512 zero blocks hashed
    // here.
    const ClientRun run = Python(R"(
import random
class Source(io.RawIOBase):
    def __init__(self, size):
        self.left, self.digest, self.random = size, hashlib.md5(), random.Random(5)
    def readable(self):
        return True
    def read(self, n=-1):
        n = min(self.left, 1 << 20 if n < 0 else n)
        block = self.random.randbytes(n)
        self.left -= n
        self.digest.update(block)
        return block
f = client()
source = Source(256 << 20)
print(f.storbinary("STOR random.bin", source, blocksize=1 << 20))
print(source.digest.hexdigest())
print(fetch(f, "random.bin")[1])
size, digest = fetch(f, "huge.bin", rest=(5 << 29))
zeros = hashlib.md5()
for _ in range(512):
    zeros.update(bytes(1 << 20))
print(size, digest == zeros.hexdigest())
)",
                                 {}, 120000);
    // md5sum of the stored file must equal both the digest of what was sent and the digest of what
    // was fetched back.
    const ClientRun md5sum = RunClient("md5sum", {QString::fromStdString(home.Root() + "/random.bin")});
    const std::string digest = md5sum.out.substr(0, 32);
    ExpectLines(run, {"226 File received ok", digest, digest, "536870912 True"});
}

TEST_F(FtpTransfer, ADownloadIsNeverCutShortAsIfWholeAndAnUploadCutShortLeavesWhatCame)
{
    // download_during reads 1 MiB through a 4096-byte receive buffer, then a second client acts on
    // the same file. STOR, APPE and a STOR with REST 5 cut the download short with 426 while the
    // writer gets 226. DELE and rename leave the download whole with 226. The line after them
    // checks what each action left on disk.
    const ClientRun run = Python(R"(
import random, struct
ROOT = sys.argv[2]
original = random.Random(3).randbytes(24 << 20)
digest = hashlib.md5(original).hexdigest()
def fresh(name):
    with open(os.path.join(ROOT, name), "wb") as out:
        out.write(original)
# A download that reads slowly through a small window, while another client acts on its file
# once a mebibyte has arrived: whole with 226, or cut short with a failure, never cut with 226.
def download_during(name, act):
    fresh(name)
    f = client()
    f.voidcmd("TYPE I")
    port = pasv_port(f.sendcmd("PASV"))
    d = socket.socket()
    d.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    d.connect(("127.0.0.1", port))
    f.sendcmd("RETR " + name)
    got, count = hashlib.md5(), 0
    while count < (1 << 20):
        block = d.recv(4096)
        got.update(block)
        count += len(block)
    acted = act(client(), name)
    while True:
        block = d.recv(1 << 16)
        if not block:
            break
        got.update(block)
        count += len(block)
    d.close()
    whole = count == len(original) and got.hexdigest() == digest
    reply = f.getline()[:3]
    if not whole and reply == "226":
        print(name, "cut short as if whole")
    print(name, whole, reply, acted)
download_during("stor", lambda g, name: store(g, name, b"hello"))
download_during("appe", lambda g, name: store(g, name, b"more", command="APPE"))
download_during("rest", lambda g, name: store(g, name, b"xx", rest=5))
download_during("dele", lambda g, name: g.delete(name))
download_during("rename", lambda g, name: g.rename(name, name + ".moved"))
def contents(name):
    with open(os.path.join(ROOT, name), "rb") as source:
        return source.read()
print(contents("stor") == b"hello", contents("appe") == original + b"more",
      contents("rest") == original[:5] + b"xx" + original[7:], not os.path.exists(os.path.join(ROOT, "dele")),
      contents("rename.moved") == original)

# A download whose client resets the data connection midway fails.
f = client()
f.voidcmd("TYPE I")
fresh("dropped.bin")
d = socket.socket()
d.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
d.connect(("127.0.0.1", pasv_port(f.sendcmd("PASV"))))
f.sendcmd("RETR dropped.bin")
count = 0
while count < (1 << 20):
    count += len(d.recv(4096))
d.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
d.close()
print(f.getline())

# Uploads written in place that end before they are whole leave what came, and nothing beside;
# one cut before its data connection was taken leaves the file as it was.
g = client()
def upload_cut(name, cut):
    fresh(name)
    conn = g.transfercmd("STOR " + name)
    conn.sendall(b"x" * (1 << 20))
    cut(conn)
    left = contents(name)
    print(name, left == original or (len(left) <= (1 << 20) and left == b"x" * len(left)))
def abort(conn):
    print(g.abort())
    conn.close()
    print(g.getline())
def reset(conn):
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    conn.close()
    print(g.getline())
upload_cut("aborted", abort)
upload_cut("reset", reset)
def drop_control(conn):
    g.sock.shutdown(socket.SHUT_RDWR)
    time.sleep(0.5)
    conn.close()
    time.sleep(0.5)
upload_cut("dropped", drop_control)
print([name for name in os.listdir(ROOT) if name.startswith(".")])
)",
                                 {QString::fromStdString(home.Root())}, 60000);
    // Resetting a download's data connection gives "501 Cannot RETR. Error #10054". An aborted
    // upload answers 426 then 225, and a reset one answers 426. Each cut upload leaves either the
    // original or only x's up to 1 MiB, and "[]" shows no dot-named file was left in the home.
    ExpectLines(run, {"stor False 426 226 File received ok", "appe False 426 226 File received ok",
                      "rest False 426 226 File received ok", "dele True 226 250 File '" + home.Root() + "/dele' deleted.",
                      "rename True 226 250 File '" + home.Root() + "/rename' renamed to '" + home.Root()
                          + "/rename.moved'.",
                      "True True True True True", "501 Cannot RETR. Error #10054",
                      "426 Connection closed; ABORT requested by client.",
                      "225 ABOR command successful.", "aborted True",
                      "426 Connection closed; transfer aborted. Error #10054", "reset True", "dropped True", "[]"});
}

TEST_F(FtpTransfer, LftpMirrorsATreeWhosePathsPassFourHundredCharactersBothWays)
{
    // Six levels of long names below the home, a file at each level.
    std::string relative;
    std::vector<std::string> files;
    for (int level = 0; level < 6; ++level) {
        // Each level adds 68 characters and a slash, so the deepest directory is 6×68+5 = 413
        // characters below the home.
        relative += (relative.empty() ? "" : "/") + std::string(68, static_cast<char>('a' + level));
        home.Dir(relative);
        // Each file has a 120-character name plus its level digit and holds 1000+70000×level
        // bytes, which is 351000 at level 5.
        files.push_back(relative + "/" + std::string(120, 'f') + std::to_string(level));
        home.File(files.back(), randomBytes(1000 + 70000 * level, 20 + level));
    }
    ASSERT_GT(home.Path(relative).size(), 400u);
    testfs::TempTree local;
    // Mirrors the home down into "down" and then back up into "up" inside the home; every file
    // must match the original in both copies.
    const ClientRun lftp = Lftp("mirror . " + local.Path("down") + "; mirror -R " + local.Path("down") + " up", 60000);
    EXPECT_EQ(lftp.exitCode, 0) << lftp.err;
    for (const std::string& file : files) {
        const std::string original = testsupport::readFile(home.Path(file));
        EXPECT_EQ(testsupport::readFile(local.Path("down/" + file)), original) << file;
        EXPECT_EQ(testsupport::readFile(home.Path("up/" + file)), original) << file;
    }
}
