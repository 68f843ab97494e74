// The central directory of any bytes, and what unzip makes of each entry it lists: bytes that
// are no archive give a reason, and every path unZIP expects stays inside the target, free of
// the characters unzip leaves out.
#include "filemanager/UnzipNames.h"
#include "filemanager/ZipDirectory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void CheckPath(const UnzipItem& item)
{
    if (item.kind == UnzipItem::Nothing) {
        if (!item.path.empty())
            std::abort();
        return;
    }
    if (item.path.empty() || item.path.front() == '/' || item.path.back() == '/')
        std::abort();
    for (std::size_t start = 0; start <= item.path.size();) {
        const std::size_t end = std::min(item.path.find('/', start), item.path.size());
        const std::string_view component(item.path.data() + start, end - start);
        if (component.empty() || component == "." || component == "..")
            std::abort();
        start = end + 1;
    }
    for (const char c : item.path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || byte == 0xff)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto read = [bytes](void* buffer, std::size_t count, std::uint64_t offset) -> ssize_t {
        if (offset > bytes.size())
            std::abort(); // the reader asks only for what lies inside the file
        const std::string_view part = bytes.substr(static_cast<std::size_t>(offset), count);
        std::memcpy(buffer, part.data(), part.size());
        return static_cast<ssize_t>(part.size());
    };
    try {
        for (const ZipEntry& entry : ParseZipDirectory(read, size)) {
            CheckPath(WhatUnzipMakes(entry, true));
            CheckPath(WhatUnzipMakes(entry, false));
        }
    } catch (const ZipDirectoryError&) {
    }
    return 0;
}
