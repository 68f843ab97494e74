#include "net/FtpHomeFiles.h"

#include "platform/fs/Attributes.h"
#include "platform/fs/Beneath.h"
#include "platform/fs/Path.h"
#include "platform/fs/RenameNoReplace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ftphome {

namespace {

// The path below the home (an absolute home ending in "/"), "." for the home itself; empty
// for a path that is not inside the home by its name.
std::string NameBelow(const std::string& home, const std::string& path)
{
    if (home.empty() || home.back() != '/')
        return {};
    const std::string top = home.size() > 1 ? home.substr(0, home.size() - 1) : home;
    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    if (!platform::IsAncestorOrSame(top, name))
        return {};
    return name.size() <= top.size() ? std::string(".") : name.substr(home.size());
}

// Out of the home is not there for the client.
int Hidden(int error)
{
    return error == EXDEV ? ENOENT : error;
}

// The name below the home as it is resolved: a trailing "/" asks for a directory.
std::string Resolved(const Place& place, const std::string& path)
{
    return place.below + (path.size() > 1 && path.back() == '/' ? "/" : "");
}

// What the name means, opened with O_PATH: what a link leads to beneath the home, or the link
// itself when it leads nowhere; invalid with errno set (ENOENT: missing, or leading out).
platform::FileDescriptor Meaning(int home, const std::string& below, bool& link)
{
    platform::FileDescriptor own(platform::OpenBeneath(home, below, O_PATH | O_NOFOLLOW));
    struct stat status {};
    link = own && ::fstat(own.get(), &status) == 0 && S_ISLNK(status.st_mode);
    if (!own || !link) {
        errno = Hidden(errno);
        return own;
    }
    platform::FileDescriptor target(platform::OpenBeneath(home, below, O_PATH));
    if (target)
        return target;
    if (errno == EXDEV) {
        errno = ENOENT;
        return {};
    }
    return own;
}

// The entry's parent beneath the home; its directory invalid with errno set on failure.
platform::ParentBeneath ParentOf(const std::string& home, const std::string& path)
{
    const Place place = PlaceOf(home, path);
    if (!place.home)
        return {};
    return platform::OpenParentBeneath(place.home.get(), place.below);
}

} // namespace

Place PlaceOf(const std::string& home, const std::string& path)
{
    Place place;
    place.below = NameBelow(home, path);
    if (place.below.empty())
        errno = EXDEV;
    else
        place.home = platform::OpenDirectoryHandle(home);
    return place;
}

platform::FileDescriptor Open(const std::string& home, const std::string& path, int flags)
{
    const Place place = PlaceOf(home, path);
    platform::FileDescriptor entry;
    if (place.home)
        entry.reset(platform::OpenBeneath(place.home.get(), Resolved(place, path), flags));
    if (!entry)
        errno = Hidden(errno);
    return entry;
}

bool LeadsOut(const std::string& home, const std::string& path)
{
    const Place place = PlaceOf(home, path);
    if (!place.home)
        return errno == EXDEV;
    const platform::FileDescriptor entry(platform::OpenBeneath(place.home.get(), Resolved(place, path), O_PATH));
    return !entry && errno == EXDEV;
}

bool Entry::directory() const
{
    return error == 0 && (facts.attributes & platform::attrDirectory) != 0;
}

Entry LookBeneath(int home, const std::string& below, bool birthTime)
{
    Entry entry;
    const platform::FileDescriptor meaning = Meaning(home, below, entry.link);
    if (!meaning) {
        entry.error = errno;
        return entry;
    }
    entry.facts = platform::DescribeAt(meaning.get(), "", birthTime, false);
    std::string name = below;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    entry.facts.name = platform::FileNameOf(name);
    return entry;
}

Entry Look(const std::string& home, const std::string& path, bool birthTime)
{
    const Place place = PlaceOf(home, path);
    if (!place.home) {
        Entry entry;
        entry.error = Hidden(errno);
        return entry;
    }
    return LookBeneath(place.home.get(), Resolved(place, path), birthTime);
}

int SetModificationTime(const std::string& home, const std::string& path, std::int64_t seconds)
{
    const Place place = PlaceOf(home, path);
    if (!place.home)
        return Hidden(errno);
    bool link = false;
    const platform::FileDescriptor meaning = Meaning(place.home.get(), Resolved(place, path), link);
    struct stat status {};
    if (!meaning || ::fstat(meaning.get(), &status) != 0)
        return errno;
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    // Set through the descriptor: the owner of a read-only file may change its time.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    return ::utimensat(meaning.get(), "", times, AT_EMPTY_PATH) == 0 ? 0 : errno;
}

platform::FileDescriptor OpenRegularFile(const std::string& home, const std::string& path, platform::FileAccess access)
{
    const Place place = PlaceOf(home, path);
    if (!place.home) {
        const int error = Hidden(errno);
        throw platform::FileOpenError("Cannot open file \"" + path + "\": " + std::strerror(error), error);
    }
    return platform::OpenRegularFileBeneath(place.home.get(), place.below, path, access);
}

std::unique_ptr<platform::FileStream> OpenFile(const std::string& home, const std::string& path,
                                               platform::FileStream::Mode mode)
{
    platform::FileDescriptor file = OpenRegularFile(home, path, platform::FileStream::AccessFor(mode));
    return std::make_unique<platform::FileStream>(std::move(file), path, mode);
}

int Rename(const std::string& home, const std::string& from, const std::string& to)
{
    const platform::ParentBeneath source = ParentOf(home, from);
    if (!source.directory)
        return Hidden(errno);
    const platform::ParentBeneath target = ParentOf(home, to);
    if (!target.directory)
        return Hidden(errno);
    return platform::RenameNoReplaceAt(source.directory.get(), source.leaf, target.directory.get(), target.leaf);
}

int Remove(const std::string& home, const std::string& path, bool directory)
{
    const Place place = PlaceOf(home, path);
    if (!place.home)
        return Hidden(errno);
    const platform::ParentBeneath parent = platform::OpenParentBeneath(place.home.get(), place.below);
    if (!parent.directory)
        return Hidden(errno);
    const Entry entry = LookBeneath(place.home.get(), place.below, false);
    if (entry.error != 0)
        return entry.error;
    // A link goes as the name it is: removing it as a file or, where it stands for a
    // directory, as a directory leaves what it leads to alone.
    if (directory ? !entry.directory() : entry.directory() && !entry.link)
        return directory ? ENOTDIR : EISDIR;
    const int flags = directory && !entry.link ? AT_REMOVEDIR : 0;
    return ::unlinkat(parent.directory.get(), parent.leaf.c_str(), flags) == 0 ? 0 : errno;
}

int MakeDirectory(const std::string& home, const std::string& path)
{
    const platform::ParentBeneath entry = ParentOf(home, path);
    if (!entry.directory)
        return Hidden(errno);
    return ::mkdirat(entry.directory.get(), entry.leaf.c_str(), 0777) == 0 ? 0 : errno;
}

} // namespace ftphome
