/*
 * Presents a regular file as a Stream that reads through a 64 KiB buffer with pread and writes
 * straight through with pwrite, both at position_, so the descriptor's own offset is never used.
 * The constructor that takes a name opens the file through OpenRegularFile and passes it to the
 * constructor that takes a descriptor. In Read mode the size is taken once, and it then also
 * bounds setPosition. A write or a cut empties the buffer, so later reads fetch the file's bytes
 * again.
 */
#include "platform/graphics/FileStream.h"

#include "platform/base/Exception.h"
#include "platform/fs/OpenRegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
} // namespace

// Create is not handled in the switch but reaches the return after it, as does any value outside
// the enumerators.
FileAccess FileStream::AccessFor(Mode mode)
{
    switch (mode) {
    case Mode::Read:
        return FileAccess::Read;
    case Mode::Write:
        return FileAccess::Write;
    case Mode::Append:
        return FileAccess::Append;
    case Mode::Update:
        return FileAccess::Update;
    case Mode::CreateNew:
        return FileAccess::CreateNew;
    case Mode::Create:
        break;
    }
    return FileAccess::Create;
}

FileStream::FileStream(const std::string& fileName, Mode mode)
    : FileStream(OpenRegularFile(fileName, AccessFor(mode)), fileName, mode)
{
}

FileStream::FileStream(FileDescriptor file, const std::string& fileName, Mode mode)
    : fileName_(fileName), fd_(std::move(file))
{
    // readOnlySize_ is still -1 at this point, so size() asks fstat; after this line it returns
    // the stored value.
    if (mode == Mode::Read)
        readOnlySize_ = size();
}

void FileStream::fail(const char* what) const
{
    // Gives messages such as: Cannot read file "a.png": <system reason>. errno must still hold the
    // failed call's error, so fail is called right after that call.
    throw Exception(std::string(what) + " file \"" + fileName_ + "\": " + std::strerror(errno));
}

std::int64_t FileStream::size() const
{
    if (readOnlySize_ >= 0)
        return readOnlySize_;
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0)
        fail("Cannot examine");
    return st.st_size;
}

// Refills from position_ onward and returns false only at end of file, where pread gives 0 and
// bufferLength_ stays 0; EINTR is retried.
bool FileStream::fillBuffer()
{
    buffer_.resize(kBufferSize);
    bufferStart_ = position_;
    bufferLength_ = 0;
    for (;;) {
        const ssize_t n = ::pread(fd_.get(), buffer_.data(), buffer_.size(), position_);
        if (n >= 0) {
            bufferLength_ = static_cast<std::size_t>(n);
            return n > 0;
        }
        if (errno != EINTR)
            fail("Cannot read");
    }
}

std::size_t FileStream::read(void* buffer, std::size_t count)
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // The offset is negative when the position was moved before the buffer, and at or past
        // bufferLength_ when the buffer is used up or the position was moved beyond it. For
        // example, with bufferStart_ 0, length 65536 and position 70000, the offset 70000 forces a
        // refill starting at 70000.
        const std::int64_t offset = position_ - bufferStart_;
        if (offset < 0 || offset >= static_cast<std::int64_t>(bufferLength_)) {
            // A read returns fewer bytes than asked only at end of file.
            if (!fillBuffer())
                break;
            continue;
        }
        const std::size_t n = std::min(count - done, bufferLength_ - static_cast<std::size_t>(offset));
        std::memcpy(out + done, buffer_.data() + offset, n);
        done += n;
        position_ += static_cast<std::int64_t>(n);
    }
    return done;
}

void FileStream::write(const void* buffer, std::size_t count)
{
    bufferLength_ = 0; // what was buffered may be overwritten now
    const auto* in = static_cast<const unsigned char*>(buffer);
    // pwrite may write only part of what it is given, so the loop carries on from where it stopped
    // and moves position_ past each part.
    while (count > 0) {
        const ssize_t n = ::pwrite(fd_.get(), in, count, position_);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write");
        }
        in += n;
        count -= static_cast<std::size_t>(n);
        position_ += n;
    }
}

void FileStream::setPosition(std::int64_t position)
{
    const bool reading = readOnlySize_ >= 0;
    // For a 100-byte file opened for reading, setPosition(150) gives 100 and setPosition(-5) gives
    // 0. When writing, 150 stays 150.
    position_ = reading ? std::clamp<std::int64_t>(position, 0, size()) : std::max<std::int64_t>(position, 0);
}

FileStream::State FileStream::state() const
{
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0)
        fail("Cannot examine");
    // The modification time in nanoseconds: 12 s and 5 ns give 12000000005.
    return {st.st_dev, st.st_ino, st.st_size, std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

void FileStream::cut(std::int64_t size)
{
    // A cut never grows the file: cut(500) on a 100-byte file keeps all 100 bytes. A position past
    // the new end is pulled back to that end.
    const std::int64_t kept = std::clamp<std::int64_t>(size, 0, this->size());
    if (::ftruncate(fd_.get(), kept) != 0)
        fail("Cannot cut");
    bufferLength_ = 0;
    position_ = std::min(position_, kept);
}

} // namespace platform
