#pragma once

#include "platform/shell/FileOperation.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How a program run with a progress window ended.
struct ProgramOutcome {
    int status = -1; // the exit status, 128 plus the signal's number when a signal ended it
    bool cancelled = false; // the user stopped the run: the program was killed
    // What it said beyond its routine lines, the first few; an indented complaint comes after
    // the routine line before it, which names the entry it concerns.
    std::vector<std::string> remarks;
    std::size_t remarksLeftOut = 0; // lines said beyond those
};

// Tells the lines by which a program only reports its progress ("  inflating: NAME"): they
// name the work in the progress window and are not kept.
using RoutineLine = std::function<bool(const std::string& line)>;

constexpr std::size_t keptRemarks = 40;

// Starts `program` with `arguments` in `directory` as platform::RunProgram does, its output
// unbuffered (stdbuf), and watches it without blocking: its output and errors are read as
// they come, the latest routine line shows in `progress`, and `expectedWrites`, when not 0, is the work the bar counts off by
// the bytes the program has written. When `progress` says stop, the program is killed.
// Throws platform::Exception when the program cannot be started.
ProgramOutcome RunWithProgress(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& directory, platform::OperationProgress& progress,
                               const RoutineLine& routine, std::uint64_t expectedWrites = 0);
