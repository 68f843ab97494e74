/*
 * Opens names with openat2 and RESOLVE_BENEATH, so resolution stays under a directory descriptor
 * and follows no magic links. OpenBeneath retries calls failing with EAGAIN or EINTR;
 * BeneathUnavailable tries it once on "/" to learn whether the call works here; OpenParentBeneath
 * splits a name into its parent, opened beneath the directory, and its last component.
 */
#include "platform/fs/Beneath.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {
// The system gives up a resolution that a concurrent rename or mount may have misled.
constexpr int raceRetries = 8;
} // namespace

FileDescriptor OpenDirectoryHandle(const std::string& path)
{
    return FileDescriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

int OpenBeneath(int directory, const std::string& relative, int flags, mode_t mode)
{
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    // openat2 refuses a nonzero mode without O_CREAT, so the mode is dropped otherwise.
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0;; ++attempt) {
        const long fd = ::syscall(SYS_openat2, directory, relative.c_str(), &how, sizeof how);
        if (fd >= 0)
            return static_cast<int>(fd);
        // Attempt 0 plus eight retries: at most nine calls.
        if ((errno != EAGAIN && errno != EINTR) || attempt >= raceRetries)
            return -1;
    }
}

int BeneathUnavailable()
{
    const FileDescriptor root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root)
        return errno;
    const FileDescriptor self(OpenBeneath(root.get(), ".", O_PATH | O_DIRECTORY));
    return self ? 0 : errno;
}

ParentBeneath OpenParentBeneath(int directory, const std::string& relative)
{
    // E.g. "a/b/c//" loses its trailing slashes, giving leaf "c" and parent "a/b"; "c" alone opens
    // "." as parent; "/x" fails with EINVAL.
    std::string name = relative;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const std::size_t slash = name.rfind('/');
    ParentBeneath parent;
    parent.leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    // Only a name of its own can be renamed, removed or made: "." and ".." are no entry.
    if (parent.leaf.empty() || parent.leaf == "." || parent.leaf == ".." || name.front() == '/') {
        errno = EINVAL;
        return parent;
    }
    const std::string above = slash == std::string::npos ? std::string(".") : name.substr(0, slash);
    parent.directory.reset(OpenBeneath(directory, above.empty() ? "." : above, O_PATH | O_DIRECTORY));
    return parent;
}

} // namespace platform
