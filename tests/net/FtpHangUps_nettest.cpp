// A client that hangs up its control connection right after its upload: the upload is kept
// whole; only a data connection that itself breaks leaves a part.
#include "net/FtpTestSupport.h"

#include "net/NetMd5.h"

using namespace ftptest;

namespace {

const bool insideNamespace = netnstest::enterNetworkNamespace();

class FtpHangUps : public FtpServerTest {};

} // namespace

TEST_F(FtpHangUps, AnUploadSentWholeIsKeptWholeWhenItsClientHangsUpAtOnce)
{
    const ClientRun run = Python(R"(
import random, struct
def upload(name, size, quit, reset=False):
    data = random.Random(size).randbytes(size)
    c = logged_in()
    d = socket.create_connection(("127.0.0.1", pasv_port(c.ask(b"PASV\r\n"))), timeout=10)
    c.ask(b"STOR " + name.encode() + b"\r\n")
    if reset:
        d.sendall(data[:size // 2])
        d.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    else:
        d.sendall(data)
    d.close()
    if quit:
        c.send(b"QUIT\r\n")
    c.s.close()
    print(name, hashlib.md5(data).hexdigest().upper() if not reset else "part")
for size in (600000, 5 << 20, 32 << 20):
    upload("q%d.bin" % size, size, True)
    upload("c%d.bin" % size, size, False)
upload("reset.bin", 8 << 20, True, reset=True)
)",
                                 {}, 60000);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Each session ends once its upload has been read to its end.
    EXPECT_TRUE(pumpUntil([&] { return server.ClientCount() == 0; }, 20000)) << server.ClientCount();
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 7u) << run.out;
    for (const std::string& line : lines) {
        const std::string name = line.substr(0, line.find(' '));
        const std::string sum = line.substr(line.find(' ') + 1);
        const std::string path = home.Root() + "/" + name;
        if (sum == "part")
            EXPECT_LE(std::filesystem::file_size(path), 4u << 20) << name;
        else
            EXPECT_EQ(FileMD5(path), sum) << name << " holds " << std::filesystem::file_size(path) << " bytes";
    }
}
