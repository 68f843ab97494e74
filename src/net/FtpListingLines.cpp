// The lines of a listing: a Unix "ls -l" line and an MLSD facts line for one entry.

#include "net/FtpSrv.h"

#include "platform/base/AsciiCase.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/FileTime.h"
#include "platform/fs/Path.h"

#include <algorithm>
#include <charconv>
#include <ctime>

using namespace platform;

namespace {

const char* const monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Appends value in decimal, at least width characters: zeros before it (as "%0*d"), or
// blanks (as "%*lld").
void AppendNumber(std::string& Out, long long Value, int Width, char Fill)
{
    char digits[24];
    char* const end = std::to_chars(digits, digits + sizeof digits, Value).ptr;
    const auto length = static_cast<int>(end - digits);
    if (Fill == '0' && Value < 0) {
        Out += '-';
        Out.append(static_cast<std::size_t>(std::max(Width - length, 0)), '0');
        Out.append(digits + 1, end);
        return;
    }
    Out.append(static_cast<std::size_t>(std::max(Width - length, 0)), Fill);
    Out.append(digits, end);
}

void AppendFactTime(std::string& Out, std::int64_t Seconds)
{
    const std::time_t when = static_cast<std::time_t>(Seconds);
    std::tm parts{};
    gmtime_r(&when, &parts);
    AppendNumber(Out, parts.tm_year + 1900LL, 4, '0');
    for (const int field : {parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec})
        AppendNumber(Out, field, 2, '0');
}

} // namespace

std::string FileTimeToFactTime(std::int64_t Seconds)
{
    std::string text;
    AppendFactTime(text, Seconds);
    return text;
}

void AppendUnixDirEntry(std::string& Out, const FoundFile& Entry, int CurrentYear)
{
    char permissions[] = "-rw-rw-rw-";
    if (Entry.attributes & attrDirectory)
        permissions[0] = 'd';
    if (Entry.attributes & attrReadOnly)
        permissions[2] = permissions[5] = permissions[8] = '-';
    const std::string extension = AsciiUpperCase(LowerExtensionOf(Entry.name));
    if (extension == ".EXE" || extension == ".COM" || extension == ".BAT")
        permissions[3] = permissions[6] = permissions[9] = 'x';
    const LocalTime time = LocalTimeOf(Entry.mtime);
    Out += permissions;
    Out += "   1 ftp      ftp  ";
    AppendNumber(Out, Entry.size, 11, ' ');
    Out += ' ';
    Out += time.month >= 1 && time.month <= 12 ? monthNames[time.month - 1] : "???";
    Out += ' ';
    AppendNumber(Out, time.day, 2, '0');
    Out += ' ';
    if (time.year == CurrentYear) {
        AppendNumber(Out, time.hour, 2, '0');
        Out += ':';
        AppendNumber(Out, time.minute, 2, '0');
    } else {
        AppendNumber(Out, time.year, 5, ' ');
    }
    Out += ' ';
    Out += Entry.name;
    Out += "\r\n";
}

void AppendFactsDirEntry(std::string& Out, const FoundFile& Entry)
{
    // The type comes first: clients that guess a listing's format (lftp) take a line opening
    // with "size=" or "perm=" for a Unix line of a socket or a FIFO and show nothing.
    if (!(Entry.attributes & attrDirectory)) {
        Out += "type=file;size=";
        AppendNumber(Out, Entry.size, 0, ' ');
        Out += (Entry.attributes & attrReadOnly) ? ";perm=rw;" : ";perm=fdrwa;";
    } else if (Entry.name == ".") {
        Out += "type=cdir;size=0;perm=fdelcmp;";
    } else if (Entry.name == "..") {
        Out += "type=pdir;size=0;perm=fdelcmp;";
    } else {
        Out += "type=dir;size=0;perm=fdelcmp;";
    }
    Out += "create=";
    AppendFactTime(Out, Entry.btime);
    Out += ";modify=";
    AppendFactTime(Out, Entry.mtime);
    Out += "; ";
    Out += Entry.name;
}
