#include "webtools/LocationCache.h"

#include "net/NetUrl.h"
#include "platform/base/Exception.h"
#include "platform/base/FileDescriptor.h"
#include "platform/fs/OpenRegularFile.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t LongestLine = 999;
// A text written longer would be cut into two lines on reading.
constexpr std::size_t LongestField = LongestLine - 1;
constexpr std::size_t ReadBlock = 65536;
// The end of the file looked at before an append: a few records' worth.
constexpr std::size_t TailBlock = 16384;
constexpr std::size_t FieldCount = 6;
constexpr std::string_view CoordinateMarker = "<pre>Lat, Lon:";
// Long enough for another copy of the program to finish its append.
constexpr std::chrono::milliseconds LockWait{100};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string CleanField(const std::string& text)
{
    std::string clean;
    for (const char c : text)
        if (c != '\r' && c != '\n' && c != '\0' && (c != '/' || !clean.empty()) && clean.size() < LongestField)
            clean += c;
    return clean;
}

std::string FormatNumber(double value)
{
    std::array<char, 64> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 15);
    return std::string(text.data(), result.ptr);
}

std::string_view TextAfter(std::string_view text, std::size_t at)
{
    return at < text.size() ? text.substr(at) : std::string_view();
}

// The reply's lines, split at LF with a CR before it dropped.
std::vector<std::string_view> ReplyLines(std::string_view reply)
{
    std::vector<std::string_view> lines;
    while (!reply.empty()) {
        const std::size_t end = std::min(reply.find('\n'), reply.size());
        std::string_view line = reply.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        reply = TextAfter(reply, end + 1);
    }
    return lines;
}

// City and country from "...>City<abc" + country + four more characters, every position
// checked: a line without "<" or too short gives empty texts.
void ReadPlaceLine(std::string_view line, LocationReply& place)
{
    const std::size_t gt = line.find('>');
    const std::string_view text = gt == std::string_view::npos ? line : line.substr(gt + 1);
    const std::size_t lt = text.find('<');
    place.city.clear();
    place.country.clear();
    if (lt == std::string_view::npos)
        return;
    place.city = text.substr(0, lt);
    const long countryLength = static_cast<long>(text.size()) - static_cast<long>(lt) - 8;
    if (countryLength > 0)
        place.country = text.substr(lt + 4, static_cast<std::size_t>(countryLength));
}

// The number the text begins with, after blanks and a "+"; with rest, what follows it.
std::optional<double> LocationNumber(std::string_view text, std::string_view* rest = nullptr)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (rest)
        *rest = text.substr(static_cast<std::size_t>(result.ptr - text.data()));
    if (result.ec == std::errc::result_out_of_range)
        return std::numeric_limits<double>::quiet_NaN();
    if (result.ec != std::errc())
        return std::nullopt;
    return value;
}

// The text as one decimal number with blanks around it; none when anything else is there
// ("0x10" is no 0, "8, 2" no 8).
std::optional<double> WholeNumber(std::string_view text)
{
    std::string_view rest;
    const std::optional<double> value = LocationNumber(text, &rest);
    return std::all_of(rest.begin(), rest.end(), IsBlank) ? value : std::nullopt;
}

// Whether a line "/" closes with begins at the byte: one right after a line end, itself ended
// before the line length cuts it.
bool ClosesAt(std::string_view bytes, std::size_t at)
{
    const auto isEnd = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    if (bytes[at] != '/' || !isEnd(bytes[at - 1]))
        return false;
    const std::string_view rest = bytes.substr(at, LongestLine);
    return std::find_if(rest.begin(), rest.end(), isEnd) != rest.end();
}

std::string ReadAt(int file, std::int64_t from, std::int64_t to, const std::string& fileName)
{
    std::string bytes(static_cast<std::size_t>(to - from), '\0');
    const ssize_t count = platform::ReadFullyAt(file, bytes.data(), bytes.size(), static_cast<off_t>(from));
    if (count != static_cast<ssize_t>(bytes.size()))
        throw platform::Exception("Cannot read file \"" + fileName
                                  + "\": " + (count < 0 ? std::strerror(errno) : "it was cut while being read"));
    return bytes;
}

// What the file's end leaves open, read from its last line "/" closes with (nothing is open
// after one), or from its start when its tail holds none.
std::string EndClosing(int file, std::int64_t size, const std::string& fileName)
{
    const std::int64_t tailFrom = std::max<std::int64_t>(0, size - std::int64_t(TailBlock));
    std::string bytes = ReadAt(file, tailFrom, size, fileName);
    std::optional<std::size_t> close;
    for (std::size_t at = bytes.size(); !close && at-- > 1;)
        if (ClosesAt(bytes, at))
            close = at;
    if (!close && tailFrom > 0)
        bytes = ReadAt(file, 0, size, fileName);
    LocationCacheParser parser;
    parser.Feed(std::string_view(bytes).substr(close.value_or(0)));
    return parser.Closing();
}

// Another program's lock is waited for a moment only: the window's thread must not hang on it.
// A file system without locks is written unlocked, as before.
bool LockBriefly(int file)
{
    const auto deadline = std::chrono::steady_clock::now() + LockWait;
    while (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

double ParseLocationNumber(std::string_view text)
{
    return LocationNumber(text).value_or(0);
}

bool ValidCoordinates(double lat, double lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 && std::fabs(lon) <= 180;
}

void LocationCacheParser::Feed(std::string_view bytes)
{
    for (const char c : bytes) {
        if (c == '\r' || c == '\0') {
            EndLine(true);
            afterLineEnd_ = true;
        } else if (c == '\n') {
            // The LF of a CR LF belongs to the line end before it; a bare one ends a line.
            if (!afterLineEnd_)
                EndLine(true);
            afterLineEnd_ = false;
        } else {
            afterLineEnd_ = false;
            line_ += c;
            if (line_.size() == LongestLine)
                EndLine(false);
        }
    }
}

void LocationCacheParser::EndLine(bool ended)
{
    std::string line;
    line.swap(line_);
    if (ended && line.starts_with('/'))
        CloseRecord();
    else
        Field(std::move(line));
}

void LocationCacheParser::Field(std::string line)
{
    if (skipping_)
        return;
    if (fields_.size() == FieldCount) {
        // A seventh line where the record should have ended: the record is damaged.
        fields_.clear();
        skipping_ = true;
        return;
    }
    fields_.push_back(std::move(line));
}

std::optional<LocationRecord> LocationCacheParser::OpenRecord() const
{
    if (skipping_ || fields_.size() != FieldCount)
        return std::nullopt;
    std::string numbers[2] = {fields_[4], fields_[5]};
    for (std::string& number : numbers)
        std::replace(number.begin(), number.end(), ',', '.');
    LocationRecord record{fields_[0], fields_[1], fields_[2], fields_[3], ParseLocationNumber(numbers[0]),
                          ParseLocationNumber(numbers[1])};
    if (record.ip.empty() || record.host.empty() || record.city.empty() || record.country.empty()
        || !ValidCoordinates(record.lat, record.lon))
        return std::nullopt;
    return record;
}

void LocationCacheParser::CloseRecord()
{
    std::optional<LocationRecord> record = OpenRecord();
    skipping_ = false;
    fields_.clear();
    if (record)
        records_.push_back(std::move(*record));
}

std::string LocationCacheParser::Closing() const
{
    if (line_.empty())
        return skipping_ || !fields_.empty() ? "/\r\n" : "";
    if (line_.starts_with('/'))
        return "\r\n";
    // Once ended, the cut line spoils the record that reads now: written again as read, length cuts and all.
    if (OpenRecord()) {
        std::string again = "\r\n/\r\n";
        for (const std::string& field : fields_)
            again += field + (field.size() < LongestLine ? "\r\n" : "");
        return again + "/\r\n";
    }
    // A record whose last line was cut is no record: a line more keeps it unread.
    const bool wouldComplete = !skipping_ && fields_.size() + 1 == FieldCount;
    return wouldComplete ? "\r\n\r\n/\r\n" : "\r\n/\r\n";
}

std::vector<LocationRecord> LocationCacheParser::Finish()
{
    // A last record whose closing line is missing still holds all its lines.
    if (!skipping_ && fields_.size() == FieldCount)
        CloseRecord();
    fields_.clear();
    line_.clear();
    return std::move(records_);
}

std::vector<LocationRecord> ReadLocationCache(const std::string& fileName)
{
    const platform::FileDescriptor file = platform::OpenRegularFile(fileName);
    LocationCacheParser parser;
    std::vector<char> block(ReadBlock);
    for (;;) {
        const ssize_t count = ::read(file.get(), block.data(), block.size());
        if (count < 0 && errno == EINTR)
            continue;
        // A read error ends the file where it stands, as its end would.
        if (count <= 0)
            break;
        parser.Feed(std::string_view(block.data(), static_cast<std::size_t>(count)));
    }
    return parser.Finish();
}

std::optional<LocationRecord> StorableLocation(const LocationRecord& record)
{
    LocationRecord kept{CleanField(record.ip),
                        CleanField(record.host),
                        CleanField(record.city),
                        CleanField(record.country),
                        ParseLocationNumber(FormatNumber(record.lat)),
                        ParseLocationNumber(FormatNumber(record.lon))};
    if (kept.ip.empty() || kept.host.empty() || kept.city.empty() || kept.country.empty()
        || !ValidCoordinates(kept.lat, kept.lon))
        return std::nullopt;
    return kept;
}

std::string FormatLocationRecord(const LocationRecord& record)
{
    std::string text;
    for (const std::string* field : {&record.ip, &record.host, &record.city, &record.country})
        text += CleanField(*field) + "\r\n";
    text += FormatNumber(record.lat) + "\r\n" + FormatNumber(record.lon) + "\r\n/\r\n";
    return text;
}

bool AppendLocationRecord(const std::string& fileName, const LocationRecord& record)
{
    const std::optional<LocationRecord> kept = StorableLocation(record);
    if (!kept)
        return false;
    const platform::FileDescriptor file = platform::OpenRegularFile(fileName, platform::FileAccess::Append);
    // Another program appending between the look at the end and the write would be closed off.
    if (!LockBriefly(file.get()))
        throw LocationCacheLocked("The location DB file \"" + fileName
                                  + "\" is locked by another program: places found while it stays locked are not "
                                    "added to it");
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throw platform::Exception("Cannot read file \"" + fileName + "\": " + std::strerror(errno));
    const std::string text = EndClosing(file.get(), status.st_size, fileName) + FormatLocationRecord(*kept);
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t count = ::write(file.get(), text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const int error = count < 0 ? errno : ENOSPC;
            // Part of a record would spoil the next one appended.
            while (::ftruncate(file.get(), status.st_size) != 0 && errno == EINTR) {
            }
            throw platform::Exception("Cannot write file \"" + fileName + "\": " + std::strerror(error));
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

std::string LocationRequestBody(const std::string& host)
{
    // Letters and digits come through as they are; "." and "-" are kept readable too, as
    // "%" never stands before "2E" or "2D" otherwise ("%" itself is "%25").
    std::string body = "name=" + UrlEncode(host);
    for (const auto& [escaped, plain] : {std::pair{"%2E", '.'}, std::pair{"%2D", '-'}})
        for (std::size_t at = body.find(escaped); at != std::string::npos; at = body.find(escaped, at + 1))
            body.replace(at, 3, 1, plain);
    return body;
}

LocationReply ScanLocationReply(std::string_view reply)
{
    LocationReply place;
    const std::vector<std::string_view> lines = ReplyLines(reply);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t marker = lines[i].find(CoordinateMarker);
        if (marker == std::string_view::npos)
            continue;
        place.found = true;
        const std::string_view numbers = TextAfter(lines[i], marker + CoordinateMarker.size());
        const std::size_t comma = numbers.find(',');
        const std::optional<double> lat = WholeNumber(numbers.substr(0, comma));
        const std::optional<double> lon
            = comma == std::string_view::npos ? std::nullopt : WholeNumber(numbers.substr(comma + 1));
        place.lat = lat.value_or(0);
        place.lon = lon.value_or(0);
        ReadPlaceLine(i + 1 < lines.size() ? lines[i + 1] : std::string_view(), place);
        // A line without both numbers says nothing of where the host is, not that it lies at 0, 0
        // or where the digits before a hexadecimal mark or a decimal comma would put it.
        if (!lat || !lon || !ValidCoordinates(place.lat, place.lon)) {
            place.lat = place.lon = 0;
            place.city.clear();
            place.country.clear();
        }
    }
    return place;
}
