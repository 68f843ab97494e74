#include "filemanager/UnzipNames.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <langinfo.h>
#include <sys/stat.h>

namespace {

constexpr unsigned fatHost = 0;
constexpr unsigned hpfsHost = 6;
constexpr unsigned ntfsHost = 11;

// unzip's translation of names in DOS code page 850 into ISO 8859-1, from byte 0x80 on. Byte
// 0x98 becomes 0xff, which the name filter then drops.
constexpr std::array<unsigned char, 128> oemToIso = {
    0xc7, 0xfc, 0xe9, 0xe2, 0xe4, 0xe0, 0xe5, 0xe7, 0xea, 0xeb, 0xe8, 0xef, 0xee, 0xec, 0xc4, 0xc5, //
    0xc9, 0xe6, 0xc6, 0xf4, 0xf6, 0xf2, 0xfb, 0xf9, 0xff, 0xd6, 0xdc, 0xf8, 0xa3, 0xd8, 0xd7, 0x83, //
    0xe1, 0xed, 0xf3, 0xfa, 0xf1, 0xd1, 0xaa, 0xba, 0xbf, 0xae, 0xac, 0xbd, 0xbc, 0xa1, 0xab, 0xbb, //
    0xa6, 0xa6, 0xa6, 0xa6, 0xa6, 0xc1, 0xc2, 0xc0, 0xa9, 0xa6, 0xa6, 0x2b, 0x2b, 0xa2, 0xa5, 0x2b, //
    0x2b, 0x2d, 0x2d, 0x2b, 0x2d, 0x2b, 0xe3, 0xc3, 0x2b, 0x2b, 0x2d, 0x2d, 0xa6, 0x2d, 0x2b, 0xa4, //
    0xf0, 0xd0, 0xca, 0xcb, 0xc8, 0x69, 0xcd, 0xce, 0xcf, 0x2b, 0x2b, 0xa6, 0x5f, 0xa6, 0xcc, 0xaf, //
    0xd3, 0xdf, 0xd4, 0xd2, 0xf5, 0xd5, 0xb5, 0xfe, 0xde, 0xda, 0xdb, 0xd9, 0xfd, 0xdd, 0xaf, 0xb4, //
    0xad, 0xb1, 0x3d, 0xbe, 0xb6, 0xa7, 0xf7, 0xb8, 0xb0, 0xa8, 0xb7, 0xb9, 0xb3, 0xb2, 0xa6, 0xa0, //
};

// Names made on DOS, OS/2 and by old Windows zip programs are in a DOS code page.
bool NamedInOemCodePage(const ZipEntry& entry)
{
    const bool unixAttributes = (entry.externalAttributes >> 16) != 0;
    const unsigned version = entry.hostVersion;
    return (entry.host == fatHost && !(unixAttributes && (version == 25 || version == 26 || version == 40)))
           || entry.host == hpfsHost || (entry.host == ntfsHost && version == 50);
}

// unzip makes symbolic links only of entries from VMS, Unix, Atari, BeOS and AtheOS.
bool FromLinkingSystem(unsigned host)
{
    return host == 2 || host == 3 || host == 5 || host == 16 || host == 30;
}

// The length of a UTF-8 sequence by its first byte; 0 for a byte no sequence begins with.
std::size_t Utf8Length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xc2)
        return 0;
    return lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : lead < 0xf5 ? 4 : 0;
}

// The code points of UTF-8 text; nothing when it is not UTF-8.
std::optional<std::u32string> DecodeUtf8(const std::string& text)
{
    std::u32string decoded;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = Utf8Length(lead);
        if (length == 0 || at + length > text.size())
            return std::nullopt;
        char32_t c = length == 1 ? lead : lead & (0x7f >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xc0) != 0x80)
                return std::nullopt;
            c = c << 6 | (next & 0x3f);
        }
        const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < shortest[length] || c > 0x10ffff || (c >= 0xd800 && c < 0xe000))
            return std::nullopt;
        decoded += c;
        at += length;
    }
    return decoded;
}

// A UTF-8 name as unzip writes it under a character set other than UTF-8: what the set can
// hold as itself, the rest as "#Uxxxx" or "#Lxxxxxx".
std::string InLocalCharacters(const std::string& utf8)
{
    const std::optional<std::u32string> characters = DecodeUtf8(utf8);
    if (!characters)
        return utf8; // unzip gives up on the archive at such a name
    std::string local;
    for (const char32_t c : *characters) {
        char bytes[MB_LEN_MAX];
        const int length = c < 0x80 ? -1 : std::wctomb(bytes, static_cast<wchar_t>(c));
        if (c < 0x80)
            local += static_cast<char>(c);
        else if (length > 0)
            local.append(bytes, static_cast<std::size_t>(length));
        else {
            char escape[16];
            std::snprintf(escape, sizeof escape, c <= 0xffff ? "#U%04x" : "#L%06x", static_cast<unsigned>(c));
            local += escape;
        }
    }
    return local;
}

std::string NameUnzipUses(const ZipEntry& entry, bool nativeUtf8)
{
    std::string name;
    // A name marked as UTF-8 is taken as it is stored; a Unicode path field replaces the others.
    if (!entry.utf8Flag && entry.unicodeName) {
        name = nativeUtf8 ? *entry.unicodeName : InLocalCharacters(*entry.unicodeName);
    } else {
        name = entry.name;
        if (NamedInOemCodePage(entry)) {
            for (char& c : name) {
                if (static_cast<unsigned char>(c) >= 0x80)
                    c = static_cast<char>(oemToIso[static_cast<unsigned char>(c) - 0x80]);
            }
        }
    }
    // A DOS name without a "/" is taken to separate its directories with "\".
    if (entry.host == fatHost && name.find('/') == std::string::npos) {
        for (char& c : name) {
            if (c == '\\')
                c = '/';
        }
    }
    return name;
}

// A volume label, which unzip skips: it cannot be set on this system.
bool IsVolumeLabel(const ZipEntry& entry)
{
    constexpr unsigned atariHost = 5;
    const bool dosLike =
        entry.host == fatHost || entry.host == atariHost || entry.host == hpfsHost || entry.host == ntfsHost;
    return dosLike && (entry.externalAttributes & 0x08) != 0;
}

// unzip leaves control characters and byte 0xff out of every name it writes.
bool Kept(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 && byte < 0x7f) || (byte >= 0x80 && byte < 0xff);
}

bool AllDigits(const std::string& text, std::size_t from)
{
    for (std::size_t at = from; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9')
            return false;
    }
    return true;
}

void Append(std::string& path, const std::string& component)
{
    if (!path.empty())
        path += '/';
    path += component;
}

} // namespace

bool NativeIsUtf8()
{
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

UnzipItem WhatUnzipMakes(const ZipEntry& entry, bool nativeUtf8)
{
    if (IsVolumeLabel(entry))
        return {};
    std::string name = NameUnzipUses(entry, nativeUtf8);
    name.erase(0, name.find_first_not_of('/'));
    if (name.empty())
        return {};
    UnzipItem item;
    std::string component;
    std::size_t lastSemicolon = std::string::npos;
    for (const char c : name) {
        if (c != '/') {
            if (c == ';')
                lastSemicolon = component.size();
            if (Kept(c))
                component += c;
            continue;
        }
        // "." and ".." lead nowhere; unzip drops them from the directories of a name.
        if (!component.empty() && component != "." && component != "..")
            Append(item.path, component);
        component.clear();
        lastSemicolon = std::string::npos;
    }
    if (name.back() == '/') {
        item.kind = item.path.empty() ? UnzipItem::Nothing : UnzipItem::Directory;
        return item;
    }
    // A VMS version (";" and digits) ends no name unzip writes.
    if (lastSemicolon != std::string::npos && AllDigits(component, lastSemicolon + 1))
        component.resize(lastSemicolon);
    if (component == "." || component == "..")
        component.replace(0, component.size(), component.size(), '_');
    if (component.empty())
        return {};
    Append(item.path, component);
    item.size = entry.size;
    const mode_t mode = entry.externalAttributes >> 16;
    item.kind = FromLinkingSystem(entry.host) && S_ISLNK(mode) ? UnzipItem::Link : UnzipItem::File;
    return item;
}
