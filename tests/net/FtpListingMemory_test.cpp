/*
 * Checks two parts of the listing memory code. SpareRoom keeps one emptied vector's capacity from
 * one listing for the next. ListingStream turns names packed by PackNames into listing lines only
 * when a reader asks for bytes. The callback given to the stream appends each name's line to its
 * output string, or appends nothing to leave that name out.
 */
#include "net/FtpListingMemory.h"

#include "platform/base/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ftplisting;

TEST(SpareRoom, KeepsTheLargestRoomWithinTheBoundEmpty)
{
    SpareRoom<int> spare;
    std::vector<int> room = spare.Take();
    room.assign(1000, 7);
    spare.GiveBack(std::move(room));
    EXPECT_EQ(spare.KeptBytes(), 1000 * sizeof(int));
    // Take hands back the kept vector emptied but with its capacity of 1000, and the spare then
    // holds nothing.
    room = spare.Take();
    EXPECT_TRUE(room.empty()) << "a listing starts with none of the last one's entries";
    EXPECT_EQ(room.capacity(), 1000u);
    EXPECT_EQ(spare.KeptBytes(), 0u) << "taken room is the taker's alone";

    spare.GiveBack(std::move(room));
    std::vector<int> smaller(10);
    // A smaller room given back does not replace the kept room of 1000 ints.
    spare.GiveBack(std::move(smaller));
    EXPECT_EQ(spare.KeptBytes(), 1000 * sizeof(int)) << "the larger room stays";

    std::vector<int> huge;
    // One int past keptRoomBytes is too large to keep, so the kept room stays as it was.
    huge.reserve(keptRoomBytes / sizeof(int) + 1);
    spare.GiveBack(std::move(huge));
    EXPECT_EQ(spare.KeptBytes(), 1000 * sizeof(int)) << "room past the bound goes back to the system";
}

TEST(ListingStream, MakesEachLineAsItIsReadAndCutsLinesAcrossReads)
{
    std::vector<std::string> made;
    std::vector<platform::FoundFile> entries;
    for (const char* name : {"alpha", "alps", "gone", "b"})
        entries.push_back({.name = name});
    const std::string packed = PackNames(entries);
    // Each name is stored as a count byte, the bytes it adds and a NUL. "alps" is stored as \3
    // then "s", so the count is the leading bytes it shares with "alpha". The 19 bytes are 7 for
    // alpha, 3 for alps, 6 for gone and 3 for b.
    EXPECT_EQ(packed, std::string("\0alpha\0\3s\0\0gone\0\0b\0", 19)) << "each name as the bytes it adds";
    ListingStream stream(packed, [&made](std::string& Out, const char* Name) {
        made.emplace_back(Name);
        if (std::string(Name) != "gone")
            Out += std::string("<") + Name + ">\r\n";
    });
    char piece[4] = {};
    // Only alpha's 9-byte line "<alpha>\r\n" is made to fill this 4-byte read.
    EXPECT_EQ(stream.read(piece, 4), 4u);
    EXPECT_EQ(std::string(piece, 4), "<alp");
    EXPECT_EQ(made, std::vector<std::string>{"alpha"}) << "no line is made before it is read";
    std::string rest(64, '\0');
    rest.resize(stream.read(rest.data(), rest.size()));
    EXPECT_EQ(rest, "ha>\r\n<alps>\r\n<b>\r\n") << "a name that makes no line leaves nothing";
    // The position after the last line is 9 + 8 + 5 = 22 bytes, because "gone" adds no bytes.
    EXPECT_EQ(stream.position(), 22);
    EXPECT_EQ(stream.size(), 22);
    EXPECT_EQ(stream.read(piece, 4), 0u);
    EXPECT_THROW(stream.write("x", 1), platform::Exception);
}
