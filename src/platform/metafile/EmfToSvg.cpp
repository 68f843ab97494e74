#include "MetafileSvg.h"
#include "Windows1252.h"

#include <emf2svg.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

// Texts go into the SVG unescaped, inside CDATA blocks: a ']' is played as a character of
// the private use area, which nothing else the library writes holds, and turned back into a
// ']' of its own block.
constexpr unsigned kBracket = 0xE05D;
constexpr std::string_view kBracketPlayed = "\xEE\x81\x9D";
constexpr std::string_view kBracketInSvg = "]]]><![CDATA[";

constexpr std::uint32_t kExtCreateFontW = 82, kExtTextOutA = 83, kExtTextOutW = 84, kSmallTextOut = 108;
constexpr std::uint32_t kNoRectangle = 0x100, kSmallChars = 0x200;
// A font record up to the end of its face name.
constexpr std::uint32_t kFontWithName = 104;

std::uint32_t U32(const std::vector<unsigned char>& bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16
           | std::uint32_t(bytes[at + 3]) << 24;
}

unsigned U16(const std::vector<unsigned char>& bytes, std::size_t at)
{
    return unsigned(bytes[at] | bytes[at + 1] << 8);
}

// Each of `count` UTF-16 characters at `at` made safe for a CDATA block, or, in
// a font's name (an attribute, ending at its first NUL), for quotes. Control characters,
// halves of surrogate pairs without their other half and non-characters, which XML does not
// allow, become blanks.
void CleanCharacters(std::vector<unsigned char>& bytes, std::size_t at, std::size_t count, bool name)
{
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char* c = &bytes[at + i * 2];
        const unsigned value = unsigned(c[0] | c[1] << 8);
        if (value == 0) {
            if (name)
                return;
            continue;
        }
        // A character beyond the first 65,536, written as its pair.
        if (value >= 0xD800 && value < 0xDC00 && i + 1 < count) {
            const unsigned next = U16(bytes, at + (i + 1) * 2);
            if (next >= 0xDC00 && next < 0xE000) {
                ++i;
                continue;
            }
        }
        const bool invalid = value < 0x20 || value == 0x7F || (value >= 0xD800 && value < 0xE000) || value == kBracket
                             || value == 0xFFFE || value == 0xFFFF;
        const bool markup = value == '<' || value == '>' || value == '&' || value == '"' || value == '\'';
        unsigned replacement = value;
        if (invalid || (name && markup))
            replacement = ' ';
        else if (!name && value == ']')
            replacement = kBracket;
        c[0] = static_cast<unsigned char>(replacement);
        c[1] = static_cast<unsigned char>(replacement >> 8);
    }
}

void PutU32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
}

// The record's 8-bit text (which the library would play with a blank for every byte past
// ASCII) as UTF-16, read in the Windows character set: then all texts are cleaned alike. The extended text's
// wide copy goes after the record, its spacing where it was; the small one's replaces it.
std::vector<unsigned char> WidenedRecord(const std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t size)
{
    const std::uint32_t type = U32(bytes, at);
    const bool extended = type == kExtTextOutA;
    const std::uint32_t options = extended ? 0 : U32(bytes, at + 20);
    const std::size_t count = U32(bytes, at + (extended ? 44 : 16));
    const std::size_t offset = extended ? U32(bytes, at + 48) : options & kNoRectangle ? 36 : 52;
    std::vector<unsigned char> record(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + size));
    if (!extended && !(options & kSmallChars))
        return record;
    if (offset > size || count > size - offset)
        return {};
    std::vector<unsigned char> wide;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned character = record[offset + i] == 0 ? 0 : std::max(Windows1252(record[offset + i]), 0x20u);
        wide.insert(wide.end(), {static_cast<unsigned char>(character), static_cast<unsigned char>(character >> 8)});
    }
    wide.resize((wide.size() + 3) / 4 * 4);
    if (extended) {
        PutU32(record, 0, kExtTextOutW);
        PutU32(record, 48, size);
        record.insert(record.end(), wide.begin(), wide.end());
    } else {
        PutU32(record, 20, options & ~kSmallChars);
        record.resize(offset);
        record.insert(record.end(), wide.begin(), wide.end());
    }
    PutU32(record, 4, std::uint32_t(record.size()));
    return record;
}

// The file with every text and font name cleaned, records as the library reads them; what
// follows a record out of its bounds is left for the library to refuse.
std::vector<unsigned char> CleanTexts(const std::vector<unsigned char>& bytes)
{
    std::vector<unsigned char> clean;
    clean.reserve(bytes.size());
    std::size_t at = 0;
    while (bytes.size() - at >= 8) {
        const std::uint32_t type = U32(bytes, at), size = U32(bytes, at + 4);
        if (size < 8 || size > bytes.size() - at)
            break;
        const std::size_t record = clean.size();
        if ((type == kExtTextOutA && size >= 76) || (type == kSmallTextOut && size >= 36)) {
            const std::vector<unsigned char> wide = WidenedRecord(bytes, at, size);
            clean.insert(clean.end(), wide.begin(), wide.end());
        } else {
            clean.insert(clean.end(), bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + size));
        }
        const std::size_t length = clean.size() - record;
        const bool extended = type == kExtTextOutW || type == kExtTextOutA;
        if (extended || type == kSmallTextOut) {
            // A text that does not lie within its record would be read from elsewhere, uncleaned.
            std::size_t count = 1, offset = length;
            if (length >= (extended ? 76u : 36u)) {
                count = U32(clean, record + (extended ? 44 : 16));
                offset = extended ? U32(clean, record + 48) : U32(clean, record + 20) & kNoRectangle ? 36 : 52;
            }
            if (offset <= length && count <= (length - offset) / 2)
                CleanCharacters(clean, record + offset, count, false);
            else
                clean.resize(record);
        } else if (type == kExtCreateFontW) {
            // The library reads a face name of 32 characters: one the record cuts short ends
            // where the record does, not in the records after it.
            if (length < kFontWithName) {
                clean.resize(record + kFontWithName, 0);
                PutU32(clean, record + 4, kFontWithName);
            }
            CleanCharacters(clean, record + 40, 32, true);
        }
        at += size;
    }
    clean.insert(clean.end(), bytes.begin() + std::ptrdiff_t(at), bytes.end());
    if (clean.size() >= 88 && clean.size() != bytes.size())
        PutU32(clean, 48, std::uint32_t(clean.size()));
    return clean;
}

} // namespace

std::string EmfToSvg(std::vector<unsigned char>& metafile)
{
    metafile = CleanTexts(metafile);
    generatorOptions options{};
    options.nameSpace = const_cast<char*>("");
    options.svgDelimiter = true;
    // A file with both kinds of records draws whole in its plain ones; the library's reading
    // of the others is partial.
    options.emfplus = false;
    char* text = nullptr;
    std::size_t length = 0;
    const int converted = emf2svg(reinterpret_cast<char*>(metafile.data()), metafile.size(), &text, &length, &options);
    const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    if (!converted || !text)
        throw MetafileRefused("its records do not make a drawing");
    std::string svg;
    svg.reserve(length);
    const std::string_view played(text, length);
    for (std::size_t at = 0; at < played.size();) {
        const std::size_t bracket = std::min(played.find(kBracketPlayed, at), played.size());
        svg.append(played.substr(at, bracket - at));
        if (bracket < played.size())
            svg.append(kBracketInSvg);
        at = bracket + kBracketPlayed.size();
    }
    return svg;
}
