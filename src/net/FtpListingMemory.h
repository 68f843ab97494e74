#pragma once

// The memory the server builds its listings in. The entries of a directory search are made in
// room kept from one listing to the next: taken fresh, the room for a large directory comes
// from the system as new pages and goes back to it when the listing ends, and each listing
// pays for faulting every page in again. Room grown past keptRoomBytes by a larger listing
// goes with it: a huge directory does not pin its memory for the life of the server. A
// listing then holds only its names, and makes its lines as the data connection takes them:
// a client that does not read holds no lines, so clients by the dozen listing a large
// directory do not hold its listing each.

#include "platform/fs/FindFiles.h"
#include "platform/graphics/Stream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ftplisting {

// The most room kept of each kind: the entries of 131,072 names (the next doubling is past
// it), more than most directories hold. The allocator keeps as much by itself once transfers
// have raised its thresholds.
constexpr std::size_t keptRoomBytes = 16 << 20;

// One spare vector's room: a listing takes it empty and gives it back when done.
template <class T>
class SpareRoom {
public:
    std::vector<T> Take() { return std::exchange(spare_, {}); }
    // Kept while within the bound and larger than the room kept already.
    void GiveBack(std::vector<T> Room)
    {
        if (Room.capacity() * sizeof(T) > keptRoomBytes || Room.capacity() <= spare_.capacity())
            return;
        Room.clear();
        spare_ = std::move(Room);
    }
    std::size_t KeptBytes() const { return spare_.capacity() * sizeof(T); }

private:
    std::vector<T> spare_;
};

// The names of the entries, in their order, as a listing holds them: each as the number of
// leading bytes it shares with the name before (up to 255), the rest, and a zero byte. Sorted
// names such as "file000123.txt" share most of their bytes.
std::string PackNames(const std::vector<platform::FoundFile>& Entries);

// A listing read as a stream, its lines made as they are read: the packed names, and what
// makes the line of one name (nothing for a name no longer to be shown).
class ListingStream final : public platform::Stream {
public:
    using LineMaker = std::function<void(std::string& Out, const char* Name)>;
    ListingStream(std::string PackedNames, LineMaker MakeLine);

    std::int64_t position() const override { return position_; }
    // Not known before the last line is made: what is made, and one byte more while lines remain.
    std::int64_t size() const override;
    std::size_t read(void* Buffer, std::size_t Count) override;
    // A listing is made from its directory, never written.
    void write(const void* Buffer, std::size_t Count) override;
    // Read once, from the start: any place asked for leaves the stream where it is.
    void setPosition(std::int64_t) override {}

private:
    std::string names_;
    LineMaker makeLine_;
    std::size_t next_ = 0;
    std::string name_;
    // The line being read and how much of it is read.
    std::string line_;
    std::size_t lineRead_ = 0;
    std::int64_t position_ = 0;
};

} // namespace ftplisting
