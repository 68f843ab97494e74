#include "net/FtpListingMemory.h"

#include "platform/base/Exception.h"

#include <algorithm>
#include <cstring>

namespace ftplisting {

ListingStream::ListingStream(std::string Names, LineMaker MakeLine)
    : names_(std::move(Names)), makeLine_(std::move(MakeLine))
{
}

std::int64_t ListingStream::size() const
{
    const std::size_t unread = line_.size() - lineRead_;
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
            const char* name = names_.data() + next_;
            next_ += std::strlen(name) + 1;
            line_.clear();
            lineRead_ = 0;
            makeLine_(line_, name);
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
