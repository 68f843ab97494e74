/*
 * Renders a checked metafile by running the player program in a child process and reading back its
 * image. DrawMetafile checks that the player can be run, puts the layout's bytes in an anonymous
 * memory file for its input and an empty one for its output, starts it with its error stream sent
 * to /dev/null, and waits at most ten seconds. Exit status 0 means the output holds an 8-byte
 * width and height followed by width × height × 4 pixel bytes; status 3 means it holds the
 * player's reason for failing.
 */
#include "platform/ui/MetafilePlayer.h"

#include "platform/base/Exception.h"
#include "platform/base/FileDescriptor.h"
#include "platform/base/ProgramSpawn.h"
#include "platform/ui/PictureRegistry.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kTimeLimitSeconds = 10;
// The image's width and height before its pixels.
constexpr std::size_t kImageHeader = 8;

[[noreturn]] void Fail(const std::string& reason)
{
    throw Exception(reason);
}

FileDescriptor MemoryFile(std::string_view contents)
{
    FileDescriptor file(memfd_create("metafile", MFD_CLOEXEC));
    if (!file)
        Fail(std::string("cannot make room to play it: ") + std::strerror(errno));
    // write may take fewer bytes than asked, so the rest is written again; a return of 0 counts as
    // failure so the loop cannot spin.
    while (!contents.empty()) {
        const ssize_t put = write(file.get(), contents.data(), contents.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            Fail(std::string("cannot make room to play it: ") + std::strerror(errno));
        contents.remove_prefix(std::size_t(put));
    }
    // The writes leave the offset at the end; this puts it back at the first byte.
    lseek(file.get(), 0, SEEK_SET);
    return file;
}

// Its input and output are memory files, so neither side ever waits for the other; what the
// libraries say on their error stream is no business of the program's.
pid_t StartPlayer(const std::vector<std::string>& arguments, int input, int output)
{
    const FileDescriptor nowhere(open("/dev/null", O_WRONLY | O_CLOEXEC));
    const std::vector<std::string> options(arguments.begin() + 1, arguments.end());
    return spawn::Spawn(arguments.front(), options, {}, {input, output, nowhere ? nowhere.get() : -1});
}

// The player's exit status; one still running at the time limit is killed.
int AwaitPlayer(pid_t pid)
{
    // When the pidfd cannot be made, ready stays -1 and the player is treated as late: killed and
    // reported as too slow.
    const FileDescriptor process(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    int ready = -1;
    if (process) {
        pollfd ended{process.get(), POLLIN, 0};
        // poll reports the pidfd readable once the player has exited and returns 0 at the time
        // limit; after an interruption the full limit starts again.
        while ((ready = poll(&ended, 1, kTimeLimitSeconds * 1000)) < 0 && errno == EINTR) {}
    }
    // Unwatched it could run for ever.
    const bool late = ready <= 0;
    if (late)
        kill(pid, SIGKILL);
    int status = 0;
    // Reaped even after the kill, so no exited child is left behind.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (late)
        Fail("playing it took longer than " + std::to_string(kTimeLimitSeconds) + " seconds");
    return status;
}

// The player's image, read straight into the picture's pixels once its size is found to be
// the one asked for (or, when none was, within the picture size limit) and its bytes to
// match that size.
QImage ReadImage(int output, const MetafileLayout& layout)
{
    struct stat status {};
    std::uint32_t size[2] = {};
    // The first eight bytes are the width and height as two 32-bit values in this machine's byte
    // order.
    if (fstat(output, &status) != 0 || pread(output, size, sizeof size, 0) != ssize_t(sizeof size))
        Fail("the metafile player gave back no picture");
    // Held to 2^30 so that converting to int cannot make a huge value negative.
    const int width = int(std::min<std::uint32_t>(size[0], 1u << 30)),
              height = int(std::min<std::uint32_t>(size[1], 1u << 30));
    // A layout width of 0 means the player chose the size, so only the size limit applies.
    if (layout.width > 0 && (width != layout.width || height != layout.height))
        Fail("the metafile player drew " + std::to_string(width) + " x " + std::to_string(height)
             + " pixels instead of " + std::to_string(layout.width) + " x " + std::to_string(layout.height));
    if (const std::string oversize = OversizeReason(width, height); !oversize.empty())
        Fail(oversize);
    const std::int64_t bytes = std::int64_t(width) * height * 4;
    // For example, 100 × 50 pixels need 20,000 pixel bytes, so the file must be exactly 20,008
    // bytes.
    if (width <= 0 || height <= 0 || status.st_size != std::int64_t(kImageHeader) + bytes)
        Fail("the metafile player gave back " + std::to_string(status.st_size) + " bytes for a picture of "
             + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        Fail("out of memory for a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    // ARGB32 rows are width × 4 bytes with no padding, so the pixels can be read straight into
    // bits() in one go.
    const ssize_t got = platform::ReadFullyAt(output, image.bits(), std::size_t(bytes), off_t(kImageHeader));
    if (got != bytes)
        Fail(std::string("cannot read the metafile player's picture: ")
             + (got < 0 ? std::strerror(errno) : "cut short"));
    return image;
}

} // namespace

std::string ReadWholeFile(int file, std::int64_t limit, const std::string& what)
{
    struct stat status {};
    if (fstat(file, &status) != 0)
        Fail(std::strerror(errno));
    if (status.st_size > limit)
        Fail(what + " is too large (" + std::to_string(status.st_size) + " bytes)");
    std::string contents(std::size_t(status.st_size), '\0');
    const ssize_t got = platform::ReadFullyAt(file, contents.data(), contents.size(), 0);
    if (got < 0)
        Fail(std::strerror(errno));
    contents.resize(std::size_t(got));
    return contents;
}

std::string MetafilePlayerPath()
{
    // The running executable's own directory, known without any application object: the
    // program, its tests and its tools find their player alike.
    std::string executable(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", executable.data(), executable.size());
    // readlink does not end its result with a NUL, and a result filling the whole buffer may be
    // cut short, so no path is returned then.
    if (length <= 0 || std::size_t(length) >= executable.size())
        return {};
    executable.resize(std::size_t(length));
    return executable.substr(0, executable.rfind('/') + 1) + "pelvaxon-metafile";
}

QImage DrawMetafile(MetafileKind kind, const MetafileLayout& layout, const std::string& player)
{
    // An empty path is what MetafilePlayerPath returns when it cannot find the executable.
    if (player.empty())
        Fail("cannot show metafiles: the program's own directory cannot be found");
    struct stat file {};
    if (stat(player.c_str(), &file) != 0)
        Fail("cannot show metafiles: " + player
             + (errno == ENOENT ? " is missing" : ": " + std::string(std::strerror(errno))));
    if (!S_ISREG(file.st_mode) || access(player.c_str(), X_OK) != 0)
        Fail("cannot show metafiles: " + player + " cannot be run ("
             + (S_ISREG(file.st_mode) ? std::strerror(errno) : "not a program") + ")");
    // The player gets this process's id, the kind, the pixel size and, when a frame area is known,
    // its left, top, width and height.
    std::vector<std::string> arguments = {player, std::to_string(getpid()), kind == MetafileKind::Wmf ? "wmf" : "emf",
                                          std::to_string(layout.width), std::to_string(layout.height)};
    if (layout.areaWidth > 0 && layout.areaHeight > 0)
        for (double side : {layout.areaLeft, layout.areaTop, layout.areaWidth, layout.areaHeight})
            arguments.push_back(QByteArray::number(side, 'g', 17).toStdString());
    const FileDescriptor input = MemoryFile(layout.bytes);
    const FileDescriptor output = MemoryFile({});
    const int status = AwaitPlayer(StartPlayer(arguments, input.get(), output.get()));
    // A player killed at the time limit has already been reported by AwaitPlayer, so a signal here
    // is how the player itself ended.
    if (WIFSIGNALED(status))
        Fail("the metafile player ended on signal " + std::to_string(WTERMSIG(status)));
    if (WEXITSTATUS(status) == 3)
        Fail(ReadWholeFile(output.get(), 4096, "the metafile player's answer").substr(0, 200));
    if (WEXITSTATUS(status) != 0)
        Fail("the metafile player failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")");
    return ReadImage(output.get(), layout);
}

} // namespace platform
