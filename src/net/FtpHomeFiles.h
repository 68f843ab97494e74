#pragma once

// What the FTP engine does to files and directories of a client's home, and every fact it
// reports of them, each resolved beneath the home held open at the moment it is done: a path
// judged inside the home cannot lead out of it afterwards through a link moved or a directory
// renamed meanwhile. What leads out of the home (a link climbing above it or naming an
// absolute path, a name outside it) is not there for the client: ENOENT. A link that leads
// nowhere is a link: it is listed, described, renamed and removed as itself.

#include "platform/base/FileDescriptor.h"
#include "platform/fs/FindFiles.h"
#include "platform/fs/OpenRegularFile.h"
#include "platform/graphics/FileStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ftphome {

// The home held open and a path's name below it ("." for the home itself); the home invalid
// with errno set when it cannot be opened (EXDEV: the path is not inside the home by its name).
struct Place {
    platform::FileDescriptor home;
    std::string below;
};
Place PlaceOf(const std::string& home, const std::string& path);

// The entry at the path (a trailing "/" names a directory) opened with open(2) flags; invalid
// with errno set on failure, ENOENT for what leads out of the home.
platform::FileDescriptor Open(const std::string& home, const std::string& path, int flags);
// Whether the path lies outside the home by its name, or leads out of it through a link as
// far as it exists now; a path that is merely missing does not.
bool LeadsOut(const std::string& home, const std::string& path);

// What a name means now: the name itself may be a link, and its facts are those of what it
// leads to beneath the home, or of the link itself where it leads nowhere.
struct Entry {
    int error = 0; // 0, or why there is nothing: ENOENT for a name missing or leading out
    bool link = false;
    platform::FoundFile facts; // named by the path's last component
    bool directory() const;
};
Entry Look(const std::string& home, const std::string& path, bool birthTime = false);
// The same for a name below a home already held open.
Entry LookBeneath(int home, const std::string& below, bool birthTime);

// Sets the modification time of what the name means (a link leading nowhere: the link's own)
// without opening it for writing; refuses a directory (EISDIR). 0 or the errno of the failure.
int SetModificationTime(const std::string& home, const std::string& path, std::int64_t seconds);

// Opens the regular file at the path. Throws platform::FileOpenError naming the path; what
// leads out of the home is not there (ENOENT).
platform::FileDescriptor OpenRegularFile(const std::string& home, const std::string& path, platform::FileAccess access);
std::unique_ptr<platform::FileStream> OpenFile(const std::string& home, const std::string& path,
                                               platform::FileStream::Mode mode);

// Each 0 or the errno value of the failure, ENOENT for what is missing or leads out. A rename
// never replaces. Removing a directory removes a link that leads to one, as removing a file
// removes any link: never what it points to.
int Rename(const std::string& home, const std::string& from, const std::string& to);
int Remove(const std::string& home, const std::string& path, bool directory);
int MakeDirectory(const std::string& home, const std::string& path);

} // namespace ftphome
