/*
 * Decides which zip and unzip output lines count as progress, and builds the message shown after a
 * run. A message is a first line for failure or warning, then the program's remarks one per line,
 * then the lists of removed files and of links leading outside. Every piece after the first line
 * begins with "\n", and UnzipReport drops a leading one.
 */
#include "filemanager/ArchiverReport.h"

#include <array>
#include <string_view>

namespace {

bool BeginsWith(std::string_view text, std::string_view start)
{
    // substr clamps at the text's end, so a text shorter than the start simply compares unequal.
    return text.substr(0, start.size()) == start;
}

std::string_view WithoutLeadingBlanks(std::string_view line)
{
    // An all-blank line makes find_first_not_of return npos; clamping to the size empties the
    // view, so "   " gives "".
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    return line;
}

// The program's words, one a line, and how many more it said.
std::string Said(const ProgramOutcome& run)
{
    std::string text;
    for (const std::string& remark : run.remarks)
        text += "\n" + remark;
    if (run.remarksLeftOut > 0)
        text += "\n(" + std::to_string(run.remarksLeftOut) + " more lines)";
    return text;
}

std::string Listed(const std::string& heading, const std::vector<std::string>& items)
{
    if (items.empty())
        return {};
    std::string text = "\n" + heading;
    for (const std::string& item : items)
        text += "\n  " + item;
    return text;
}

// The first line of a failure: the command's own text, then what ended it.
std::string Failure(const char* failed, const char* program, const ProgramOutcome& run)
{
    if (run.cancelled)
        return std::string(failed) + ": cancelled";
    // For example: "unZIP is unsuccessful (unzip ended with exit status 9)".
    return std::string(failed) + " (" + program + " ended with exit status " + std::to_string(run.status) + ")";
}

} // namespace

bool IsZipProgressLine(const std::string& line)
{
    const std::string_view text = WithoutLeadingBlanks(line);
    return BeginsWith(text, "adding: ") || BeginsWith(text, "updating: ");
}

bool IsUnzipProgressLine(const std::string& line)
{
    // A file's line ends in the blanks that pad its name, unless unzip had more to say of it.
    static constexpr std::array<std::string_view, 5> fileWords = {
        "inflating: ", "extracting: ", "exploding: ", "unshrinking: ", "bunzipping: ",
    };
    static constexpr std::array<std::string_view, 4> otherWords = {
        "Archive:  ", "creating: ", "linking: ", "finishing deferred symbolic links:",
    };
    const std::string_view text = WithoutLeadingBlanks(line);
    for (const std::string_view word : fileWords) {
        if (BeginsWith(text, word))
            return line.back() == ' ';
    }
    for (const std::string_view word : otherWords) {
        if (BeginsWith(text, word))
            return true;
    }
    // The links unzip makes at its end, listed as "  NAME -> TEXT".
    return BeginsWith(line, "  ") && line.find(" -> ") != std::string::npos;
}

std::string ZipReport(const ProgramOutcome& run)
{
    // Any nonzero status counts as failure. A success with no remarks gives "", and the caller
    // then shows nothing.
    if (run.cancelled || run.status != 0)
        return Failure("compress is unsuccessful", "zip", run) + Said(run);
    return run.remarks.empty() ? std::string() : "The archive is made; zip said:" + Said(run);
}

std::string UnzipReport(const ProgramOutcome& run, const std::vector<std::string>& removed,
                        const std::vector<std::string>& linksOutside, const std::string& target)
{
    std::string text;
    // For unzip, status 1 is only a warning and above 1 a failure; at status 0 the text stays
    // empty until the lists.
    if (run.cancelled || run.status > 1)
        text = Failure("unZIP is unsuccessful", "unzip", run) + Said(run);
    else if (run.status == 1)
        text = "unZIP is done, but unzip warned:" + Said(run);
    text += Listed("Removed as unfinished:", removed);
    text += Listed("Links made that lead outside " + target + ":", linksOutside);
    // With status 0 the text starts with a list's "\n", which is dropped; with only removed files,
    // for example, it reads "Removed as unfinished:\n  a".
    if (!text.empty() && text.front() == '\n')
        text.erase(0, 1);
    return text;
}
