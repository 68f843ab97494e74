// pelvaxon-metafile: draws one Windows metafile into pixels for the program's picture reader.
// The reader runs it as a process of its own because neither the metafile libraries nor the
// rendering of what they make can be trusted with a hostile file: whatever they do with one
// (crash, endless loop, runaway memory) ends with this process and never reaches the program,
// which gets back an image of a size it checks.
//   pelvaxon-metafile PARENT wmf|emf WIDTH HEIGHT [LEFT TOP AREA-WIDTH AREA-HEIGHT] <metafile >image
// PARENT is the program's process id; WIDTH x HEIGHT the image (0 x 0: the drawing's own size),
// the area the part of the drawing it shows. Exit 0: the standard output holds the image, its
// width and height (32 bits each, this machine's order) and then its rows of premultiplied
// ARGB pixels; 3: it holds why the metafile was not drawn; 2: the image could not be written.
// Any other end is the player's own failure (a sanitizer's report ends it with 1).
#include "MetafileSvg.h"

#include <QGuiApplication>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Matches the program's wait, plus a second: a player stuck in a library loop ends by itself
// even when nobody is left to kill it.
constexpr rlim_t kCpuSeconds = 11;

// A metafile may ask the libraries for gigabytes: they get a bounded share of the machine.
// The address sanitizer reserves terabytes of address space up front, so its builds go without.
void LimitResources()
{
    constexpr rlim_t limit = rlim_t(1) << 30;
    const rlimit memory{limit, limit};
    if (!kAddressSanitizer)
        setrlimit(RLIMIT_AS, &memory);
    const rlimit cpu{kCpuSeconds, kCpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

// The player ends with the program that started it; one whose parent has already gone (the
// death signal is only sent for a parent alive when it is asked for) ends at once.
void FollowParent(const char* parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::to_string(getppid()) != parent)
        std::_Exit(1);
}

std::vector<unsigned char> ReadInput()
{
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0)
            return bytes;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw MetafileRefused(std::string("cannot read the metafile: ") + std::strerror(errno));
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

bool WriteOutput(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes.remove_prefix(std::size_t(put));
    }
    return true;
}

bool WriteImage(const QImage& image)
{
    const std::uint32_t size[2] = {std::uint32_t(image.width()), std::uint32_t(image.height())};
    if (!WriteOutput({reinterpret_cast<const char*>(size), sizeof size}))
        return false;
    const std::size_t row = std::size_t(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        if (!WriteOutput({reinterpret_cast<const char*>(image.constScanLine(y)), row}))
            return false;
    return true;
}

double Number(const char* text, double limit)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= -limit && value <= limit))
        throw MetafileRefused("bad size " + std::string(text));
    return value;
}

QImage Draw(int argc, char** argv)
{
    const std::string_view kind = argc > 2 ? argv[2] : "";
    if ((kind != "wmf" && kind != "emf") || (argc != 5 && argc != 9))
        throw MetafileRefused("usage: pelvaxon-metafile PARENT wmf|emf WIDTH HEIGHT [LEFT TOP WIDTH HEIGHT], "
                              "the metafile on standard input");
    const unsigned width = unsigned(Number(argv[3], 1000000)), height = unsigned(Number(argv[4], 1000000));
    QRectF area;
    if (argc == 9)
        area = QRectF(Number(argv[5], 1e9), Number(argv[6], 1e9), Number(argv[7], 1e9), Number(argv[8], 1e9));
    QByteArray drawing;
    {
        // Each stage's input is gone before the next one's memory is asked for.
        std::vector<unsigned char> metafile = ReadInput();
        std::string svg = kind == "wmf" ? WmfToSvg(metafile, width, height) : EmfToSvg(metafile);
        metafile = {};
        drawing = SafeDrawing(svg);
    }
    return RenderDrawing(drawing, QSize(int(width), int(height)), area);
}

} // namespace

int main(int argc, char** argv)
{
    LimitResources();
    FollowParent(argc > 1 ? argv[1] : "");
    // Whatever descriptor of the program's reached the player is none of the libraries' business.
    closefrom(STDERR_FILENO + 1);
    // Nothing is opened by a name relative to the directory the program happened to be in.
    if (chdir("/") != 0)
        return 1;
    // Texts are drawn with the system's fonts, which Qt reaches only through an application;
    // there is no screen to show anything on.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    try {
        return WriteImage(Draw(argc, argv)) ? 0 : 2;
    } catch (const std::bad_alloc&) {
        WriteOutput("drawing it takes more memory than the metafile player has");
        return 3;
    } catch (const std::exception& error) {
        WriteOutput(error.what());
        return 3;
    }
}
