// Listings and file times: LIST, NLST and MLSD over the data connection, MLST on the control
// connection, and MDTM and MFMT. Every fact comes from a descriptor opened beneath the home.

#include "net/FtpSrv.h"

#include "net/FtpHomeFiles.h"
#include "net/FtpPath.h"
#include "net/FtpSrvT.h"
#include "platform/base/FileDescriptor.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/FindFiles.h"
#include "platform/fs/Beneath.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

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

// Out of descriptors or memory may pass; a directory that is missing, leads out of the home,
// is no directory or not readable will not. Never an empty listing: a client mirroring the
// server would delete its copies of what it could not see.
[[noreturn]] void RefuseListing(int Error, const std::string& Path)
{
    const bool passing = Error == EMFILE || Error == ENFILE || Error == ENOMEM;
    throw EListingRefused(std::string(passing ? "450 '" : "550 '") + Printable(Path) + "': "
                          + std::strerror(Error == EXDEV ? ENOENT : Error) + ".");
}

// The name below the home of an entry of the directory below it.
std::string BelowIn(const std::string& Dir, const char* Name)
{
    return Dir == "." ? std::string(Name) : Dir + "/" + Name;
}

// What a listing shows, described when its lines are made: an entry that is no link as
// itself, through the directory held open; a link through the home's opener, as every other
// command sees it, so what leads out of the home is left out.
struct ListingEntries {
    FileDescriptor home;
    std::string below; // the directory listed below the home, or the one entry named
    FileDescriptor dir; // the directory listed, opened beneath the home; none for one entry
    std::string pattern; // the names listed in dir
    std::string prefix;  // what NLST puts before each name: the directory as the client named it
    std::string single;  // the one entry's name as shown
    bool atHome = false; // dir is the home itself, whatever name led there

    void OpenDirectory(const std::string& Resolved, const std::string& Path)
    {
        dir.reset(OpenBeneath(home.get(), Resolved, O_RDONLY | O_DIRECTORY));
        struct stat listed {};
        struct stat top {};
        if (!dir || ::fstat(dir.get(), &listed) != 0 || ::fstat(home.get(), &top) != 0)
            RefuseListing(errno, Path);
        atHome = listed.st_dev == top.st_dev && listed.st_ino == top.st_ino;
    }

    bool Describe(const char* Name, bool BirthTime, FoundFile& Entry) const
    {
        if (dir) {
            // The client's tree ends at its home: there ".." is the home itself.
            const bool aboveHome = atHome && std::strcmp(Name, "..") == 0;
            Entry = DescribeAt(dir.get(), aboveHome ? "." : Name, BirthTime, false);
        }
        if (!dir || Entry.isSymlink) {
            const ftphome::Entry meant = ftphome::LookBeneath(home.get(), dir ? BelowIn(below, Name) : below, BirthTime);
            if (meant.error != 0)
                return false;
            Entry = meant.facts;
        }
        Entry.name = Name;
        return true;
    }
};

// A name is what it names: a directory's contents, or a file's (or a dangling link's) own
// line, whatever characters it holds. Only a name that is not there and whose last component
// holds wildcards is a pattern in the directory before it (Dir), and never for MLSD.
ListingEntries PlaceOfListing(const std::string& Home, const std::string& Shown, const std::string& Path,
                              const std::string& Dir, bool Facts)
{
    ListingEntries place;
    ftphome::Place named = ftphome::PlaceOf(Home, Path);
    if (!named.home)
        RefuseListing(errno, Path);
    const std::string resolved = named.below + (Path.size() > 1 && Path.back() == '/' ? "/" : "");
    const ftphome::Entry entry = ftphome::LookBeneath(named.home.get(), resolved, false);
    place.home = std::move(named.home);
    place.below = named.below;
    const std::string leaf = Shown.substr(Shown.rfind('/') + 1);
    if (entry.directory()) {
        place.pattern.assign(1, '*');
        place.prefix = Shown.empty() || Shown.back() == '/' ? Shown : Shown + "/";
        place.OpenDirectory(resolved, Path);
        return place;
    }
    if (entry.error == 0) {
        if (Facts)
            throw EListingRefused("501 '" + Printable(Shown) + "' is not a directory.");
        place.prefix = Shown.substr(0, Shown.size() - leaf.size());
        place.single = leaf;
        return place;
    }
    if (entry.error != ENOENT || Facts || leaf.find_first_of("*?") == std::string::npos)
        RefuseListing(entry.error, Path);
    ftphome::Place parent = ftphome::PlaceOf(Home, Dir);
    if (!parent.home)
        RefuseListing(errno, Dir);
    place.home = std::move(parent.home);
    place.below = parent.below;
    place.pattern = leaf;
    place.prefix = Shown.substr(0, Shown.size() - leaf.size());
    place.OpenDirectory(place.below + "/", Dir);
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

// The name of the last component a client gave, "." for none (the current directory).
std::string ShownName(std::string Params)
{
    while (Params.size() > 1 && Params.back() == '/')
        Params.pop_back();
    const std::string leaf = Params.substr(Params.rfind('/') + 1);
    return leaf.empty() ? std::string(".") : leaf;
}

} // namespace

std::unique_ptr<platform::Stream> TFtpServer::BuildDirectory(TFtpCtrlSocket* Client, const TFtpString& Params,
                                                           TListType ListType)
{
    const ListingRequest request = ReadListingRequest(Params);
    const bool facts = ListType == ListTypeFacts;
    const std::string& shown = request.name;
    auto place = std::make_shared<ListingEntries>(PlaceOfListing(
        Client->HomePath(), shown, PathOf(Client, shown), PathOf(Client, shown.substr(0, shown.rfind('/') + 1)), facts));
    // Only names are held: a client that does not read holds no lines.
    std::string names;
    if (!place->dir) {
        names = ftplisting::PackNames({FoundFile{.name = place->single}});
    } else {
        // "." and ".." only where "ls -a" and MLSD show them: a script fetching every name that
        // Python's ftplib nlst() gives stops at "RETR .".
        const bool dots = request.dots || facts;
        const std::uint32_t attributes = facts ? visibleEntries : request.hidden ? everyEntry : plainEntries;
        std::vector<FoundFile> found = listingEntries_.Take();
        ListDirAt(place->dir.get(), place->below, place->pattern,
                  {.dots = true, .kindOnly = true, .followLinks = false}, found);
        // A link is of the kind of what it leads to in the home; one leading out is not there.
        for (FoundFile& entry : found) {
            if (!entry.isSymlink)
                continue;
            const ftphome::Entry meant =
                ftphome::LookBeneath(place->home.get(), BelowIn(place->below, entry.name.c_str()), false);
            entry.attributes = meant.error == 0 ? meant.facts.attributes : 0;
            entry.isSymlink = meant.error != 0;
        }
        std::erase_if(found, [&](const FoundFile& entry) {
            return entry.isSymlink || (!dots && (entry.name == "." || entry.name == ".."))
                || !Selected(entry, attributes);
        });
        names = ftplisting::PackNames(found);
        listingEntries_.GiveBack(std::move(found));
    }
    if (ListType == ListTypeName) {
        return std::make_unique<ftplisting::ListingStream>(
            std::move(names), [place](std::string& Out, const char* Name) {
                Out += place->prefix;
                Out += Name;
                Out += "\r\n";
            });
    }
    // Each line is made from the entry as it is when the line is sent: one gone or leading
    // out of the home since the search is left out.
    return std::make_unique<ftplisting::ListingStream>(
        std::move(names), [place, facts, year = CurrentYear()](std::string& Out, const char* Name) {
            FoundFile entry;
            if (!place->Describe(Name, facts, entry))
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
    // The one entry named, looked at alone: never its directory searched for it.
    const ftphome::Entry entry = ftphome::Look(Client->HomePath(), PathOf(Client, Params), true);
    if (entry.error != 0) {
        Answer = "550 '" + Printable(Params) + "': no such file or directory.";
        return;
    }
    FoundFile shown = entry.facts;
    shown.name = ShownName(Params);
    std::string facts;
    AppendFactsDirEntry(facts, shown);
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
        const std::string home = Client->HomePath();
        std::string path = PathOf(Client, Params.substr(at, 999));
        const ftphome::Entry entry = ftphome::Look(home, path);
        if (Params.empty()) {
            Answer = syntax;
        } else if (entry.error != 0 || entry.directory()) {
            Answer = "550 '" + Printable(path) + "': no such file or directory.";
        } else if (date == 0) {
            Answer = mfmt ? syntax : "213 " + TimeDateStr(DateTimeOfUnixSeconds(entry.facts.mtime));
        } else {
            bool allowed = true;
            TriggerValidateMfmt(Client, path, allowed);
            const std::optional<std::int64_t> seconds
                = utc ? std::optional<std::int64_t>(UnixSecondsOfUTC(date)) : UnixSecondsOfLocal(date);
            if (!allowed)
                Answer = "501 Permission Denied";
            else if (seconds && ftphome::SetModificationTime(home, path, *seconds) == 0)
                Answer = mfmt ? "213 Date/time changed OK" : "253 Date/time changed OK";
            else
                Answer = cannot;
        }
    } catch (const std::exception&) {
        Answer = cannot;
    }
}
