#include "webtools/ChatLineCutter.h"
#include "webtools/PeerText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Hands the bytes over as one receive would, at most as many as fit.
Lines feed(ChatLineCutter& cutter, const std::string& bytes)
{
    const auto count = std::min<std::int32_t>(static_cast<std::int32_t>(bytes.size()), cutter.Room());
    std::memcpy(cutter.Free(), bytes.data(), static_cast<std::size_t>(count));
    return cutter.Take(count);
}

TEST(ChatLineCutter, CutsAtEveryLfAcrossReceivesKeepingCrAndNul)
{
    ChatLineCutter cutter;
    EXPECT_EQ(feed(cutter, "hel"), Lines{});
    EXPECT_EQ(feed(cutter, "lo\r\n"), Lines{"hello\r"});
    EXPECT_EQ(feed(cutter, "a\nb"), Lines{"a"});
    EXPECT_EQ(feed(cutter, "c\n\n"), (Lines{"bc", ""}));
    EXPECT_EQ(feed(cutter, std::string("x\0y\nz", 5)), Lines{std::string("x\0y", 3)});
    EXPECT_EQ(cutter.Held(), 1);
    cutter.Reset();
    EXPECT_EQ(feed(cutter, "fresh\n"), Lines{"fresh"});
}

TEST(ChatLineCutter, AFullLineWithoutItsEndIsGivenOutSoReceivingGoesOn)
{
    ChatLineCutter cutter;
    const std::string flood(5000, 'z');
    Lines lines;
    for (std::size_t offered = 0; offered < flood.size();) {
        ASSERT_GT(cutter.Room(), 0);
        const std::string chunk = flood.substr(offered, static_cast<std::size_t>(cutter.Room()));
        offered += chunk.size();
        for (std::string& line : feed(cutter, chunk))
            lines.push_back(std::move(line));
    }
    EXPECT_EQ(lines, Lines(4, std::string(ChatLineCutter::Capacity, 'z')));
    EXPECT_EQ(feed(cutter, "end\n"), Lines{std::string(5000 - 4 * ChatLineCutter::Capacity, 'z') + "end"});

    // A line end as the last byte that fits still ends the line it belongs to.
    EXPECT_EQ(feed(cutter, std::string(ChatLineCutter::Capacity - 1, 'q') + "\n"),
              Lines{std::string(ChatLineCutter::Capacity - 1, 'q')});
    EXPECT_EQ(cutter.Held(), 0);
    // A count beyond the room takes only what fits.
    std::memset(cutter.Free(), 'w', static_cast<std::size_t>(cutter.Room()));
    EXPECT_EQ(cutter.Take(cutter.Room() + 100), Lines{std::string(ChatLineCutter::Capacity, 'w')});
}

TEST(ChatLineCutter, AUtf8CharacterCutByTheLengthLimitBeginsTheNextLineWhole)
{
    const std::string euro = "\xe2\x82\xac";
    const std::string emoji = "\xf0\x9f\x98\x80";
    for (const std::string& character : {std::string("\xc3\xa9"), euro, emoji})
        for (std::size_t present = 1; present < character.size(); ++present) {
            ChatLineCutter cutter;
            const std::string head(ChatLineCutter::Capacity - present, 'a');
            const Lines lines = feed(cutter, head + character + "b\n");
            ASSERT_EQ(lines, Lines{head}) << character.size() << " " << present;
            EXPECT_EQ(feed(cutter, character.substr(present) + "b\n"), Lines{character + "b"});
        }
    // A whole character at the end, or bytes that begin none, are given out as they stand.
    for (const std::string& end : {euro, std::string("\x82\x82\x82"), std::string("\xff")}) {
        ChatLineCutter cutter;
        const std::string line = std::string(ChatLineCutter::Capacity - end.size(), 'a') + end;
        EXPECT_EQ(feed(cutter, line), Lines{line});
        EXPECT_EQ(cutter.Held(), 0);
    }
}

TEST(ChatLineCutter, TheLineLeftWithoutItsEndIsGivenOutOnce)
{
    ChatLineCutter cutter;
    EXPECT_EQ(feed(cutter, "first\nbye for n"), Lines{"first"});
    EXPECT_EQ(feed(cutter, "ow"), Lines{});
    EXPECT_EQ(cutter.TakeRest(), "bye for now");
    EXPECT_EQ(cutter.Held(), 0);
    EXPECT_EQ(cutter.TakeRest(), "");
}

TEST(PeerText, WhatWouldBreakOrReorderTheLineIsShownNeutralised)
{
    const QString replaced(QChar::ReplacementCharacter);
    struct Case {
        std::string sent;
        QString shown;
    };
    const Case cases[] = {
        {"see you\xe2\x80\xa9" "Disconnected", "see you" + replaced + "Disconnected"},             // U+2029
        {"a\xe2\x80\xa8" "b", "a" + replaced + "b"},                                            // U+2028
        {"pay \xe2\x80\xae" "001$", "pay " + replaced + "001$"},                               // U+202E
        {"x\xe2\x81\xa6" "y\xe2\x81\xa9", "x" + replaced + "y" + replaced},                     // U+2066, U+2069
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", replaced.repeated(4)},             // U+202A-202D
        {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", replaced.repeated(3)},                            // LRM, RLM, ALM
        {"\xe2\x81\xa7\xe2\x81\xa8", replaced.repeated(2)},                                     // U+2067, U+2068
        {"v\x0bw\x0cx\x1cy\x1ez", "v" + replaced + "w" + replaced + "x" + replaced + "y" + replaced + "z"},
        {std::string("nul\0esc\x1b[2J", 11), "nul" + replaced + "esc" + replaced + "[2J"},
        {"next\xc2\x85line", "next" + replaced + "line"},                                    // NEL in UTF-8
        {"caf\xe9\x85", "caf\u00e9" + replaced},                                                // Latin-1, with NEL
        {"tab\tstays, CR goes\r", "tab\tstays, CR goes"},
        {"gr\xc3\xbc\xc3\x9f" "e \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "gr\u00fc\u00dfe \u05e9\u05dc\u05d5\u05dd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeerText(c.sent), c.shown) << c.sent;
}

} // namespace
