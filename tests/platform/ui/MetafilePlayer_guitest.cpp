/*
 * Tests the separate metafile player. LoadPicture checks a WMF or EMF file's layout with CheckWmf
 * or CheckEmf and has DrawMetafile run the player program to turn it into an image. The tests
 * check that text in a file is drawn as text and never opened as a file name, that hostile files
 * fail quickly with a reason naming the file, that a file cut short still draws, and that the
 * player is located, runs without the program's open descriptors, and has its failures reported.
 * The fixture gives each test a temporary directory and can install a shell script as the player.
 */
#include "platform/base/Exception.h"
#include "platform/ui/MetafileLayout.h"
#include "platform/ui/MetafilePlayer.h"
#include "platform/ui/PictureRegistry.h"

#include "support/FileContents.h"
#include "support/MetafileBytes.h"
#include "support/PictureBytes.h"
#include "support/TempTree.h"

#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::pictureFailure;
using testsupport::readFile;
using testsupport::writeFile;
using Clock = std::chrono::steady_clock;

class MetafilePlayerTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    // A player of the test's own: a script that runs `body` and ends with status 3, so that
    // what it prints comes back as the reason.
    std::string scriptPlayer(const std::string& body) const
    {
        // Every call writes the same path, so a later script replaces the earlier one.
        const std::string script = path("player");
        writeFile(script, "#!/bin/sh\n" + body + "\nexit 3\n");
        // Without the execute bits, DrawMetafile could not run the script.
        chmod(script.c_str(), 0755);
        return script;
    }
    // QRect's right() and bottom() are inclusive, so the <= bounds cover the whole area. The scan
    // stops at the first matching pixel.
    static bool anyPixel(const QImage& image, QRect area, const std::function<bool(QColor)>& test)
    {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (test(image.pixelColor(x, y)))
                    return true;
        return false;
    }
    QTemporaryDir dir;
};

TEST_F(MetafilePlayerTest, TextsDrawAsTextAndNothingTheyNameIsOpened)
{
    // Names that the player's renderer once resolved against the working directory: a FIFO
    // that would block it and a picture that would be shown.
    const testfs::KeepCurrentDir keep;
    // Moving into the temporary directory means the relative names "#a" and "#b" would reach the
    // planted files if the renderer resolved them.
    ASSERT_EQ(chdir(dir.path().toLocal8Bit().constData()), 0);
    // A FIFO with no writer blocks whoever opens it for reading, so a renderer that opened it
    // would hang past the 5-second check.
    ASSERT_EQ(mkfifo("#a", 0644), 0);
    QImage green(64, 64, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    writeFile(path("#b"), testsupport::pictureBytes(green, "png"));
    const std::string images = "<image xlink:href=\"#a\" width=\"200\" height=\"100\"/>"
                               "<image xlink:href=\"#b\" x=\"0\" y=\"0\" width=\"200\" height=\"100\"/>";
    // Closes the text element and its CDATA section before the image elements. If text were pasted
    // unescaped into markup, the images would come alive.
    const std::string cdata = "]]></text>" + images + "<text><![CDATA[";
    // Widening char by char is exact here because the string is ASCII only.
    writeFile(path("cdata.emf"), testsupport::shapesEmf(std::u16string(cdata.begin(), cdata.end())));
    writeFile(path("markup.wmf"), testsupport::shapesWmf(true, true, "</text>" + images + "<text>"));
    // An embedded picture that is itself a drawing, which Qt's image plugins would render.
    const std::string drawing =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"64\" height=\"64\"><image xlink:href=\""
        + path("#b") + "\" width=\"64\" height=\"64\"/></svg>";
    writeFile(path("nested.emf"), testsupport::embeddedPicturesEmf(drawing, 64, 64, 1));
    writeFile(path("texts.emf"), testsupport::shapesEmf(u"R&D a<b ]]>"));
    writeFile(path("texts.wmf"), testsupport::shapesWmf(true, true, "R&D a<b ]]>"));
    for (const char* name : {"cdata.emf", "markup.wmf", "nested.emf", "texts.emf", "texts.wmf"}) {
        const auto start = Clock::now();
        const QImage image = platform::LoadPicture(path(name))->toImage();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << name;
        ASSERT_EQ(image.size(), QSize(200, 100)) << name;
        // The picture at #b is pure green, so any strongly green, low-red pixel means it was
        // shown.
        EXPECT_FALSE(anyPixel(image, image.rect(), [](QColor c) { return c.green() > 200 && c.red() < 100; }))
            << name << ": shows the picture the text names";
        // nested.emf holds no text, so only the other files must show dark text pixels.
        if (std::string(name) != "nested.emf") {
            EXPECT_TRUE(anyPixel(image, QRect(10, 40, 90, 20), [](QColor c) { return c.red() < 80; }))
                << name << ": draws no text";
        }
    }

    // Under strace: the player's every use of a name, none of the directory's.
    ASSERT_EQ(access("/usr/bin/strace", X_OK), 0) << "strace is not installed (scripts/deps/test-pictures.txt)";
    const std::string trace = path("trace");
    // strace -f follows the player's children and logs every file-related system call to the trace
    // file, which is read after each draw.
    const std::string player = scriptPlayer("exec /usr/bin/strace -D -f -qq -e trace=%file -o '" + trace + "' '"
                                            + platform::MetafilePlayerPath() + "' \"$@\"");
    for (const char* name : {"cdata.emf", "markup.wmf", "nested.emf"}) {
        const std::string bytes = readFile(path(name));
        const auto kind =
            std::string(name).ends_with("wmf") ? platform::MetafileKind::Wmf : platform::MetafileKind::Emf;
        const auto layout = kind == platform::MetafileKind::Wmf ? platform::CheckWmf(bytes) : platform::CheckEmf(bytes);
        EXPECT_EQ(platform::DrawMetafile(kind, layout, player).size(), QSize(200, 100)) << name;
        const std::string opened = readFile(trace);
        // Finding execve proves the trace recorded anything at all, so the missing names below
        // mean something.
        EXPECT_NE(opened.find("execve"), std::string::npos) << name;
        EXPECT_EQ(opened.find("#a"), std::string::npos) << name << ":\n" << opened;
        EXPECT_EQ(opened.find("#b"), std::string::npos) << name << ":\n" << opened;
        // Beyond the two names, no path inside the temporary directory may be touched at all.
        EXPECT_EQ(opened.find(dir.path().toStdString()), std::string::npos) << name << ":\n" << opened;
    }
}

TEST_F(MetafilePlayerTest, HostileFilesEndInTimeWithAClearErrorAndLittleMemory)
{
    // Sixteen pictures of 5600 x 5600 pixels in a few hundred kilobytes.
    ASSERT_EQ(std::system(("convert -size 5600x5600 xc:green '" + path("big.png") + "'").c_str()), 0);
    writeFile(path("pictures.emf"), testsupport::embeddedPicturesEmf(readFile(path("big.png")), 5600, 5600, 16));
    writeFile(path("records.emf"), testsupport::manyRectanglesEmf(2000000));
    // 1001 nested saves is one past the depth limit; the 1000 used later is exactly at it.
    writeFile(path("saves.wmf"), testsupport::nestedSavesWmf(1001));
    struct Case {
        const char* name;
        std::vector<std::string> reasons;
        std::chrono::seconds within;
    };
    const std::vector<Case> cases = {
        {"pictures.emf", {"the pictures inside it hold more than 64000000 pixels"}, std::chrono::seconds(8)},
        {"records.emf", {"it holds more drawing than is drawn here"}, std::chrono::seconds(2)},
        {"saves.wmf", {"it saves its drawing state more than 1000 levels deep"}, std::chrono::seconds(1)},
    };
    for (const Case& c : cases) {
        const auto start = Clock::now();
        const std::string failure = pictureFailure(path(c.name));
        EXPECT_LT(Clock::now() - start, c.within) << c.name;
        // The reason must follow the quoted path, so the file is named in the message.
        EXPECT_NE(failure.find(path(c.name) + "\": "), std::string::npos) << c.name << ": " << failure;
        EXPECT_TRUE(std::any_of(c.reasons.begin(), c.reasons.end(),
                                [&](const std::string& reason) { return failure.find(reason) != std::string::npos; }))
            << c.name << ": " << failure;
    }

    // Within the bounds, they draw: a picture inside, saves as deep as allowed, many records.
    QImage green(64, 64, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    writeFile(path("picture.emf"),
              testsupport::embeddedPicturesEmf(testsupport::pictureBytes(green, "png"), 64, 64, 1));
    EXPECT_EQ(platform::LoadPicture(path("picture.emf"))->toImage().pixelColor(150, 50), QColor(0, 255, 0));
    writeFile(path("saves.wmf"), testsupport::nestedSavesWmf(1000));
    EXPECT_EQ(platform::LoadPicture(path("saves.wmf"))->width(), 200);
    writeFile(path("records.emf"), testsupport::manyRectanglesEmf(20000));
    const auto picture = platform::LoadPicture(path("records.emf"));
    ASSERT_EQ(picture->width(), 1920);
    // A repaint is a picture's copy, not a new drawing.
    QImage window(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&window);
    // The first draw is not timed, so any one-time cost stays out of the measured repaint.
    picture->draw(painter, window.rect());
    const auto start = Clock::now();
    picture->draw(painter, window.rect());
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));

#ifndef __SANITIZE_ADDRESS__
    // The program holds pictures, never drawings: this process stays far below what drawing
    // any of the files takes. The address sanitizer keeps freed memory in quarantine; only a
    // plain build says this.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so 300 * 1024 is 300 MB of peak memory.
    EXPECT_LT(usage.ru_maxrss, 300 * 1024);
#endif
}

TEST_F(MetafilePlayerTest, AFileCutAtAnyRecordDrawsWhatItHolds)
{
    const std::string placeable = testsupport::shapesWmf(true, true, "R&D");
    const std::string plain = testsupport::shapesWmf(false);
    const std::string emf = testsupport::shapesEmf(u"a<b");
    // The plain one's size is in its second record.
    for (const auto& [name, whole] : {std::pair{"cut.wmf", placeable}, std::pair{"cut-plain.wmf", plain}}) {
        // Each step reads a 16-bit little-endian record size in words and doubles it to bytes,
        // e.g. bytes 05 00 advance the cut by 10. Every cut therefore lands on a record boundary,
        // starting at 40 for the placeable file and 38 for the plain one.
        std::size_t at = whole.size() == plain.size() ? 38 : 40;
        while (at < whole.size()) {
            writeFile(path(name), whole.substr(0, at));
            EXPECT_EQ(platform::LoadPicture(path(name))->width(), 200) << name << " cut at " << at;
            at += 2 * (std::uint8_t(whole[at]) | std::uint8_t(whole[at + 1]) << 8);
        }
    }
    // In EMF the record size sits at offset 4; only its low two bytes are read, and the cuts begin
    // at 88.
    for (std::size_t at = 88; at < emf.size(); at += std::uint8_t(emf[at + 4]) | std::uint8_t(emf[at + 5]) << 8) {
        writeFile(path("cut.emf"), emf.substr(0, at));
        EXPECT_EQ(platform::LoadPicture(path("cut.emf"))->width(), 200) << "cut at " << at;
    }
}

TEST_F(MetafilePlayerTest, ThePlayerIsTheOneBesideTheProgramAndGetsNothingButItsStreams)
{
    const platform::MetafileLayout layout = platform::CheckEmf(testsupport::shapesEmf());
    try {
        // The player path lies in a directory that does not exist.
        platform::DrawMetafile(platform::MetafileKind::Emf, layout, path("gone/pelvaxon-metafile"));
        ADD_FAILURE() << "a missing player drew";
    } catch (const platform::Exception& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot show metafiles: " + path("gone/pelvaxon-metafile") + " is missing");
    }

    // The library crashes on an empty enhanced metafile; played raw, its process ends, not ours
    // (on a signal, or with the address sanitizer's report in a sanitized build).
    try {
        // An empty layout drawn with the default player.
        platform::DrawMetafile(platform::MetafileKind::Emf, platform::MetafileLayout{});
        ADD_FAILURE() << "an empty enhanced metafile was played";
    } catch (const platform::Exception& error) {
        const std::string failure = error.what();
        EXPECT_TRUE(failure.starts_with("the metafile player ended on signal")
                    || failure.starts_with("the metafile player failed"))
            << failure;
    }

    // A descriptor the program left open to children is not the player's.
    const int open = fcntl(STDERR_FILENO, F_DUPFD, 100);
    ASSERT_GE(open, 100);
    // The script checks its own /proc fd table and prints the answer. The status 3 exit turns that
    // text into the exception's message.
    const std::string player = scriptPlayer("if [ -e /proc/$$/fd/" + std::to_string(open)
                                            + " ]; then printf inherited; else printf alone; fi");
    try {
        platform::DrawMetafile(platform::MetafileKind::Emf, layout, player);
        ADD_FAILURE() << "the test's player drew";
    } catch (const platform::Exception& error) {
        EXPECT_EQ(std::string(error.what()), "alone");
    }
    // Closes the duplicate so it does not reach later tests.
    close(open);
}

} // namespace
