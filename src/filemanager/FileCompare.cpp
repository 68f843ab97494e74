#include "filemanager/FileCompare.h"

#include "filemanager/CommandProgress.h"
#include "platform/fs/OpenRegularFile.h"
#include "platform/ui/MessageService.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both blocks stay in the processor's cache while they are compared; 1 MiB blocks took twice as long.
constexpr std::size_t blockSize = 64 << 10;

std::optional<platform::FileDescriptor> Open(const std::string& path)
{
    try {
        platform::FileDescriptor file = platform::OpenRegularFile(path);
        // Read once from start to end: a disk may read further ahead.
        posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        return file;
    } catch (const platform::FileOpenError&) {
        platform::ShowMessage("can't open: " + path);
        return std::nullopt;
    }
}

// Fills the buffer unless the file ends first; the count read, or -1 on a read error.
ssize_t ReadBlock(const BlockReader& read, int fd, char* buffer, std::size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = read(fd, buffer + filled, size - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(filled);
}

std::uint64_t SizeOf(int fd)
{
    struct stat status {};
    return fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

} // namespace

ssize_t ReadFromDescriptor(int fd, char* buffer, std::size_t size) { return ::read(fd, buffer, size); }

CompareResult CompareFiles(const std::string& first, const std::string& second)
{
    return CompareFiles(first, second, *MakeCommandProgress("compare"));
}

CompareResult CompareFiles(const std::string& first, const std::string& second, platform::OperationProgress& progress,
                           const BlockReader& read)
{
    const auto firstFile = Open(first);
    if (!firstFile)
        return CompareResult::Failed;
    const auto secondFile = Open(second);
    if (!secondFile)
        return CompareResult::Failed;
    std::vector<char> firstBlock(blockSize);
    std::vector<char> secondBlock(blockSize);
    progress.addWork(std::min(SizeOf(firstFile->get()), SizeOf(secondFile->get())));
    if (!progress.beginItem(first))
        return CompareResult::Failed;
    for (;;) {
        const ssize_t firstCount = ReadBlock(read, firstFile->get(), firstBlock.data(), blockSize);
        if (firstCount < 0) {
            platform::ShowMessage("can't read: " + first);
            return CompareResult::Failed;
        }
        const ssize_t secondCount = ReadBlock(read, secondFile->get(), secondBlock.data(), blockSize);
        if (secondCount < 0) {
            platform::ShowMessage("can't read: " + second);
            return CompareResult::Failed;
        }
        const auto common = static_cast<std::size_t>(std::min(firstCount, secondCount));
        if (std::memcmp(firstBlock.data(), secondBlock.data(), common) != 0)
            return CompareResult::Different;
        // A short block is the end of the shorter file: everything up to it matched.
        if (common < blockSize)
            return CompareResult::Identical;
        // Each block lets the window answer and the user stop.
        if (!progress.advance(common))
            return CompareResult::Failed;
    }
}
