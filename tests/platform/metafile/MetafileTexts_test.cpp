#include "platform/metafile/MetafileSvg.h"

#include "support/MetafileBytes.h"
#include "support/MetafileCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(const std::string& file)
{
    return {file.begin(), file.end()};
}

// The drawing as it reaches the renderer.
std::string DrawnWmf(const std::string& file)
{
    std::vector<unsigned char> bytes = Bytes(file);
    return SafeDrawing(WmfToSvg(bytes, 200, 100)).toStdString();
}

std::string DrawnEmf(const std::string& file)
{
    std::vector<unsigned char> bytes = Bytes(file);
    return SafeDrawing(EmfToSvg(bytes)).toStdString();
}

TEST(MetafileTexts, EightBitTextsAreInTheWindowsCharacterSet)
{
    // Bytes 0x80-0x9F are the euro sign, quotes, the ellipsis, dashes and the trade mark, not
    // control characters; the five it leaves undefined (0x81 here) are blanks.
    const std::string written = "a\x80\x82\x84\x85\x93\x94\x96\x97\x99\x81z";
    const std::string drawn = "a€‚„…“”–—™ z";
    EXPECT_NE(DrawnWmf(testsupport::shapesWmf(true, true, written)).find(">" + drawn + "<"), std::string::npos);
    EXPECT_NE(DrawnEmf(testsupport::shapesEmfAnsi(written)).find(">" + drawn + "<"), std::string::npos);
}

TEST(MetafileTexts, CharactersBeyondTheFirstPlaneAreDrawnAndOnlyLoneHalvesAreBlanks)
{
    const std::u16string written = u"A\U0001F600B\U00020000C\xD800x\xDC00y";
    EXPECT_NE(DrawnEmf(testsupport::shapesEmf(written)).find(">A😀B𠀀C x y<"), std::string::npos);
}

TEST(MetafileTexts, AFontRecordCutShortNamesOnlyWhatItHolds)
{
    // Its face name would run on into the record after it, where markup waits.
    const std::u16string markup = u"'/><circle cx='10' cy='10' r='50'/><g a='";
    for (std::uint32_t size : {12u, 40u, 48u, 100u}) {
        const std::string drawn = DrawnEmf(testsupport::shortFontEmf(size, markup));
        EXPECT_EQ(drawn.find("circle"), std::string::npos) << size << ": " << drawn;
        EXPECT_NE(drawn.find(">text<"), std::string::npos) << size << ": " << drawn;
    }
    EXPECT_NE(DrawnEmf(testsupport::shortFontEmf(48, markup)).find("font-family=\"Aria\""), std::string::npos);
}

} // namespace
