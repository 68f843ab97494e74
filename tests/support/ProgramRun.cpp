/*
 * Spawns a program with its standard output on a pipe, and in runProgram reads that pipe to end of
 * file or to the deadline, then reaps the program, killing it if the deadline has passed;
 * startProgram is the shared start that runProgram builds on.
 */
#include "support/ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace testsupport {

int startProgram(const std::vector<std::string>& command, int* output)
{
    int pipeEnds[2];
    // O_CLOEXEC keeps both pipe ends out of the child; the dup2 onto standard output makes a copy
    // without that flag, so only stdout reaches the program.
    if (command.empty() || ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return -1;
    }
    *output = pipeEnds[0];
    return child;
}

int runProgram(const std::vector<std::string>& command, std::string* output, int timeoutMs)
{
    int outputEnd = -1;
    const pid_t child = startProgram(command, &outputEnd);
    if (child < 0)
        return -1;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Milliseconds left before the deadline, clamped at 0 so that poll returns at once after it.
    auto left = [&] {
        return static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                   .count()));
    };
    char chunk[4096];
    // The pipe is drained even when output is null, so a chatty program never blocks on a full
    // pipe; read returning 0 at end of file ends the loop.
    for (pollfd ready{outputEnd, POLLIN, 0}; ::poll(&ready, 1, left()) > 0;) {
        const ssize_t got = ::read(outputEnd, chunk, sizeof chunk);
        if (got <= 0)
            break;
        if (output)
            output->append(chunk, static_cast<std::size_t>(got));
    }
    ::close(outputEnd);

    int status = 0;
    // Polls every 5 ms rather than blocking, so the deadline holds; a killed child is still reaped
    // so no zombie is left.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (left() == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Death by a signal, SIGKILL included, gives -1 like a failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testsupport
