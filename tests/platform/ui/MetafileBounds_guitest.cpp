#include "platform/base/Exception.h"
#include "platform/ui/MetafileLayout.h"
#include "platform/ui/MetafilePlayer.h"
#include "platform/ui/PictureRegistry.h"

#include "support/FileContents.h"
#include "support/MetafileCases.h"
#include "support/PictureBytes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Far within the player's 10 seconds, which each of these files once reached, and loose
// enough for a machine busy with other tests (bench/metafile-load.sh measures them).
constexpr auto kQuickly = std::chrono::seconds(5);

class MetafileBoundsTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = dir.path().toStdString() + "/" + name;
        testsupport::writeFile(path, bytes);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(MetafileBoundsTest, ShapesReachingFarOutsideTheFrameDrawQuickly)
{
    // One polygon of 500 points between the far ends of 16-bit coordinates, in 2 KB: each of
    // its edges once cost the renderer some 20 milliseconds.
    for (const auto& [name, bytes] : {std::pair{"zigzag.wmf", testsupport::zigzagPolygonWmf(500)},
                                      std::pair{"zigzag.emf", testsupport::zigzagPolygonEmf(500)}}) {
        const std::string path = write(name, bytes);
        const auto start = Clock::now();
        const QImage image = platform::LoadPicture(path)->toImage();
        EXPECT_LT(Clock::now() - start, kQuickly) << name;
        ASSERT_EQ(image.size(), QSize(400, 300)) << name;
        EXPECT_EQ(image.pixelColor(0, 150), QColor(Qt::red)) << name;
    }
    // One too complex to draw even so is refused.
    const std::string huge = write("zigzag-32767.wmf", testsupport::zigzagPolygonWmf(32767));
    const auto start = Clock::now();
    EXPECT_NE(testsupport::pictureFailure(huge).find("its shapes are too complex to draw"), std::string::npos);
    EXPECT_LT(Clock::now() - start, kQuickly);
}

TEST_F(MetafileBoundsTest, SavedStatesAreBoundedInAllAlikeForBothKinds)
{
    struct Refused {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // Never deeper than 1000, but saving the state 120,000 times; a clip path of 100,000
    // points saved 250 times, which once took the player past its memory.
    const std::vector<Refused> refused = {
        {"cycles.wmf", testsupport::saveCyclesWmf(120, 1000), "its saved drawing states add up to more than 2000000"},
        {"cycles.emf", testsupport::saveCyclesEmf(120, 1000), "its saved drawing states add up to more than 2000000"},
        {"clip.emf", testsupport::clipPathSavesEmf(100000, 250),
         "its saved drawing states add up to more than 2000000"},
        {"deep.emf", testsupport::saveCyclesEmf(1, 1001), "it saves its drawing state more than 1000 levels deep"},
    };
    for (const Refused& file : refused) {
        const std::string path = write(file.name, file.bytes);
        const auto start = Clock::now();
        const std::string failure = testsupport::pictureFailure(path);
        EXPECT_LT(Clock::now() - start, kQuickly) << file.name;
        EXPECT_EQ(failure.find("Cannot read picture \"" + path + "\": " + file.reason), 0u) << failure;
    }
    // Within the bounds they draw.
    for (const auto& [name, bytes] : {std::pair{"two.wmf", testsupport::saveCyclesWmf(2, 1000)},
                                      std::pair{"two.emf", testsupport::saveCyclesEmf(2, 1000)},
                                      std::pair{"clip.emf", testsupport::clipPathSavesEmf(100000, 10)}}) {
        const QImage image = platform::LoadPicture(write(name, bytes))->toImage();
        EXPECT_EQ(image.pixelColor(200, 150), QColor(Qt::red)) << name;
    }
}

TEST_F(MetafileBoundsTest, LargeFilesAreRefusedBeforeTheyAreDrawnWithTheReason)
{
    // 400,000 rectangles in 5.6 MB, 200,000 texts in 17.6 MB.
    for (const auto& [name, bytes] : {std::pair{"rectangles.wmf", testsupport::manyRectanglesWmf(400000)},
                                      std::pair{"texts.emf", testsupport::manyTextsEmf(200000)}}) {
        const std::string path = write(name, bytes);
        const auto start = Clock::now();
        const std::string failure = testsupport::pictureFailure(path);
        EXPECT_LT(Clock::now() - start, kQuickly) << name;
        EXPECT_NE(failure.find("it holds more drawing than is drawn here (more than 250000 units"), std::string::npos)
            << failure;
    }
}

TEST_F(MetafileBoundsTest, SavedStatesAreRestoredAsWindowsRestoresThem)
{
    // Red, then blue saved over it, then green: going back two states, or one and one, is red
    // again; going back past the first save changes nothing.
    for (const char* sequence : {"rsbsg2", "rsbsg11", "rsbs2g1"}) {
        const QColor expected = std::string(sequence) == "rsbs2g1" ? QColor(Qt::green) : QColor(Qt::red);
        const QImage wmf = platform::LoadPicture(write("saved.wmf", testsupport::savedBrushesWmf(sequence)))->toImage();
        EXPECT_EQ(wmf.pixelColor(200, 150), expected) << sequence << " (WMF)";
        const QImage emf = platform::LoadPicture(write("saved.emf", testsupport::savedBrushesEmf(sequence)))->toImage();
        EXPECT_EQ(emf.pixelColor(200, 150), expected) << sequence << " (EMF)";
    }
}

TEST_F(MetafileBoundsTest, APlayerThatCannotRunIsReportedAsSuch)
{
    const platform::MetafileLayout layout = platform::CheckEmf(testsupport::savedBrushesEmf("r"));
    const std::string unexecutable = write("unexecutable", "#!/bin/sh\nexit 3\n");
    const std::string unreadable = write("no-program", "just text\n");
    chmod(unreadable.c_str(), 0755);
    const std::vector<std::pair<std::string, std::string>> players = {
        {dir.path().toStdString() + "/gone", "cannot show metafiles: " + dir.path().toStdString() + "/gone is missing"},
        {unexecutable, "cannot show metafiles: " + unexecutable + " cannot be run (Permission denied)"},
        {dir.path().toStdString(),
         "cannot show metafiles: " + dir.path().toStdString() + " cannot be run (not a program)"},
        {unreadable, "cannot start " + unreadable},
    };
    for (const auto& [player, reason] : players) {
        try {
            platform::DrawMetafile(platform::MetafileKind::Emf, layout, player);
            ADD_FAILURE() << player << " drew";
        } catch (const platform::Exception& error) {
            EXPECT_EQ(std::string(error.what()).find(reason), 0u) << error.what();
        }
    }
}

} // namespace
