#pragma once

// Names resolved beneath a directory held open: nothing they name lies outside it, whatever
// links they pass through and whatever is renamed while they are resolved.

#include "platform/base/FileDescriptor.h"

#include <sys/types.h>

#include <string>

namespace platform {

// The directory itself, by its name (links followed), held for the calls below; invalid with
// errno set when it cannot be opened.
FileDescriptor OpenDirectoryHandle(const std::string& path);
// open(2) of a relative name beneath the directory: "..", absolute links and links leading
// out fail with EXDEV. A descriptor or -1 with errno set.
int OpenBeneath(int directory, const std::string& relative, int flags, mode_t mode = 0);
// 0 when this system resolves names beneath a directory, else why not: ENOSYS for a kernel
// older than Linux 5.6, EPERM (or ENOSYS) where a sandbox forbids the call.
int BeneathUnavailable();

// The directory holding the last component of a relative name, opened beneath the
// directory, and that component; the directory is invalid with errno set on failure.
struct ParentBeneath {
    FileDescriptor directory;
    std::string leaf;
};
ParentBeneath OpenParentBeneath(int directory, const std::string& relative);

} // namespace platform
