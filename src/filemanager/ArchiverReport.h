#pragma once

#include "filemanager/ProgramProgressRun.h"

#include <string>
#include <vector>

// The lines by which zip and unzip only report their progress ("  adding: NAME",
// "  inflating: NAME", the deferred links unzip lists at its end).
bool IsZipProgressLine(const std::string& line);
bool IsUnzipProgressLine(const std::string& line);

// What the user is told after ZIP: zip's own words when it failed or warned; empty when
// there is nothing to say.
std::string ZipReport(const ProgramOutcome& run);

// What the user is told after unZIP into `target`: unzip's own words when it failed or
// warned, the unfinished files removed after a failed or stopped run, and the links the run
// made that lead outside the target; empty when there is nothing to say.
std::string UnzipReport(const ProgramOutcome& run, const std::vector<std::string>& removed,
                        const std::vector<std::string>& linksOutside, const std::string& target);
