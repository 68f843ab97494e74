#pragma once

#include "platform/base/Exception.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One entry of a zip archive's central directory: what unzip goes by when it names, places
// and sizes what it writes.
struct ZipEntry {
    std::string name; // the bytes stored as the name
    // The UTF-8 name of an Info-ZIP Unicode path field that belongs to this name (its check
    // sum matches), when the entry has one.
    std::optional<std::string> unicodeName;
    unsigned host = 0; // the system that made the entry: 0 FAT, 3 Unix, 11 NTFS, ...
    unsigned hostVersion = 0; // the zip version of the program that made it, times ten
    bool utf8Flag = false; // general purpose bit 11: the name is UTF-8
    std::uint32_t externalAttributes = 0;
    std::uint64_t size = 0; // the uncompressed size the entry declares
};

// A file unzip cannot unpack: empty, not a zip archive, or damaged; the text says which.
class ZipDirectoryError : public platform::Exception {
public:
    using Exception::Exception;
};

// Reads bytes of the archive at an offset: the count read, short only at its end, or -1.
using ZipReadAt = std::function<ssize_t(void* buffer, std::size_t count, std::uint64_t offset)>;

// The largest central directory read; a directory this size lists some hundred thousand entries.
constexpr std::uint64_t largestZipDirectory = 32u << 20;

// The entries of the archive of `fileSize` bytes that `read` gives, in their order. Bytes
// before the archive (a self-extracting program) are allowed for, as unzip allows for them.
// Throws ZipDirectoryError with the reason.
std::vector<ZipEntry> ParseZipDirectory(const ZipReadAt& read, std::uint64_t fileSize);

// The same for an archive file; a file that cannot be opened or read throws
// platform::Exception naming it.
std::vector<ZipEntry> ReadZipDirectory(const std::string& archive);

// The CRC-32 of zip archives (ISO 3309), which the Unicode path field checks its name with.
std::uint32_t ZipCrc32(const std::string& bytes);
