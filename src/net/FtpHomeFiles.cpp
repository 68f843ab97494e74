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

// The home held open and the entry's parent beneath it; the parent's directory is invalid
// with errno set on failure.
struct Entry {
    platform::FileDescriptor home;
    platform::ParentBeneath parent;
};

Entry EntryOf(const std::string& home, const std::string& path)
{
    Entry entry;
    const std::string below = NameBelow(home, path);
    if (below.empty()) {
        errno = EXDEV;
        return entry;
    }
    entry.home = platform::OpenDirectoryHandle(home);
    if (entry.home)
        entry.parent = platform::OpenParentBeneath(entry.home.get(), below);
    return entry;
}

} // namespace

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

std::unique_ptr<platform::FileStream> OpenFile(const std::string& home, const std::string& path,
                                               platform::FileStream::Mode mode)
{
    const std::string below = NameBelow(home, path);
    const platform::FileDescriptor directory = platform::OpenDirectoryHandle(home);
    if (below.empty() || !directory) {
        const int error = below.empty() ? ENOENT : errno;
        throw platform::FileOpenError("Cannot open file \"" + path + "\": " + std::strerror(error), error);
    }
    platform::FileDescriptor file =
        platform::OpenRegularFileBeneath(directory.get(), below, path, platform::FileStream::AccessFor(mode));
    return std::make_unique<platform::FileStream>(std::move(file), path, mode);
}

int Rename(const std::string& home, const std::string& from, const std::string& to)
{
    const Entry source = EntryOf(home, from);
    if (!source.parent.directory)
        return errno;
    const Entry target = EntryOf(home, to);
    if (!target.parent.directory)
        return errno;
    return platform::RenameNoReplaceAt(source.parent.directory.get(), source.parent.leaf, target.parent.directory.get(),
                                       target.parent.leaf);
}

int Remove(const std::string& home, const std::string& path, bool directory)
{
    const Entry entry = EntryOf(home, path);
    if (!entry.parent.directory)
        return errno;
    const int flags = directory ? AT_REMOVEDIR : 0;
    return ::unlinkat(entry.parent.directory.get(), entry.parent.leaf.c_str(), flags) == 0 ? 0 : errno;
}

int MakeDirectory(const std::string& home, const std::string& path)
{
    const Entry entry = EntryOf(home, path);
    if (!entry.parent.directory)
        return errno;
    return ::mkdirat(entry.parent.directory.get(), entry.parent.leaf.c_str(), 0777) == 0 ? 0 : errno;
}

} // namespace ftphome
