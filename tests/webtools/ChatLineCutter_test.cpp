/*
 * Tests ChatLineCutter and PeerText. A receive writes into the cutter's own buffer at Free, up to
 * Room bytes; Take is then told how many bytes arrived and gives back the lines completed at each
 * LF, while the rest stays held. A full buffer with no LF is given out as a line, so Room never
 * stays at zero. TakeRest gives out what is held at the end. PeerText is checked against the text
 * a line should show, with breaking and reordering characters replaced.
 */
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
    // Bytes beyond Room are dropped, as a receive of that size would drop them; copying them would
    // overrun the buffer.
    const auto count = std::min<std::int32_t>(static_cast<std::int32_t>(bytes.size()), cutter.Room());
    std::memcpy(cutter.Free(), bytes.data(), static_cast<std::size_t>(count));
    return cutter.Take(count);
}

TEST(ChatLineCutter, CutsAtEveryLfAcrossReceivesKeepingCrAndNul)
{
    ChatLineCutter cutter;
    EXPECT_EQ(feed(cutter, "hel"), Lines{});
    // "hel" was held, and with "lo" it ends at the LF as "hello\r": the CR is kept.
    EXPECT_EQ(feed(cutter, "lo\r\n"), Lines{"hello\r"});
    EXPECT_EQ(feed(cutter, "a\nb"), Lines{"a"});
    // The held "b" joins "c" to make "bc", and the second LF gives an empty line.
    EXPECT_EQ(feed(cutter, "c\n\n"), (Lines{"bc", ""}));
    EXPECT_EQ(feed(cutter, std::string("x\0y\nz", 5)), Lines{std::string("x\0y", 3)});
    // The "z" after the last LF is held; Reset throws it away, so "fresh" does not begin with it.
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
        // Room must never reach zero, or this loop could not go on; a full buffer has to be given
        // out at once.
        ASSERT_GT(cutter.Room(), 0);
        const std::string chunk = flood.substr(offered, static_cast<std::size_t>(cutter.Room()));
        offered += chunk.size();
        for (std::string& line : feed(cutter, chunk))
            lines.push_back(std::move(line));
    }
    // The flood has no LF, so each full buffer comes out as a Capacity-byte line. The test expects
    // four of them from 5000 bytes.
    EXPECT_EQ(lines, Lines(4, std::string(ChatLineCutter::Capacity, 'z')));
    // The remainder, 5000 minus 4 × Capacity bytes, stays held and joins "end" into one line.
    EXPECT_EQ(feed(cutter, "end\n"), Lines{std::string(5000 - 4 * ChatLineCutter::Capacity, 'z') + "end"});

    // A line end as the last byte that fits still ends the line it belongs to.
    EXPECT_EQ(feed(cutter, std::string(ChatLineCutter::Capacity - 1, 'q') + "\n"),
              Lines{std::string(ChatLineCutter::Capacity - 1, 'q')});
    EXPECT_EQ(cutter.Held(), 0);
    // A count beyond the room takes only what fits.
    std::memset(cutter.Free(), 'w', static_cast<std::size_t>(cutter.Room()));
    // Take limits the count to Room, so the extra 100 are ignored and exactly Capacity 'w's come
    // out as a full line.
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
            // The partial character is held back rather than split, so the full-buffer line is the
            // head alone.
            ASSERT_EQ(lines, Lines{head}) << character.size() << " " << present;
            // Only the missing bytes are fed; with the held ones they rebuild the whole character
            // at the start of the next line.
            EXPECT_EQ(feed(cutter, character.substr(present) + "b\n"), Lines{character + "b"});
        }
    // A whole character at the end, or bytes that begin none, are given out as they stand.
    for (const std::string& end : {euro, std::string("\x82\x82\x82"), std::string("\xff")}) {
        ChatLineCutter cutter;
        const std::string line = std::string(ChatLineCutter::Capacity - end.size(), 'a') + end;
        // The line is exactly Capacity bytes with no LF, so it is given out whole and nothing is
        // held.
        EXPECT_EQ(feed(cutter, line), Lines{line});
        EXPECT_EQ(cutter.Held(), 0);
    }
}

TEST(ChatLineCutter, TheLineLeftWithoutItsEndIsGivenOutOnce)
{
    ChatLineCutter cutter;
    EXPECT_EQ(feed(cutter, "first\nbye for n"), Lines{"first"});
    EXPECT_EQ(feed(cutter, "ow"), Lines{});
    // TakeRest joins the held bytes from both receives and empties the cutter, so a second call
    // gives an empty string.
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
    // Each case pairs bytes as sent with the text expected. Line and paragraph separators,
    // direction controls and marks, C0 controls, ESC and NEL each become one replacement
    // character, a trailing CR is dropped, and tab and ordinary non-ASCII text stay.
    const Case cases[] = {
        {"see you\u2029Disconnected", "see you" + replaced + "Disconnected"},
        {"a\u2028b", "a" + replaced + "b"},
        {"pay \u202e001$", "pay " + replaced + "001$"},
        {"x\u2066y\u2069z", "x" + replaced + "y" + replaced + "z"},
        {"\u202a\u202b\u202c\u202d\u2067\u2068", replaced.repeated(6)},
        {"\u200e\u200f\u061c", replaced.repeated(3)}, // the marks
        {"v\x0bw\x0cx\x1cy\x1ez", "v" + replaced + "w" + replaced + "x" + replaced + "y" + replaced + "z"},
        {std::string("nul\0esc\x1b[2J", 11), "nul" + replaced + "esc" + replaced + "[2J"},
        {"next\xc2\x85line", "next" + replaced + "line"}, // NEL
        {"caf\xe9\x85", "caf\u00e9" + replaced},          // Latin-1, NEL again
        {"tab\tstays, CR goes\r", "tab\tstays, CR goes"},
        {"gr\u00fc\u00dfe \u05e9\u05dc\u05d5\u05dd", "gr\u00fc\u00dfe \u05e9\u05dc\u05d5\u05dd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeerText(c.sent), c.shown) << c.sent;
}

} // namespace
