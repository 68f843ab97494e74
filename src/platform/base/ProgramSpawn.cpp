/*
 * Starts external programs through posix_spawnp and waits for them. SpawnSetup builds, for one
 * start, attributes that reset every signal to its default and unblock all, and file actions that
 * change directory, place the three standard streams and close every higher descriptor; Spawn
 * builds argv around it and throws on failure. WaitForExit turns a child's status into one number,
 * and ReapInBackground waits on a detached thread for children nobody else waits for.
 */
#include "platform/base/ProgramSpawn.h"

#include "platform/base/Exception.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
public:
    SpawnSetup(const std::string& directory, const spawn::Streams& streams)
    {
        posix_spawnattr_init(&attributes_);
        posix_spawn_file_actions_init(&actions_);
        // Ignored signals (SIGPIPE is, for the sockets) and blocked ones would be inherited.
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        if (!directory.empty())
            posix_spawn_file_actions_addchdir_np(&actions_, directory.c_str());
        // Input -1 is turned into nowhere, so stdin reads /dev/null by default, while -1 for
        // output or error adds no action and that stream stays inherited.
        Direct(streams.input < 0 ? spawn::nowhere : streams.input, STDIN_FILENO, O_RDONLY);
        Direct(streams.output, STDOUT_FILENO, O_WRONLY);
        Direct(streams.error, STDERR_FILENO, O_WRONLY);
        // A descriptor our starter left open (a pipe someone reads to its end) would outlive us in the program.
        posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawnattr_t* attributes() const { return &attributes_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    // nowhere opens /dev/null on the target, a descriptor of 0 or more is duplicated onto it, and
    // any other value leaves the target alone.
    void Direct(int stream, int target, int mode)
    {
        if (stream == spawn::nowhere)
            posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", mode, 0);
        else if (stream >= 0)
            posix_spawn_file_actions_adddup2(&actions_, stream, target);
    }

    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

} // namespace

namespace spawn {

int WaitForExit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A signal gives 128 plus its number, e.g. SIGKILL (9) gives 137; a waitpid interrupted by a
    // signal is retried.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, const std::string& directory,
            const Streams& streams)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    // The program's name is also argv[0]; the pointers stay valid because program and arguments
    // outlive the call, and the list ends with the null posix_spawnp needs.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const SpawnSetup setup(directory, streams);
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns its error number rather than setting errno, hence
    // strerror(error).
    const int error = posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
    if (error != 0) {
        const std::string where = directory.empty() ? std::string() : " in " + directory;
        throw Exception("cannot start " + program + where + ": " + std::strerror(error));
    }
    return pid;
}

void ReapInBackground(pid_t pid)
{
    std::thread([pid] { WaitForExit(pid); }).detach();
}

} // namespace spawn

} // namespace platform
