#include "platform/fs/OpenRegularFile.h"

#include "platform/fs/Beneath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {
namespace {

class Opening {
public:
    Opening(const std::string& fileName, FileAccess access)
        : prefix_((access == FileAccess::Create || access == FileAccess::CreateNew ? "Cannot create file \""
                                                                                     : "Cannot open file \"")
                  + fileName + "\": ")
    {
    }

    [[noreturn]] void failSystem(int error) const { throw FileOpenError(prefix_ + std::strerror(error), error); }

    void requireRegular(const struct stat& st) const
    {
        if (S_ISDIR(st.st_mode))
            throw FileOpenError(prefix_ + "is a directory", EISDIR);
        if (!S_ISREG(st.st_mode))
            throw FileOpenError(prefix_ + "is not a regular file", 0);
    }

private:
    std::string prefix_;
};

int OpenFlags(FileAccess access)
{
    switch (access) {
    case FileAccess::Read:
        break;
    case FileAccess::Create:
        return O_RDWR | O_CREAT | O_TRUNC;
    case FileAccess::Write:
        return O_RDWR;
    case FileAccess::Append:
        return O_RDWR | O_CREAT | O_APPEND;
    case FileAccess::Update:
        return O_RDWR | O_CREAT;
    case FileAccess::CreateNew:
        return O_RDWR | O_CREAT | O_EXCL;
    }
    return O_RDONLY;
}

// Whether the access makes a file that is missing.
bool Creates(FileAccess access)
{
    return (OpenFlags(access) & O_CREAT) != 0;
}

// What was opened is what counts, whatever the name led to when it was looked at; the
// descriptor then blocks as every reader expects.
FileDescriptor Opened(const Opening& opening, int descriptor)
{
    FileDescriptor fd(descriptor);
    if (!fd)
        opening.failSystem(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        opening.failSystem(errno);
    opening.requireRegular(st);
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        opening.failSystem(errno);
    return fd;
}

constexpr int openExtras = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

} // namespace

FileDescriptor OpenRegularFile(const std::string& fileName, FileAccess access)
{
    const Opening opening(fileName, access);
    // Looked at before opening: merely opening some devices acts (rewinds a tape, hangs up a line).
    struct stat st {};
    if (::lstat(fileName.c_str(), &st) == 0 && access == FileAccess::CreateNew)
        opening.failSystem(EEXIST);
    if (::stat(fileName.c_str(), &st) == 0)
        opening.requireRegular(st);
    else if (!Creates(access) || errno != ENOENT)
        opening.failSystem(errno);
    return Opened(opening, ::open(fileName.c_str(), OpenFlags(access) | openExtras, 0666));
}

FileDescriptor OpenRegularFileBeneath(int directory, const std::string& relative, const std::string& fileName,
                                      FileAccess access)
{
    const Opening opening(fileName, access);
    // Looked at first, as above; a link is looked at itself only where it would be created.
    const int lookFlags = O_PATH | (access == FileAccess::CreateNew ? O_NOFOLLOW : 0);
    const FileDescriptor look(OpenBeneath(directory, relative, lookFlags));
    struct stat st {};
    if (look && access == FileAccess::CreateNew)
        opening.failSystem(EEXIST);
    if (look && ::fstat(look.get(), &st) == 0)
        opening.requireRegular(st);
    else if (!look && (!Creates(access) || errno != ENOENT))
        opening.failSystem(errno == EXDEV ? ENOENT : errno);
    const int fd = OpenBeneath(directory, relative, OpenFlags(access) | openExtras, 0666);
    if (fd < 0 && errno == EXDEV)
        opening.failSystem(ENOENT);
    return Opened(opening, fd);
}

} // namespace platform
