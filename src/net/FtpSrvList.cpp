// Listings and file times: LIST, NLST and MLSD over the data connection, MLST on the control
// connection, and MDTM and MFMT.

#include "net/FtpSrv.h"

#include "net/FtpHomeFiles.h"
#include "net/FtpPath.h"
#include "net/FtpSrvT.h"
#include "platform/base/FileDescriptor.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/FindFiles.h"
#include "platform/fs/Path.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

using ftppath::Printable;
using namespace platform;

namespace {

constexpr std::uint32_t everyEntry = attrReadOnly | attrHidden | attrSystem | attrVolume | attrDirectory | attrArchive;
constexpr std::uint32_t plainEntries = attrDirectory | attrArchive;
// What a client mirroring the server must see, dot files included; devices, FIFOs and
// sockets are nothing it could fetch.
constexpr std::uint32_t visibleEntries = plainEntries | attrHidden;

int CurrentYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts.tm_year + 1900;
}

// Plain files always pass; hidden, system and directory entries need their bit.
bool Selected(const FoundFile& entry, std::uint32_t mask)
{
    const std::uint32_t special = entry.attributes & (attrHidden | attrSystem | attrDirectory);
    return (special & ~mask) == 0;
}

// A listing that cannot be made: its answer, given before any data connection is opened.
class EListingRefused : public FtpServerException {
public:
    using FtpServerException::FtpServerException;
};

// Out of descriptors or memory may pass; a directory that is missing, no directory or not
// readable will not. Never an empty listing: a client mirroring the server would delete its
// copies of what it could not see.
[[noreturn]] void RefuseListing(int Error, const std::string& Path)
{
    const bool passing = Error == EMFILE || Error == ENFILE || Error == ENOMEM;
    throw EListingRefused(std::string(passing ? "450 '" : "550 '") + Printable(Path) + "': " + std::strerror(Error)
                          + ".");
}

// The entry at Path opened beneath the home as it is when the listing is made: no link moved
// meanwhile leads the listing out of the home, and what leads out is not there.
FileDescriptor OpenInHome(const std::string& Home, const std::string& Path, int Flags)
{
    FileDescriptor entry = ftphome::Open(Home, Path, Flags);
    if (!entry)
        RefuseListing(errno, Path);
    return entry;
}

// Where a listing reads, and what it lists there.
struct ListingPlace {
    std::string dir; // ending in "/"
    FileDescriptor dirFd;
    std::string pattern; // empty for the one entry named, which is no directory
    std::string prefix;  // what NLST puts before each name: the directory as the client named it
};

// A name without wildcards is what it names: a directory's contents, or a file's own line; a
// name with them is a pattern in the directory before it. Path is the name's full path, Dir
// that of the directory before its last component.
ListingPlace PlaceOfListing(const std::string& Home, const std::string& Shown, const std::string& Path,
                            const std::string& Dir, bool Facts)
{
    ListingPlace place;
    place.dir = Dir;
    place.pattern = Shown.substr(Shown.rfind('/') + 1);
    place.prefix = Shown.substr(0, Shown.size() - place.pattern.size());
    if (place.pattern.find_first_of("*?") == std::string::npos) {
        const FileDescriptor entry = OpenInHome(Home, Path, O_PATH);
        struct stat status {};
        if (::fstat(entry.get(), &status) != 0)
            RefuseListing(errno, Path);
        if (S_ISDIR(status.st_mode)) {
            place.dir = Path;
            place.pattern = "*.*";
            place.prefix = Shown.empty() || Shown.back() == '/' ? Shown : Shown + "/";
            place.dirFd.reset(::openat(entry.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!place.dirFd)
                RefuseListing(errno, Path);
        } else if (Facts) {
            throw EListingRefused("501 '" + Printable(Shown) + "' is not a directory.");
        } else {
            place.pattern.clear();
        }
    }
    if (place.dir.back() != '/')
        place.dir += '/';
    if (!place.dirFd)
        place.dirFd = OpenInHome(Home, place.dir, place.pattern.empty() ? O_PATH | O_DIRECTORY : O_RDONLY | O_DIRECTORY);
    return place;
}

// What a listing's parameter asks for, its leading ls options dropped.
struct ListingRequest {
    bool hidden = false; // -a or -A: hidden and system entries as well
    bool dots = false;   // -a: "." and ".." as well
    std::string name;
};

// Options are words of letters after a "-" (clients send "-a", "-la", "-aL", "-R"), each
// followed by one blank or the end; only "a" and "A" change what is listed.
ListingRequest ReadListingRequest(const std::string& Params)
{
    ListingRequest request;
    std::size_t at = 0;
    while (at + 1 < Params.size() && Params[at] == '-') {
        std::size_t end = at + 1;
        while (end < Params.size() && ((Params[end] | 0x20) >= 'a' && (Params[end] | 0x20) <= 'z'))
            ++end;
        if (end == at + 1 || (end < Params.size() && Params[end] != ' '))
            break;
        for (std::size_t i = at + 1; i < end; ++i) {
            request.hidden = request.hidden || Params[i] == 'a' || Params[i] == 'A';
            request.dots = request.dots || Params[i] == 'a';
        }
        at = std::min(end + 1, Params.size());
    }
    request.name = Params.substr(at);
    return request;
}

// The entries a mask such as "/home/sub/*.*" finds, sorted by name, into found;
// a directory that cannot be searched finds nothing. A link leading out of the home whose
// real path is given is not there for the client: the size and time of what it points to
// are another place's.
void Search(const std::string& mask, std::uint32_t attributes, const std::string& realHome, ListOptions options,
            std::vector<FoundFile>& found)
{
    const std::string dir = DirectoryOf(mask);
    try {
        // Filtered in place: a listing of 100,000 names is not moved once more.
        ListDir(dir.empty() ? "/" : dir, FileNameOf(mask), options, found);
        std::erase_if(found, [&](const FoundFile& entry) {
            return !Selected(entry, attributes)
                || (entry.isSymlink && ftppath::ResolvesOutside(realHome, JoinPath(dir, entry.name)));
        });
    } catch (const platform::Exception&) {
        found.clear();
    }
}

} // namespace

std::unique_ptr<platform::Stream> TFtpServer::BuildDirectory(TFtpCtrlSocket* Client, const TFtpString& Params,
                                                           TListType ListType)
{
    const ListingRequest request = ReadListingRequest(Params);
    const bool facts = ListType == ListTypeFacts;
    const std::string& shown = request.name;
    const std::string dirText = shown.substr(0, shown.rfind('/') + 1);
    ListingPlace place = PlaceOfListing(Client->HomePath(), shown, BuildFilePath(Client, Client->Directory(), shown),
                                        BuildFilePath(Client, Client->Directory(), dirText), facts);
    const std::string realHome = ftppath::RealPath(Client->HomePath());
    // Only names are held: a client that does not read holds no lines.
    std::string names;
    if (place.pattern.empty()) {
        names = ftplisting::PackNames({FoundFile{.name = shown.substr(dirText.size())}});
    } else {
        // "." and ".." only where "ls -a" and MLSD show them: a script fetching every name that
        // Python's ftplib nlst() gives stops at "RETR .".
        const bool dots = request.dots || facts;
        const std::uint32_t attributes = facts ? visibleEntries : request.hidden ? everyEntry : plainEntries;
        std::vector<FoundFile> found = listingEntries_.Take();
        ListDirAt(place.dirFd.get(), place.dir, place.pattern, {.dots = true, .kindOnly = true}, found);
        std::erase_if(found, [&](const FoundFile& entry) {
            return (!dots && (entry.name == "." || entry.name == "..")) || !Selected(entry, attributes)
                || (entry.isSymlink && ftppath::ResolvesOutside(realHome, place.dir + entry.name));
        });
        names = ftplisting::PackNames(found);
        listingEntries_.GiveBack(std::move(found));
    }
    if (ListType == ListTypeName) {
        return std::make_unique<ftplisting::ListingStream>(
            std::move(names), [prefix = place.prefix](std::string& Out, const char* Name) {
                Out += prefix;
                Out += Name;
                Out += "\r\n";
            });
    }
    // Each line is made from the entry as it is when the line is sent, and a link that has
    // come to lead out of the home since the search is left out.
    auto dirFd = std::make_shared<FileDescriptor>(std::move(place.dirFd));
    return std::make_unique<ftplisting::ListingStream>(
        std::move(names),
        [dirFd, dir = place.dir, realHome, facts, year = CurrentYear()](std::string& Out, const char* Name) {
            const FoundFile entry = DescribeAt(dirFd->get(), Name, facts);
            if (entry.isSymlink && ftppath::ResolvesOutside(realHome, dir + Name))
                return;
            if (!facts) {
                AppendUnixDirEntry(Out, entry, year);
                return;
            }
            AppendFactsDirEntry(Out, entry);
            Out += "\r\n";
        });
}

void TFtpServer::CommandDirectory2(TFtpCtrlSocket* Client, TFtpString& Params, TListType ListType,
                                   TFtpString& Answer)
{
    const bool detailed = ListType != ListTypeName;
    if (PassiveConnectionLost(Client, Answer))
        return;
    try {
        Params = ftppath::WithSlashes(Params);
        TriggerBuildDirectory(Client, Params, detailed);
        if (!Client->DataStream) {
            SetEngineStream(Client, BuildDirectory(Client, Params, ListType));
            TriggerAlterDirectory(Client, Params, detailed);
        }
        Client->FilePath.clear();
    } catch (const EListingRefused& E) {
        RefuseTransfer(Client);
        Answer = E.what();
        return;
    } catch (const EFtpOutsideHome&) {
        RefuseTransfer(Client);
        Answer = "451 Failed: Access prohibited !.";
        return;
    } catch (const std::exception& E) {
        RefuseTransfer(Client);
        Answer = "451 Failed: " + Printable(E.what()) + ".";
        return;
    }
    try {
        StartSendData(Client);
        Answer = "150 Opening data connection for directory list.";
    } catch (const std::exception& E) {
        StopDataWait(Client);
        EndTransfer(Client);
        Answer = DataConnectionFailed(E.what());
    }
}

void TFtpServer::CommandLIST(TFtpCtrlSocket* Client, TFtpString& Keyword, TFtpString& Params, TFtpString& Answer)
{
    if (!LoggedIn(Client, Answer))
        return;
    BeginTransfer(Client, ftpcLIST);
    CommandDirectory(Client, Keyword, Params, Answer);
}

void TFtpServer::CommandNLST(TFtpCtrlSocket* Client, TFtpString& Keyword, TFtpString& Params, TFtpString& Answer)
{
    if (!LoggedIn(Client, Answer))
        return;
    BeginTransfer(Client, ftpcNLST);
    CommandDirectory(Client, Keyword, Params, Answer);
}

void TFtpServer::CommandDirectory(TFtpCtrlSocket* Client, TFtpString&, TFtpString& Params, TFtpString& Answer)
{
    CommandDirectory2(Client, Params, Client->CurrentCommand == ftpcNLST ? ListTypeName : ListTypeUnix, Answer);
}

void TFtpServer::CommandMLSD(TFtpCtrlSocket* Client, TFtpString&, TFtpString& Params, TFtpString& Answer)
{
    if (!LoggedIn(Client, Answer))
        return;
    BeginTransfer(Client, ftpcMLSD);
    CommandDirectory2(Client, Params, ListTypeFacts, Answer);
}

void TFtpServer::CommandMLST(TFtpCtrlSocket* Client, TFtpString&, TFtpString& Params, TFtpString& Answer)
{
    if (!LoggedIn(Client, Answer))
        return;
    Client->CurrentCommand = ftpcMLST;
    if (Params.empty())
        Params = "*.*";
    const std::string notFound = "550 '" + Printable(Params) + "': no such file or directory.";
    std::string path;
    if (!PathInHome(Client, Params, path)) {
        Answer = notFound;
        return;
    }
    std::vector<FoundFile> found;
    Search(path, visibleEntries, ftppath::RealPath(Client->HomePath()), {.dots = true, .birthTime = true}, found);
    if (found.empty()) {
        Answer = notFound;
        return;
    }
    std::string facts;
    AppendFactsDirEntry(facts, found.front());
    Answer = "250-Listing " + Printable(Params) + "\r\n " + Printable(facts) + "\r\n250 END";
}

void TFtpServer::CommandMDTM(TFtpCtrlSocket* Client, TFtpString& Keyword, TFtpString& Params, TFtpString& Answer)
{
    if (!LoggedIn(Client, Answer))
        return;
    const bool mfmt = Keyword == "MFMT";
    Client->CurrentCommand = mfmt ? ftpcMFMT : ftpcMDTM;
    const std::string syntax = "501 Syntax error in MDTM/MFMT parameter.";
    const std::string cannot = "550 MDTM/MFMT cannot change date/time on this server";
    try {
        TDateTime date = 0;
        bool utc = false;
        std::size_t at = 0;
        while (at < Params.size() && Params[at] >= '0' && Params[at] <= '9')
            ++at;
        if (at == 14) {
            date = MDTM2Date(Params.substr(0, 14));
            if (date < 10) {
                Answer = syntax;
                return;
            }
            while (at < Params.size() && (Params[at] == '+' || Params[at] == '-' || (Params[at] >= '0' && Params[at] <= '9')))
                ++at;
            utc = mfmt || at > 14;
            if (!mfmt && at > 14) {
                const int minutes = ParseTimeZoneMinutes(Params.substr(14, 4));
                if (minutes != 0)
                    date += minutes / 1440.0;
            }
        } else {
            at = 0;
        }
        // One blank separates the time from the name, which may itself begin with blanks.
        if (at > 0 && at < Params.size() && (Params[at] == ' ' || Params[at] == '\t'))
            ++at;
        const std::string name = Params.substr(at, 999);
        std::string path;
        const ftppath::Place place = PathPlace(Client, name, path);
        if (place == ftppath::Place::Outside) {
            Answer = "501 Permission Denied";
            return;
        }
        if (Params.empty()) {
            Answer = syntax;
        } else if (place == ftppath::Place::LeadsOut || !ftppath::FileExists(path)) {
            Answer = "550 '" + Printable(path) + "': no such file or directory.";
        } else if (date == 0) {
            const std::string time = mfmt ? std::string() : FileUtcStr(path);
            Answer = mfmt ? syntax : time.empty() ? "550 UTC File time retrieval failed" : "213 " + time;
        } else {
            bool allowed = true;
            TriggerValidateMfmt(Client, path, allowed);
            if (!allowed)
                Answer = "501 Permission Denied";
            else if (utc ? UpdateUFileAge(path, date) : UpdateFileAge(path, date))
                Answer = mfmt ? "213 Date/time changed OK" : "253 Date/time changed OK";
            else
                Answer = cannot;
        }
    } catch (const std::exception&) {
        Answer = cannot;
    }
}
