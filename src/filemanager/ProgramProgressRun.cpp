#include "filemanager/ProgramProgressRun.h"

#include "platform/base/Exception.h"
#include "platform/base/FileDescriptor.h"
#include "platform/base/ProgramSpawn.h"
#include "platform/shell/RunProgram.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Often enough for Cancel and the window to answer at once; rare enough to cost nothing.
constexpr int tickMs = 50;
// A line longer than this is kept cut short: the output is the program's, its size is not ours.
constexpr std::size_t longestLine = 4096;

// The bytes the process has written so far, as the kernel counts them; 0 when unknown.
std::uint64_t BytesWrittenBy(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/io";
    const platform::FileDescriptor io(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    char text[1024];
    const ssize_t got = io ? platform::ReadFullyAt(io.get(), text, sizeof text, 0) : -1;
    if (got <= 0)
        return 0;
    const std::string_view fields(text, static_cast<std::size_t>(got));
    const std::size_t at = fields.find("wchar: ");
    std::uint64_t written = 0;
    if (at != std::string_view::npos)
        std::from_chars(fields.data() + at + 7, fields.data() + fields.size(), written);
    return written;
}

// Whether the child has ended; it is left to be reaped.
bool HasEnded(pid_t pid)
{
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != EINTR)
            return true;
    }
    return info.si_pid == pid;
}

// The program's output taken line by line as it comes: routine lines make the label, the
// others are kept as remarks.
class OutputLines {
public:
    OutputLines(const RoutineLine& routine, ProgramOutcome& outcome) : routine_(routine), outcome_(outcome) {}

    // Reads what the pipe holds now; false once it has ended.
    bool ReadFrom(int fd)
    {
        char buffer[16384];
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0) {
                Take(std::string_view(buffer, static_cast<std::size_t>(got)));
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            return got < 0 && errno == EAGAIN;
        }
    }

    // The last line, which came without its line feed.
    void Finish()
    {
        if (!pending_.empty())
            Line(pending_);
        pending_.clear();
    }

    // What the program is doing: the line it is writing, when routine, else its last routine line.
    const std::string& Label() const { return !pending_.empty() && routine_(pending_) ? pending_ : label_; }

private:
    void Take(std::string_view bytes)
    {
        for (;;) {
            const std::size_t end = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, end);
            pending_.append(piece.substr(0, longestLine - std::min(longestLine, pending_.size())));
            if (end == std::string_view::npos)
                return;
            Line(pending_);
            pending_.clear();
            bytes.remove_prefix(end + 1);
        }
    }

    void Line(std::string line)
    {
        const bool routine = routine_(line);
        line.erase(std::find_if(line.rbegin(), line.rend(), [](char c) { return c != ' ' && c != '\r'; }).base(),
                   line.end());
        if (line.empty())
            return;
        if (routine) {
            label_ = std::move(line);
            labelKept_ = false;
            return;
        }
        // An indented complaint continues the line before it, which names the entry: both are kept.
        if ((line.front() == ' ' || line.front() == '\t') && !label_.empty() && !labelKept_) {
            Keep(label_);
            labelKept_ = true;
        }
        Keep(std::move(line));
    }

    void Keep(std::string line)
    {
        if (outcome_.remarks.size() < keptRemarks)
            outcome_.remarks.push_back(std::move(line));
        else
            ++outcome_.remarksLeftOut;
    }

    const RoutineLine& routine_;
    ProgramOutcome& outcome_;
    std::string pending_;
    std::string label_;
    bool labelKept_ = false;
};

} // namespace

ProgramOutcome RunWithProgress(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& directory, platform::OperationProgress& progress,
                               const RoutineLine& routine, std::uint64_t expectedWrites)
{
    if (platform::FindProgram(program).empty())
        throw platform::Exception("cannot start " + program + ": " + std::strerror(ENOENT));
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw platform::Exception("cannot start " + program + ": " + std::strerror(errno));
    const platform::FileDescriptor output(ends[0]);
    platform::FileDescriptor forProgram(ends[1]);
    // Only our end waits for nothing; the program's end stays as programs expect it.
    fcntl(output.get(), F_SETFL, O_NONBLOCK);
    // Unbuffered, the program's progress and its complaints come in the order it wrote them,
    // each complaint on the line of the entry it concerns.
    std::vector<std::string> unbuffered = {"-o0", program};
    unbuffered.insert(unbuffered.end(), arguments.begin(), arguments.end());
    const pid_t pid = platform::spawn::Spawn("stdbuf", unbuffered, directory, {-1, forProgram.get(), forProgram.get()});
    forProgram.reset();

    ProgramOutcome outcome;
    OutputLines lines(routine, outcome);
    if (expectedWrites > 0)
        progress.addWork(expectedWrites);
    bool reading = true;
    std::uint64_t counted = 0;
    std::string shown;
    for (;;) {
        pollfd ready{output.get(), POLLIN, 0};
        poll(&ready, reading ? 1 : 0, tickMs);
        if (reading)
            reading = lines.ReadFrom(output.get());
        if (HasEnded(pid)) {
            if (reading)
                lines.ReadFrom(output.get());
            outcome.status = platform::spawn::WaitForExit(pid);
            break;
        }
        const std::uint64_t written = std::min(BytesWrittenBy(pid), expectedWrites);
        bool goOn = true;
        if (lines.Label() != shown) {
            shown = lines.Label();
            goOn = progress.beginItem(shown);
        }
        goOn = goOn && progress.advance(written > counted ? written - counted : 0);
        counted = std::max(counted, written);
        if (!goOn) {
            kill(pid, SIGKILL);
            outcome.status = platform::spawn::WaitForExit(pid);
            outcome.cancelled = true;
            break;
        }
    }
    lines.Finish();
    return outcome;
}
