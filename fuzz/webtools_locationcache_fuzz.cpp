// The location cache reader, fed a file's bytes. Input: the first byte picks the size of the
// pieces the bytes arrive in, the rest is the file. Every record read is whole and on the
// globe, and what the writer keeps of it reads back as that very record; a record appended
// after what closes the file's end reads back after every record read before.
#include "webtools/LocationCache.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 32 * 509;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    LocationCacheParser parser;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        parser.Feed(bytes.substr(at, piece));
    const LocationRecord added{"10.0.0.9", "z", "Oslo", "NO", 59.9, 10.7};
    LocationCacheParser appended;
    appended.Feed(bytes);
    appended.Feed(parser.Closing() + FormatLocationRecord(added));
    std::vector<LocationRecord> after = appended.Finish();
    const std::vector<LocationRecord> records = parser.Finish();
    if (after.size() != records.size() + 1 || after.back().city != "Oslo")
        std::abort();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (after[i].ip != records[i].ip || after[i].host != records[i].host || after[i].city != records[i].city
            || after[i].country != records[i].country || !(after[i].lat == records[i].lat)
            || !(after[i].lon == records[i].lon))
            std::abort();
    for (const LocationRecord& record : records) {
        for (const std::string* field : {&record.ip, &record.host, &record.city, &record.country})
            if (field->empty() || field->size() > 999 || field->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
                std::abort();
        if (!ValidCoordinates(record.lat, record.lon))
            std::abort();
        const std::optional<LocationRecord> kept = StorableLocation(record);
        if (!kept)
            continue;
        LocationCacheParser again;
        again.Feed(FormatLocationRecord(*kept));
        const std::vector<LocationRecord> back = again.Finish();
        if (back.size() != 1 || back[0].ip != kept->ip || back[0].host != kept->host || back[0].city != kept->city
            || back[0].country != kept->country || back[0].lat != kept->lat || back[0].lon != kept->lon)
            std::abort();
    }
    return 0;
}
