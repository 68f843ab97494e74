/*
 * Packs a directory's names into one front-coded string and serves a listing from it as a
 * read-only stream that rebuilds each name and makes its line only when the reader reaches it.
 * PackNames writes the layout that ListingStream::read decodes in order, so both must agree on
 * count byte, rest and zero.
 */
#include "net/FtpListingMemory.h"

#include "platform/base/Exception.h"

#include <algorithm>
#include <cstring>

namespace ftplisting {
namespace {

// Leading bytes Name shares with Before, capped at 255 so the count fits the single byte it is
// packed into: "file000123.txt" after "file000122.txt" gives 9.
std::size_t Shared(const std::string& Before, const std::string& Name)
{
    const std::size_t most = std::min({Before.size(), Name.size(), std::size_t{255}});
    return static_cast<std::size_t>(std::mismatch(Name.begin(), Name.begin() + static_cast<std::ptrdiff_t>(most),
                                                  Before.begin())
                                        .first
                                    - Name.begin());
}

} // namespace

std::string PackNames(const std::vector<platform::FoundFile>& Entries)
{
    // Room for exactly what is packed: a listing held by a client that does not read holds
    // nothing more.
    std::size_t bytes = 0;
    // Each name costs its unshared bytes plus the count byte and the zero.
    for (std::size_t i = 0; i < Entries.size(); ++i)
        bytes += Entries[i].name.size() + 2 - (i == 0 ? 0 : Shared(Entries[i - 1].name, Entries[i].name));
    std::string packed;
    packed.reserve(bytes);
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        const std::string& name = Entries[i].name;
        const std::size_t shared = i == 0 ? 0 : Shared(Entries[i - 1].name, name);
        packed += static_cast<char>(shared);
        packed.append(name, shared);
        packed += '\0';
    }
    return packed;
}

ListingStream::ListingStream(std::string PackedNames, LineMaker MakeLine)
    : names_(std::move(PackedNames)), makeLine_(std::move(MakeLine))
{
}

std::int64_t ListingStream::size() const
{
    const std::size_t unread = line_.size() - lineRead_;
    // After 100 bytes read of a 130-byte line with names left: 100 + 30 + 1 = 131.
    return position_ + static_cast<std::int64_t>(unread) + (next_ < names_.size() ? 1 : 0);
}

std::size_t ListingStream::read(void* Buffer, std::size_t Count)
{
    auto* out = static_cast<char*>(Buffer);
    std::size_t done = 0;
    while (done < Count) {
        if (lineRead_ == line_.size()) {
            if (next_ >= names_.size())
                break;
            const char* rest = names_.data() + next_ + 1;
            // Keeps the first shared bytes of the previous name and appends the rest, which ends
            // at the packed zero.
            name_.resize(static_cast<unsigned char>(names_[next_]));
            name_ += rest;
            // Skips the count byte, the rest and its zero.
            next_ += 1 + std::strlen(rest) + 1;
            line_.clear();
            lineRead_ = 0;
            makeLine_(line_, name_.c_str());
            // An empty line from makeLine_ yields no bytes, and the loop goes on to the next name.
            continue;
        }
        const std::size_t part = std::min(Count - done, line_.size() - lineRead_);
        std::memcpy(out + done, line_.data() + lineRead_, part);
        lineRead_ += part;
        done += part;
    }
    position_ += static_cast<std::int64_t>(done);
    return done;
}

void ListingStream::write(const void*, std::size_t)
{
    throw platform::Exception("a listing is made from its directory and cannot be written to");
}

} // namespace ftplisting
