/*
 * Splits received bytes into lines at each LF, keeping the unfinished tail at the front of the
 * buffer. When a full buffer holds no LF, it is given out as a line anyway, and only the bytes of
 * a UTF-8 character cut at its end stay behind.
 */
#include "webtools/ChatLineCutter.h"

#include <algorithm>
#include <cstring>

namespace {

// How many bytes at the end begin a UTF-8 character that is not all there (0 to 3).
std::int32_t IncompleteCharacter(const char* text, std::int32_t count)
{
    // Walks back over at most three trailing bytes, skipping continuation bytes, to the lead byte.
    // If that byte wants more bytes than are there, they are carried. For example, ending in E2 82
    // gives 2, since E2 wants 3; ending in E2 82 AC gives 0.
    for (std::int32_t back = 1; back <= std::min(count, 3); ++back) {
        const auto byte = static_cast<unsigned char>(text[count - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const std::int32_t length = byte >= 0xC2 && byte <= 0xDF ? 2
            : byte >= 0xE0 && byte <= 0xEF                       ? 3
            : byte >= 0xF0 && byte <= 0xF4                       ? 4
                                                                 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

std::vector<std::string> ChatLineCutter::Take(std::int32_t count)
{
    // The clamp keeps a negative count or one past Room from moving rcvCount outside 0 to
    // Capacity.
    rcvCount += std::clamp(count, 0, Room());
    std::vector<std::string> lines;
    const char* start = rcvBuffer;
    const char* const end = rcvBuffer + rcvCount;
    // memchr, not a string search: a NUL byte before the LF must not hide it.
    while (const void* found = std::memchr(start, '\n', static_cast<std::size_t>(end - start))) {
        const char* lineEnd = static_cast<const char*>(found);
        lines.emplace_back(start, lineEnd);
        start = lineEnd + 1;
    }
    rcvCount = static_cast<std::int32_t>(end - start);
    std::memmove(rcvBuffer, start, static_cast<std::size_t>(rcvCount));
    // A full buffer would leave Room at 0. After this, at most 3 bytes stay, so Free always has
    // room for more.
    if (rcvCount == Capacity) {
        const std::int32_t carried = IncompleteCharacter(rcvBuffer, rcvCount);
        lines.emplace_back(rcvBuffer, rcvBuffer + rcvCount - carried);
        std::memmove(rcvBuffer, rcvBuffer + rcvCount - carried, static_cast<std::size_t>(carried));
        rcvCount = carried;
    }
    return lines;
}

std::string ChatLineCutter::TakeRest()
{
    std::string rest(rcvBuffer, rcvBuffer + rcvCount);
    rcvCount = 0;
    return rest;
}
