/*
 * Finds a zip archive's central directory from the end of the file and lists its entries, reading
 * only through a ZipReadAt callback. ParseZipDirectory has Locate scan the file's tail for the end
 * record, follow a Zip64 locator when one sits just before it, and check where the directory lies.
 * It then reads the whole directory in one piece, and ParseEntries walks its entries one after
 * another. For each entry, ReadExtraFields takes the Zip64 size and the Unicode path out of the
 * extra data. Fields bounds the reads of records held in memory, and failures leave as a
 * ZipDirectoryError, or as a platform::Exception when reading fails.
 */
#include "filemanager/ZipDirectory.h"

#include "platform/fs/OpenRegularFile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <sys/stat.h>

namespace {

// The four-byte signatures that open the end record, the Zip64 end record, the Zip64 locator and a
// central directory entry, compared as little-endian numbers.
constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::uint32_t zip64EndSignature = 0x06064b50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t entrySignature = 0x02014b50;
// Fixed lengths of those records, not counting any name, extra or comment bytes that follow them.
constexpr std::size_t endSize = 22;
constexpr std::size_t zip64LocatorSize = 20;
constexpr std::size_t zip64EndSize = 56;
constexpr std::size_t entrySize = 46;
// The end record's comment length is a 16-bit field, so the end record starts no more than endSize
// + longestComment bytes before the end of the file.
constexpr std::size_t longestComment = 0xffff;
// Header IDs of the only two extra fields that ReadExtraFields looks at.
constexpr std::uint16_t zip64Field = 0x0001;
constexpr std::uint16_t unicodePathField = 0x7075;

// Little-endian fields of a record held in memory, every read checked against its end.
class Fields {
public:
    explicit Fields(std::string_view bytes) : bytes_(bytes) {}

    // Written as count <= size - at so that at + count cannot overflow; has(size(), 0) holds.
    bool has(std::size_t at, std::size_t count) const { return at <= bytes_.size() && count <= bytes_.size() - at; }
    // Builds the value from the highest byte down, so the byte at `at` ends up lowest: bytes 0x34
    // 0x12 with width 2 give 0x1234. It does no bounds check of its own, so callers make sure the
    // bytes exist first.
    std::uint64_t number(std::size_t at, std::size_t width) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = width; i-- > 0;)
            value = value << 8 | static_cast<unsigned char>(bytes_[at + i]);
        return value;
    }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(number(at, 2)); }
    std::uint32_t u32(std::size_t at) const { return static_cast<std::uint32_t>(number(at, 4)); }
    std::uint64_t u64(std::size_t at) const { return number(at, 8); }
    // std::string_view::substr throws std::out_of_range when at is past the end, and shortens
    // count to what is left.
    std::string_view view(std::size_t at, std::size_t count) const { return bytes_.substr(at, count); }

private:
    std::string_view bytes_;
};

[[noreturn]] void Damaged(const std::string& why)
{
    throw ZipDirectoryError("the archive is damaged: " + why);
}

// Reads count bytes at offset in a single call. A negative result becomes a platform::Exception
// carrying errno's text, and a short read means the archive ends early, which is reported as
// damage named by `what`.
std::string ReadExactly(const ZipReadAt& read, std::uint64_t offset, std::uint64_t count, const char* what)
{
    std::string bytes(static_cast<std::size_t>(count), '\0');
    const ssize_t got = read(bytes.data(), bytes.size(), offset);
    if (got < 0)
        throw platform::Exception(std::string("cannot read the archive: ") + std::strerror(errno));
    if (static_cast<std::uint64_t>(got) != count)
        Damaged(std::string(what) + " is cut short");
    return bytes;
}

// Where the central directory begins and how long it is, and how many entries it holds.
struct DirectoryPlace {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
    bool zip64 = false;
};

// The end record nearest the end of the file, as unzip takes it; its offset in the file.
std::uint64_t FindEnd(const ZipReadAt& read, std::uint64_t fileSize, std::string& tail)
{
    // Example: a 100-byte file gives tailSize 100 and is read whole; a larger file has only its
    // last 65557 bytes read, the most an end record and its comment can span.
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, endSize + longestComment);
    tail = ReadExactly(read, fileSize - tailSize, tailSize, "the file");
    // Scans backwards from the last position where a whole end record fits, so the match nearest
    // the end wins. A tail shorter than endSize gives no positions, and the function throws.
    for (std::size_t at = tail.size() >= endSize ? tail.size() - endSize + 1 : 0; at-- > 0;) {
        if (Fields(tail).u32(at) == endSignature)
            return fileSize - tailSize + at;
    }
    throw ZipDirectoryError("the file is not a zip archive");
}

DirectoryPlace Zip64Place(const ZipReadAt& read, std::uint64_t locatorAt)
{
    const std::string locatorBytes = ReadExactly(read, locatorAt, zip64LocatorSize, "the Zip64 locator");
    const Fields locator(locatorBytes);
    // Offset 16 holds the total number of disks.
    if (locator.u32(16) > 1)
        throw ZipDirectoryError("the archive is split over several files, which unzip cannot unpack");
    const std::uint64_t recordAt = locator.u64(8);
    // The record must end at or before the point where the locator begins; the check subtracts
    // instead of adding, so it cannot overflow.
    if (locatorAt < zip64EndSize || recordAt > locatorAt - zip64EndSize)
        Damaged("the Zip64 end record lies past its locator");
    // Most often the record sits just before its locator; with extensible data, where the locator
    // says. The difference is the length of whatever precedes the archive.
    std::uint64_t actualAt = locatorAt - zip64EndSize;
    std::string recordBytes = ReadExactly(read, actualAt, zip64EndSize, "the Zip64 end record");
    // When the bytes just before the locator are not the record, the offset stored in the locator
    // is tried instead, and then the shift below is zero.
    if (Fields(recordBytes).u32(0) != zip64EndSignature) {
        actualAt = recordAt;
        recordBytes = ReadExactly(read, actualAt, zip64EndSize, "the Zip64 end record");
        if (Fields(recordBytes).u32(0) != zip64EndSignature)
            Damaged("the Zip64 end record is missing");
    }
    const Fields record(recordBytes);
    // Offsets 16 and 20 hold this disk's number and the number of the disk where the directory
    // starts; a single-file archive has 0 in both.
    if (record.u32(16) != 0 || record.u32(20) != 0)
        throw ZipDirectoryError("the archive is split over several files, which unzip cannot unpack");
    const std::uint64_t size = record.u64(40);
    const std::uint64_t offset = record.u64(48);
    // Checked against the stored positions, before any shift is applied.
    if (offset > recordAt || size > recordAt - offset)
        Damaged("the central directory lies past its end record");
    // actualAt is never below recordAt here, so the shift cannot wrap: a record found 1000 bytes
    // after recordAt moves the directory 1000 bytes later as well. Offset 32 holds the total entry
    // count.
    return {offset + (actualAt - recordAt), size, record.u64(32), true};
}

DirectoryPlace Locate(const ZipReadAt& read, std::uint64_t fileSize)
{
    std::string tail;
    const std::uint64_t endAt = FindEnd(read, fileSize, tail);
    // The end record's bytes inside the tail; endAt minus the offset where the tail starts gives
    // their index.
    const Fields end(std::string_view(tail).substr(static_cast<std::size_t>(endAt - (fileSize - tail.size()))));
    // A Zip64 locator ends exactly where the end record begins, so reading its four signature
    // bytes is enough to tell whether one is there.
    if (endAt >= zip64LocatorSize) {
        const std::string mark = ReadExactly(read, endAt - zip64LocatorSize, 4, "the file");
        if (Fields(mark).u32(0) == zip64LocatorSignature)
            return Zip64Place(read, endAt - zip64LocatorSize);
    }
    // Offsets 4 and 6 hold this disk's number and the number of the disk where the directory
    // starts.
    if (end.u16(4) != 0 || end.u16(6) != 0)
        throw ZipDirectoryError("the archive is split over several files, which unzip cannot unpack");
    const std::uint64_t size = end.u32(12);
    const std::uint64_t offset = end.u32(16);
    // Both values come from 32-bit fields, so their 64-bit sum cannot overflow.
    if (offset + size > endAt)
        Damaged("the central directory lies past its end record");
    // Bytes before the archive move everything by as much; unzip finds the directory all the same.
    return {endAt - size, size, end.u16(10), false};
}

// The fields of an entry's extra data unzip reads: the Zip64 sizes and the Unicode path.
void ReadExtraFields(std::string_view extra, std::uint32_t size32, ZipEntry& entry)
{
    const Fields fields(extra);
    // Walks blocks of id, length and data. A block whose stated length runs past the extra data
    // ends the walk, and whatever was read before it is kept.
    for (std::size_t at = 0; fields.has(at, 4);) {
        const std::uint16_t id = fields.u16(at);
        const std::size_t length = fields.u16(at + 2);
        if (!fields.has(at + 4, length))
            return;
        const Fields data(extra.substr(at + 4, length));
        // The Zip64 size replaces the 32-bit size only when the 32-bit field holds the all-ones
        // marker.
        if (id == zip64Field && size32 == 0xffffffff && data.has(0, 8))
            entry.size = data.u64(0);
        // Byte 0 is the field's version, which must be 1. Bytes 1 to 4 must hold the CRC-32 of the
        // stored name, so a path that no longer matches that name is ignored. At least one name
        // byte must follow.
        if (id == unicodePathField && data.has(0, 5) && data.number(0, 1) == 1 && length > 5
            && data.u32(1) == ZipCrc32(entry.name))
            entry.unicodeName = std::string(extra.substr(at + 9, length - 5));
        // Moves past the four-byte header and the data to the next block.
        at += 4 + length;
    }
}

std::vector<ZipEntry> ParseEntries(std::string_view directory, const DirectoryPlace& place)
{
    std::vector<ZipEntry> entries;
    const Fields fields(directory);
    // Entries must follow one another without gaps until the directory's bytes run out; leftover
    // bytes that do not form a whole entry count as damage.
    for (std::size_t at = 0; at < directory.size();) {
        const std::string number = std::to_string(entries.size() + 1);
        if (!fields.has(at, entrySize) || fields.u32(at) != entrySignature)
            Damaged("entry " + number + " of the central directory is missing");
        // Offsets 28, 30 and 32 hold the lengths of the name, the extra data and the comment.
        const std::size_t nameLength = fields.u16(at + 28);
        const std::size_t extraLength = fields.u16(at + 30);
        const std::size_t commentLength = fields.u16(at + 32);
        // Three 16-bit lengths add up to at most 196605, so the sum cannot overflow.
        if (!fields.has(at + entrySize, nameLength + extraLength + commentLength))
            Damaged("entry " + number + " of the central directory is cut short");
        ZipEntry& entry = entries.emplace_back();
        // Byte 4 is the version that made the entry and byte 5 the host; bit 11 of the flags at
        // offset 8 marks a UTF-8 name; offset 38 holds the external attributes and offset 24 the
        // 32-bit uncompressed size.
        entry.hostVersion = fields.number(at + 4, 1);
        entry.host = fields.number(at + 5, 1);
        entry.utf8Flag = (fields.u16(at + 8) & 0x800) != 0;
        entry.externalAttributes = fields.u32(at + 38);
        entry.size = fields.u32(at + 24);
        entry.name = std::string(fields.view(at + entrySize, nameLength));
        // The name must already be set, because the Unicode path's check sum is compared against
        // it.
        ReadExtraFields(fields.view(at + entrySize + nameLength, extraLength), fields.u32(at + 24), entry);
        at += entrySize + nameLength + extraLength + commentLength;
    }
    // A plain end record counts in 16 bits; old zip programs let the count wrap past 65535.
    const std::uint64_t counted = place.zip64 ? entries.size() : entries.size() & 0xffff;
    if (counted != place.entries)
        Damaged("its central directory holds " + std::to_string(entries.size()) + " entries, its end record says "
                + std::to_string(place.entries));
    return entries;
}

// Built at compile time: one entry for each byte value, each the result of eight shift-and-reduce
// steps.
constexpr std::array<std::uint32_t, 256> crcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

} // namespace

// Each byte, combined with the low byte of the running value, picks a table entry, and the running
// value then shifts right by eight. It starts as all ones and is inverted at the end, so an empty
// string gives 0.
std::uint32_t ZipCrc32(const std::string& bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (const char byte : bytes)
        crc = crcTable[(crc ^ static_cast<unsigned char>(byte)) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

std::vector<ZipEntry> ParseZipDirectory(const ZipReadAt& read, std::uint64_t fileSize)
{
    // Checked first, so an empty file gets its own message instead of "not a zip archive".
    if (fileSize == 0)
        throw ZipDirectoryError("the file is empty, not a zip archive");
    const DirectoryPlace place = Locate(read, fileSize);
    // Checked before the directory is read, so a huge stated size never leads to a huge
    // allocation.
    if (place.size > largestZipDirectory)
        throw ZipDirectoryError("its central directory of " + std::to_string(place.size)
                                + " bytes is larger than unZIP reads (" + std::to_string(largestZipDirectory)
                                + " bytes)");
    // Zero entries with directory bytes present still go on to ParseEntries, whose count check
    // decides the outcome.
    if (place.entries == 0 && place.size == 0)
        throw ZipDirectoryError("the archive holds nothing");
    const std::string directory = ReadExactly(read, place.start, place.size, "the central directory");
    return ParseEntries(directory, place);
}

std::vector<ZipEntry> ReadZipDirectory(const std::string& archive)
{
    // The descriptor stays open until this function returns; every read made through the lambda
    // happens inside ParseZipDirectory, before that point.
    const platform::FileDescriptor file = platform::OpenRegularFile(archive);
    struct stat status {};
    // The file size passed on is st_size.
    if (fstat(file.get(), &status) != 0)
        throw platform::Exception("cannot read " + archive + ": " + std::strerror(errno));
    const int fd = file.get();
    return ParseZipDirectory(
        [fd](void* buffer, std::size_t count, std::uint64_t offset) {
            return platform::ReadFullyAt(fd, buffer, count, static_cast<off_t>(offset));
        },
        static_cast<std::uint64_t>(status.st_size));
}
