#pragma once

// Zip archives written byte by byte, so that a test can give an entry any name, system, flag,
// attribute, extra field or declared size, as a hostile archive would; and deflated runs of
// zeros that unpack to far more than they take.

#include "filemanager/ZipDirectory.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ziptest {

// An entry as a Unix zip program stores a file, unless told otherwise.
struct Entry {
    explicit Entry(std::string entryName, std::string entryData = "x")
        : name(std::move(entryName)), data(std::move(entryData))
    {
    }
    Entry& Made(unsigned system, unsigned zipVersion)
    {
        host = system;
        version = zipVersion;
        // Systems other than Unix keep no Unix mode.
        attributes = system == 3 ? attributes : 0;
        return *this;
    }
    Entry& Flags(std::uint16_t value)
    {
        flags = value;
        return *this;
    }
    Entry& Attributes(std::uint32_t value)
    {
        attributes = value;
        return *this;
    }
    Entry& Extra(std::string value)
    {
        centralExtra = std::move(value);
        return *this;
    }
    Entry& LocalName(std::string value)
    {
        localName = std::move(value);
        return *this;
    }
    // Claims another uncompressed size than the data has.
    Entry& Declares(std::uint64_t size)
    {
        declaredSize = size;
        return *this;
    }
    // Stores a raw deflate stream in place of the data, with the check sum of what it unpacks
    // to (none needed where unzip never reaches the entry's end).
    Entry& Deflated(std::string stream, std::uint32_t unpackedCrc = 0)
    {
        deflated = std::move(stream);
        crc = unpackedCrc;
        return *this;
    }

    std::string name;
    std::string data; // stored as it is, unless `deflated` is given
    unsigned host = 3; // Unix
    unsigned version = 30;
    std::uint16_t flags = 0;
    std::uint32_t attributes = 0100644u << 16;
    std::string centralExtra;
    std::optional<std::string> localName; // the name in the local header, when it differs
    std::optional<std::uint64_t> declaredSize;
    std::optional<std::string> deflated;
    std::uint32_t crc = 0; // of a deflated entry
};

inline void Put(std::string& out, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xff);
}

// An Info-ZIP Unicode path field naming the entry stored as `stored`.
inline std::string UnicodePathField(const std::string& stored, const std::string& unicode, bool matching = true)
{
    std::string field;
    Put(field, 0x7075, 2);
    Put(field, 5 + unicode.size(), 2);
    Put(field, 1, 1);
    Put(field, matching ? ZipCrc32(stored) : ZipCrc32(stored) ^ 1, 4);
    return field + unicode;
}

inline Entry Link(const std::string& name, const std::string& target)
{
    return Entry(name, target).Attributes(0120777u << 16);
}

// A raw deflate stream of `count` zero bytes in fixed Huffman codes: one literal zero, then
// copies of 258 bytes from one back; 13 bits for each 258 bytes.
inline std::string DeflatedZeros(std::uint64_t count)
{
    std::string out;
    std::uint32_t bits = 0;
    int filled = 0;
    const auto put = [&](std::uint32_t value, int length) { // least significant bit first
        bits |= value << filled;
        for (filled += length; filled >= 8; filled -= 8, bits >>= 8)
            out += static_cast<char>(bits & 0xff);
    };
    const auto code = [&](std::uint32_t value, int length) { // Huffman codes go most significant bit first
        for (int bit = length - 1; bit >= 0; --bit)
            put(value >> bit & 1, 1);
    };
    put(1, 1); // the last block
    put(1, 2); // of fixed codes
    std::uint64_t written = 0;
    for (; written < count && written < 1; ++written)
        code(0x30, 8); // literal 0
    for (; count - written >= 258; written += 258) {
        code(0xc5, 8); // length 258
        code(0, 5); // distance 1
    }
    for (; written < count; ++written)
        code(0x30, 8);
    code(0, 7); // end of block
    if (filled > 0)
        put(0, 8 - filled);
    return out;
}

// A whole archive of the entries, after `prefix` (the program of a self-extracting archive).
// The end record holds the entries' count and the directory's place as a real one does.
inline std::string Archive(const std::vector<Entry>& entries, const std::string& prefix = {})
{
    std::string body;
    std::string directory;
    for (const Entry& entry : entries) {
        const std::string& stored = entry.deflated ? *entry.deflated : entry.data;
        const std::uint32_t crc = entry.deflated ? entry.crc : ZipCrc32(entry.data);
        const std::uint64_t size = entry.declaredSize.value_or(entry.data.size());
        const std::string& localName = entry.localName.value_or(entry.name);
        const std::uint64_t offset = body.size();
        const unsigned method = entry.deflated ? 8 : 0;
        Put(body, 0x04034b50, 4);
        Put(body, 20, 2);
        Put(body, entry.flags, 2);
        Put(body, method, 2);
        Put(body, 0x21u << 16, 4); // midnight, 1 January 1980
        Put(body, crc, 4);
        Put(body, stored.size(), 4);
        Put(body, size, 4);
        Put(body, localName.size(), 2);
        Put(body, 0, 2);
        body += localName + stored;
        Put(directory, 0x02014b50, 4);
        Put(directory, entry.version, 1);
        Put(directory, entry.host, 1);
        Put(directory, 20, 2);
        Put(directory, entry.flags, 2);
        Put(directory, method, 2);
        Put(directory, 0x21u << 16, 4);
        Put(directory, crc, 4);
        Put(directory, stored.size(), 4);
        Put(directory, size, 4);
        Put(directory, entry.name.size(), 2);
        Put(directory, entry.centralExtra.size(), 2);
        Put(directory, 0, 6); // comment length, disk, internal attributes
        Put(directory, entry.attributes, 4);
        Put(directory, offset, 4);
        directory += entry.name + entry.centralExtra;
    }
    std::string end;
    Put(end, 0x06054b50, 4);
    Put(end, 0, 4);
    Put(end, entries.size(), 2);
    Put(end, entries.size(), 2);
    Put(end, directory.size(), 4);
    Put(end, body.size(), 4);
    Put(end, 0, 2);
    return prefix + body + directory + end;
}

// The entries the directory reader finds in archive bytes held in memory.
inline std::vector<ZipEntry> EntriesOf(const std::string& archive)
{
    return ParseZipDirectory(
        [&archive](void* buffer, std::size_t count, std::uint64_t offset) -> ssize_t {
            const std::string part = archive.substr(std::min<std::uint64_t>(offset, archive.size()), count);
            std::memcpy(buffer, part.data(), part.size());
            return static_cast<ssize_t>(part.size());
        },
        archive.size());
}

} // namespace ziptest
