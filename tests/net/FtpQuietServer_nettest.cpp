// A server whose error stream nobody reads goes on serving: connections reset before they
// are served are routine, and nothing on the way of the event loop waits for a diagnostic.
#include "net/FtpTestSupport.h"

using namespace ftptest;

namespace {

// This runs during static initialization, so the call happens before any test in this file.
const bool insideNamespace = netnstest::enterNetworkNamespace();

} // namespace

TEST(FtpQuietServer, ServesOnWhileItsErrorStreamIsAFullPipe)
{
    testfs::TempTree home;
    // The script passes the ftpd binary as argv[1], the home as argv[2] and "0" as the port. It
    // reads the chosen port from the server's stdout, then resets 300 connections with zero linger
    // before a session and 300 more while that session is open.
    const ClientRun run = RunClient("python3",
                                    {"-c", R"PY(
import fcntl, ftplib, os, socket, struct, subprocess, sys
read_end, write_end = os.pipe()
# The pipe is filled to its last byte: any line the server writes waits for a reader.
F_GETPIPE_SZ = 1032
os.write(write_end, b"x" * fcntl.fcntl(write_end, F_GETPIPE_SZ))
server = subprocess.Popen([sys.argv[1], sys.argv[2], "0"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=write_end)
os.close(write_end)
def resets(port, count):
    for _ in range(count):
        s = socket.socket()
        s.settimeout(5)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        s.connect(("127.0.0.1", port))
        s.close()
try:
    port = int(server.stdout.readline())
    resets(port, 300)
    f = ftplib.FTP()
    f.connect("127.0.0.1", port, timeout=5)
    f.login("user", "secret")
    print(f.sendcmd("NOOP"))
    # Another round while a session is open.
    resets(port, 300)
    print(f.sendcmd("NOOP"), f.sendcmd("PWD")[:3])
    f.quit()
finally:
    server.kill()
    server.wait(10)
os.set_blocking(read_end, False)
# Nothing the server wrote is in the pipe: only the filling.
print(set(os.read(read_end, 1 << 20)) == {ord("x")})
)PY",
                                     PELVAXON_BINARY_DIR "/bench/ftpd", QString::fromStdString(home.Root())},
                                    60000);
    // Both NOOP replies and PWD's 257 arrive, and the final True shows the server added nothing to
    // the full pipe.
    ExpectLines(run, {"200 Ok. Parameter was ''.", "200 Ok. Parameter was ''. 257", "True"});
}
