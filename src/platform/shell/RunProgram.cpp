/*
 * Starts external programs through the spawn helpers, either waiting for their exit status or
 * leaving them to ReapInBackground. RunProgramForOutput sends standard output and error into an
 * anonymous memory file and returns what was written once the program ends. FindProgram resolves a
 * name the way a shell searches PATH.
 */
#include "platform/shell/RunProgram.h"

#include "platform/base/Exception.h"
#include "platform/base/FileDescriptor.h"
#include "platform/base/ProgramSpawn.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// What a program wrote to a file it shares with us: the shared offset tells how far it got.
std::string WrittenTo(int file)
{
    // The program's writes advance the offset it shares with this descriptor, so the current
    // offset is how far it wrote.
    const off_t end = lseek(file, 0, SEEK_CUR);
    std::string written(std::size_t(std::max<off_t>(end, 0)), '\0');
    // Read back from offset 0; a failed read gives an empty string, and a short one shrinks it.
    written.resize(std::size_t(std::max<ssize_t>(ReadFullyAt(file, written.data(), written.size(), 0), 0)));
    return written;
}

} // namespace

using spawn::Spawn;
using spawn::WaitForExit;

int RunProgram(const std::string& program, const std::vector<std::string>& arguments, ProgramWait wait,
               const std::string& directory)
{
    const pid_t pid = Spawn(program, arguments, directory, {});
    if (wait == ProgramWait::UntilExit)
        return WaitForExit(pid);
    // Not waited for: the call returns 0 without knowing how the program ends.
    spawn::ReapInBackground(pid);
    return 0;
}

int RunProgramForOutput(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& directory, std::string& output)
{
    // A file rather than a pipe: a helper the program leaves running may keep its end open.
    const FileDescriptor collected(memfd_create("program-output", MFD_CLOEXEC));
    if (!collected)
        throw Exception("cannot start " + program + ": " + std::strerror(errno));
    // Standard output and error both go to the one file, so their texts interleave in the order
    // written.
    const int status = WaitForExit(Spawn(program, arguments, directory, {-1, collected.get(), collected.get()}));
    output = WrittenTo(collected.get());
    return status;
}

std::string FindProgram(const std::string& program)
{
    if (program.empty())
        return {};
    const auto runnable = [](const std::string& path) {
        struct stat status {};
        return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
    };
    // A name with a slash is checked as a path and never searched for.
    if (program.find('/') != std::string::npos)
        return runnable(program) ? program : std::string();
    const char* path = std::getenv("PATH");
    // With PATH unset, a fixed default list is searched.
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        // An empty element means the current directory, e.g. "/bin::/usr/bin" tries "./prog"
        // second.
        const std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + program;
        if (runnable(candidate))
            return candidate;
        // The last element has been tried: an empty string means nothing runnable was found.
        if (colon == std::string_view::npos)
            return {};
        rest.remove_prefix(colon + 1);
    }
}

} // namespace platform
