// The program's side of hostile metafiles: its peak memory loading one, and the time of a
// repaint of one loaded.
//   metafile-load write DIR PNG CYCLES   writes the hostile files into DIR (PNG: a 5600x5600
//                                 picture; CYCLES: of 1000 saved states, for saves-cycles.wmf)
//   metafile-load peak FILE       loads it: "PEAK_MB SECONDS picture WxH" or "PEAK_MB SECONDS error: REASON"
//   metafile-load paint FILE      loads it and paints it twice at 1920x1080: "MILLISECONDS" of the second paint
#include "platform/base/Exception.h"
#include "platform/ui/PictureRegistry.h"
#include "support/MetafileBytes.h"
#include "support/MetafileCases.h"

#include <QGuiApplication>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

void Write(const std::string& name, const std::string& bytes)
{
    std::ofstream(name, std::ios::binary) << bytes;
}

int WriteFiles(const std::string& dir, const std::string& pngFile, std::uint32_t cycles)
{
    std::ifstream in(pngFile, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string images = "<image xlink:href=\"#a\" width=\"200\" height=\"100\"/>"
                               "<image xlink:href=\"#b\" width=\"200\" height=\"100\"/>";
    const std::string cdata = "]]></text>" + images + "<text><![CDATA[";
    Write(dir + "/cdata.emf", testsupport::shapesEmf(std::u16string(cdata.begin(), cdata.end())));
    Write(dir + "/markup.wmf", testsupport::shapesWmf(true, true, "</text>" + images + "<text>"));
    Write(dir + "/pictures.emf", testsupport::embeddedPicturesEmf(png, 5600, 5600, 16));
    Write(dir + "/records-2000000.emf", testsupport::manyRectanglesEmf(2000000));
    Write(dir + "/records-100000.emf", testsupport::manyRectanglesEmf(100000));
    Write(dir + "/saves.wmf", testsupport::nestedSavesWmf(40000));
    // 2 KB, one polygon of 500 points between y = -32768 and 32767 in a 400x300 frame.
    Write(dir + "/zigzag.wmf", testsupport::zigzagPolygonWmf(500));
    Write(dir + "/zigzag.emf", testsupport::zigzagPolygonEmf(500));
    // Cycles of 1000 saves and one restore of them all: 721 KB for 120.
    Write(dir + "/saves-cycles.wmf", testsupport::saveCyclesWmf(cycles, 1000));
    return 0;
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "write")
        return WriteFiles(argv[2], argv[3], std::uint32_t(std::strtoul(argv[4], nullptr, 10)));
    if (argc != 3 || (std::string(argv[1]) != "peak" && std::string(argv[1]) != "paint")) {
        std::fprintf(stderr, "usage: metafile-load write DIR PNG CYCLES | peak FILE | paint FILE\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const auto start = Clock::now();
    try {
        const auto picture = platform::LoadPicture(argv[2]);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (std::string(argv[1]) == "peak") {
            std::printf("%.1f %.3f picture %dx%d\n", PeakMegabytes(), seconds, picture->width(), picture->height());
            return 0;
        }
        QImage window(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&window);
        picture->draw(painter, window.rect());
        const auto second = Clock::now();
        picture->draw(painter, window.rect());
        std::printf("%.2f\n", std::chrono::duration<double, std::milli>(Clock::now() - second).count());
    } catch (const platform::Exception& error) {
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("%.1f %.3f error: %s\n", PeakMegabytes(), seconds, error.what());
        return std::string(argv[1]) == "peak" ? 0 : 1;
    }
    return 0;
}
