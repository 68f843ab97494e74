#include "net/FtpHomeFiles.h"

#include "platform/fs/Beneath.h"
#include "platform/fs/OpenRegularFile.h"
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

// The home held open and the path's name below it; the home invalid with errno set on
// failure (EXDEV: the path is not inside the home by its name).
struct Place {
    platform::FileDescriptor home;
    std::string below;
};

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

// The entry's parent beneath the home; its directory invalid with errno set on failure.
platform::ParentBeneath ParentOf(const std::string& home, const std::string& path)
{
    const Place place = PlaceOf(home, path);
    if (!place.home)
        return {};
    return platform::OpenParentBeneath(place.home.get(), place.below);
}

// Out of the home is not there for the client.
int Hidden(int error)
{
    return error == EXDEV ? ENOENT : error;
}

} // namespace

platform::FileDescriptor Open(const std::string& home, const std::string& path, int flags)
{
    const Place place = PlaceOf(home, path);
    platform::FileDescriptor entry;
    if (place.home)
        entry.reset(platform::OpenBeneath(place.home.get(), place.below + (path.back() == '/' ? "/" : ""), flags));
    if (!entry)
        errno = Hidden(errno);
    return entry;
}

std::unique_ptr<platform::FileStream> OpenFile(const std::string& home, const std::string& path,
                                               platform::FileStream::Mode mode)
{
    const Place place = PlaceOf(home, path);
    if (!place.home) {
        const int error = Hidden(errno);
        throw platform::FileOpenError("Cannot open file \"" + path + "\": " + std::strerror(error), error);
    }
    platform::FileDescriptor file =
        platform::OpenRegularFileBeneath(place.home.get(), place.below, path, platform::FileStream::AccessFor(mode));
    return std::make_unique<platform::FileStream>(std::move(file), path, mode);
}

int Rename(const std::string& home, const std::string& from, const std::string& to)
{
    const platform::ParentBeneath source = ParentOf(home, from);
    if (!source.directory)
        return errno;
    const platform::ParentBeneath target = ParentOf(home, to);
    if (!target.directory)
        return errno;
    return platform::RenameNoReplaceAt(source.directory.get(), source.leaf, target.directory.get(), target.leaf);
}

int Remove(const std::string& home, const std::string& path, bool directory)
{
    const platform::ParentBeneath entry = ParentOf(home, path);
    if (!entry.directory)
        return errno;
    return ::unlinkat(entry.directory.get(), entry.leaf.c_str(), directory ? AT_REMOVEDIR : 0) == 0 ? 0 : errno;
}

int MakeDirectory(const std::string& home, const std::string& path)
{
    const platform::ParentBeneath entry = ParentOf(home, path);
    if (!entry.directory)
        return errno;
    return ::mkdirat(entry.directory.get(), entry.leaf.c_str(), 0777) == 0 ? 0 : errno;
}

} // namespace ftphome
