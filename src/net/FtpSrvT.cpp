/*
 * Converts between TDateTime (days since 1899-12-30, the time of day as the fraction) and the
 * forms the FTP engine exchanges: the 14-digit FTP time text, Unix seconds read as UTC or as local
 * time, and local or UTC values shifted by the offset in force now. It also splits an MLST or MLSD
 * facts line into name, type, permissions, size and modify time. The anonymous helpers read fixed
 * digit columns and fill a std::tm for the C time functions.
 */
#include "net/FtpSrvT.h"

#include "platform/base/AsciiCase.h"

#include <cmath>
#include <ctime>

using namespace platform;

namespace {

// Days from 1899-12-30, where TDateTime counts from, to 1970-01-01.
constexpr std::int64_t unixEpochDay = 25569;

// Reads exactly count decimal digits starting at from. A short text or a non-digit returns false
// with the partial value left behind. For example, "12345" from 1 with count 2 gives 23.
bool Digits(const std::string& text, std::size_t from, std::size_t count, int& value)
{
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// The broken-down parts of a TDateTime, for the C time functions.
std::tm PartsOf(TDateTime Value)
{
    const DateParts date = DecodeDate(Value);
    const TimeParts time = DecodeTime(Value);
    std::tm parts{};
    parts.tm_year = date.Year - 1900;
    parts.tm_mon = date.Month - 1;
    parts.tm_mday = date.Day;
    parts.tm_hour = time.Hour;
    parts.tm_min = time.Min;
    parts.tm_sec = time.Sec;
    // -1 lets mktime decide whether daylight saving applied. timegm ignores the field.
    // Milliseconds are dropped.
    parts.tm_isdst = -1;
    return parts;
}

} // namespace

int GetLocalBiasUTC()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    // tm_gmtoff is seconds east of UTC, so a zone two hours east gives 7200 and a bias of -120.
    return static_cast<int>(-parts.tm_gmtoff / 60);
}

TDateTime DateTimeToUTC(TDateTime Local)
{
    // The bias in minutes over 1440 is a fraction of a day, so -120 becomes about -0.0833. It is
    // the current bias, not the one in force at Local's own time.
    return Local + GetLocalBiasUTC() / 1440.0;
}

TDateTime UTCToLocalDT(TDateTime Utc)
{
    return Utc - GetLocalBiasUTC() / 1440.0;
}

std::string PadDigits(std::int64_t Value, int Digits)
{
    std::string text = std::to_string(Value);
    if (static_cast<int>(text.size()) < Digits)
        text.insert(0, static_cast<std::size_t>(Digits) - text.size(), '0');
    return text;
}

std::string TimeDateStr(TDateTime Value)
{
    const DateParts date = DecodeDate(Value);
    const TimeParts time = DecodeTime(Value);
    return PadDigits(date.Year, 4) + PadDigits(date.Month, 2) + PadDigits(date.Day, 2) + PadDigits(time.Hour, 2)
        + PadDigits(time.Min, 2) + PadDigits(time.Sec, 2) + "." + PadDigits(time.MSec, 3);
}

TDateTime DateTimeOfUnixSeconds(std::int64_t Seconds)
{
    // Floor division, so times before the epoch land on the earlier day. For -1, days is -1 and
    // secondOfDay is 86399, which is 23:59:59.
    const std::int64_t days = Seconds >= 0 ? Seconds / 86400 : -((-Seconds + 86399) / 86400);
    const std::int64_t secondOfDay = Seconds - days * 86400;
    return ComposeDateTime(static_cast<TDateTime>(days + unixEpochDay),
                           EncodeTime(static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                                      static_cast<int>(secondOfDay % 60), 0));
}

std::int64_t UnixSecondsOfUTC(TDateTime Utc)
{
    std::tm parts = PartsOf(Utc);
    return static_cast<std::int64_t>(timegm(&parts));
}

TDateTime MDTM2Date(const std::string& Text)
{
    // At least 14 characters are needed, the full YYYYMMDDHHMMSS.
    if (Text.size() <= 13)
        return 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    if (!Digits(Text, 0, 4, year) || !Digits(Text, 4, 2, month) || !Digits(Text, 6, 2, day))
        return 0;
    // Ranges are checked here so that only impossible combinations, such as day 31 of a 30-day
    // month, reach EncodeDate's exception and the -1 result.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return 0;
    TDateTime date = 0;
    try {
        date = EncodeDate(year, month, day);
    } catch (const EConvertError&) {
        return -1;
    }
    // The date was already valid, so bad time digits count as a time that does not exist.
    if (!Digits(Text, 8, 2, hour) || !Digits(Text, 10, 2, minute) || !Digits(Text, 12, 2, second))
        return -1;
    // The milliseconds sit at columns 15 to 17, after a separator at 14 that is not checked.
    // Non-digits there give 0 milliseconds instead of a failure.
    if (Text.size() > 17 && !Digits(Text, 15, 3, msec))
        msec = 0;
    try {
        return ComposeDateTime(date, EncodeTime(hour, minute, second, msec));
    } catch (const EConvertError&) {
        return -1;
    }
}

int ParseTimeZoneMinutes(const std::string& Text)
{
    std::size_t at = 0;
    while (at < Text.size() && Text[at] == ' ')
        ++at;
    // The text is negative only when a '-' has something after it. Every sign character is then
    // skipped, so "+60" gives 60 and "-120" gives -120.
    const bool negative = at + 1 < Text.size() && Text[at] == '-';
    while (at < Text.size() && (Text[at] == '+' || Text[at] == '-'))
        ++at;
    int minutes = 0;
    // Reading stops once the value reaches 100000, so the result stays at most 999999 and cannot
    // overflow int.
    for (; at < Text.size() && Text[at] >= '0' && Text[at] <= '9' && minutes < 100000; ++at)
        minutes = minutes * 10 + (Text[at] - '0');
    return negative ? -minutes : minutes;
}

std::optional<std::int64_t> UnixSecondsOfLocal(TDateTime Local)
{
    // The library decides whether daylight saving was in force at that time.
    std::tm parts = PartsOf(Local);
    const std::time_t seconds = std::mktime(&parts);
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

std::string MlsFactValue(const std::string& Response, const std::string& Fact)
{
    // The first place the fact name appears anywhere in Response is taken.
    const std::size_t at = Response.find(Fact);
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + Fact.size();
    const std::size_t end = Response.find(';', start);
    // A fact with no ';' after it yields an empty value.
    return end == std::string::npos ? std::string() : Response.substr(start, end - start);
}

std::int64_t MlsFactNumber(const std::string& Response, const std::string& Fact)
{
    const std::string value = MlsFactValue(Response, Fact);
    std::size_t at = 0;
    while (at < value.size() && value[at] == ' ')
        ++at;
    std::int64_t number = 0;
    // Leading blanks are skipped, and the first non-digit ends the number. Reading stops at 2^58
    // to avoid overflow. For example, "size=123;" gives 123, and a missing fact gives 0.
    for (; at < value.size() && value[at] >= '0' && value[at] <= '9' && number < (std::int64_t{1} << 58); ++at)
        number = number * 10 + (value[at] - '0');
    return number;
}

bool DecodeMlsResp(const std::string& Response, std::string& FileName, std::string& FileType,
                   std::string& FilePerm, std::int64_t& FileSize, TDateTime& FileTime)
{
    FileName.clear();
    FileType.clear();
    FilePerm.clear();
    FileSize = 0;
    FileTime = 0;
    // A line that begins with a blank has no facts before its name.
    if (Response.empty() || Response.front() == ' ')
        return false;
    const std::size_t blank = Response.find(' ');
    // The name comes from the original line, after its first blank, so its case is kept. A line
    // with no blank is all name.
    FileName = blank == std::string::npos ? Response : Response.substr(blank + 1);
    // The facts are searched in a lower-cased copy so that "Size=" matches too. Type and
    // permission values therefore come back lower-cased.
    const std::string facts = AsciiLowerCase(Response);
    FileType = MlsFactValue(facts, "type=");
    FileSize = MlsFactNumber(facts, "size=");
    // A missing modify fact passes an empty text, which MDTM2Date reads as 0.
    FileTime = MDTM2Date(MlsFactValue(facts, "modify="));
    FilePerm = MlsFactValue(facts, "perm=");
    return true;
}
