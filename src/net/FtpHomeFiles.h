#pragma once

// What the FTP engine does to files and directories of a client's home, each resolved beneath
// the home held open at the moment it is done: a path judged inside the home cannot lead out
// of it afterwards through a link moved or a directory renamed meanwhile.

#include "platform/base/FileDescriptor.h"
#include "platform/graphics/FileStream.h"

#include <memory>
#include <string>

namespace ftphome {

// The entry at the path (a trailing "/" names a directory) opened with open(2) flags; invalid
// with errno set on failure, ENOENT for what leads out of the home.
platform::FileDescriptor Open(const std::string& home, const std::string& path, int flags);

// Opens the regular file at the path. Throws platform::FileOpenError naming the path; what
// leads out of the home is not there (ENOENT).
std::unique_ptr<platform::FileStream> OpenFile(const std::string& home, const std::string& path,
                                               platform::FileStream::Mode mode);

// Each 0 or the errno value of the failure (EXDEV: out of the home). A rename never replaces.
int Rename(const std::string& home, const std::string& from, const std::string& to);
int Remove(const std::string& home, const std::string& path, bool directory);
int MakeDirectory(const std::string& home, const std::string& path);

} // namespace ftphome
