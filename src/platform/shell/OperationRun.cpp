/*
 * Holds the shared state of one copy, move or delete: the user's standing answers, a count of
 * failures, whether the run was refused or stopped, and the progress it reports to. takeUp looks
 * at an item without following links, announces it to the progress and checks its target; resolve
 * then rejects the same file or a directory set against a non-directory, and asks before replacing
 * or merging. Every question goes through ask, so the progress hears when the user has answered.
 * Once the run is stopped, later items are skipped without further questions. The helpers below
 * read a directory's names in sorted order and split a user's path into a directory and a name.
 */
#include "platform/shell/OperationRun.h"

#include "platform/fs/Path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform::fileop {

Place Place::child(int childDir, const std::string& childName) const
{
    // The new place keeps the user's path, extended by the name, for messages, while dir and name
    // are what the *at calls use.
    return {childDir, childName, JoinPath(path, childName)};
}

OperationRun::OperationRun(std::string verb, std::string tail, OperationProgress& progress)
    : verb_(std::move(verb)), tail_(std::move(tail)), progress_(progress)
{
}

Existing OperationRun::takeUp(const Place& from, const Place& to, bool askFirst, ItemStatus& status)
{
    // Once stopped, nothing more is looked at or asked, and no failure is counted.
    if (stopped_)
        return Existing::Skip;
    // AT_SYMLINK_NOFOLLOW: a link is judged as itself, never by what it points at.
    if (fstatat(from.dir, from.name.c_str(), &status.source, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(from.path, errno);
        return Existing::Skip;
    }
    // The item counts as a step only after its source has been read; false here means the user
    // cancelled in the progress.
    if (!begin(from.path))
        return Existing::Skip;
    status.exists = fstatat(to.dir, to.name.c_str(), &status.target, AT_SYMLINK_NOFOLLOW) == 0;
    // Only ENOENT means the target is free; any other error is reported against the source, naming
    // the target.
    if (!status.exists && errno != ENOENT) {
        fail(from.path, "\"" + to.path + "\" cannot be reached: " + std::strerror(errno));
        return Existing::Skip;
    }
    return status.exists ? resolve(status, from, to, askFirst) : Existing::Replace;
}

Existing OperationRun::resolve(const ItemStatus& status, const Place& from, const Place& to, bool askFirst)
{
    const struct stat& source = status.source;
    const struct stat& target = status.target;
    // The same device and inode mean the same file, even when reached through another path or a
    // hard link.
    if (source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
        fail(from.path, "\"" + to.path + "\" is the same file");
        return Existing::Skip;
    }
    const bool directory = S_ISDIR(source.st_mode);
    // Only directory against non-directory is compared, so a link or special file facing a regular
    // file is replaced like any file.
    if (directory != S_ISDIR(target.st_mode)) {
        fail(from.path, "\"" + to.path + "\" is " + (directory ? "not a directory" : "a directory")
                            + " and is never replaced by " + (directory ? "one" : "a file"));
        return Existing::Skip;
    }
    const Existing agreed = directory ? Existing::Merge : Existing::Replace;
    // No question when the caller says the user already agreed, or after an earlier Yes to All.
    if (!askFirst || replaceAll_)
        return agreed;
    const std::string question = directory
        ? "The directory \"" + to.path + "\" already exists. Merge \"" + from.path
            + "\" into it, replacing files of the same names?"
        : "\"" + to.path + "\" already exists. Replace it with \"" + from.path + "\"?";
    switch (ask(question, MsgButtons::YesAllNoCancel, MsgIcon::Question)) {
    // Yes to All holds for the rest of the run, for replacing and merging alike.
    case MsgResult::YesToAll: replaceAll_ = true; return agreed;
    case MsgResult::Yes: return agreed;
    // A skip the user chose is no failure.
    case MsgResult::No: return Existing::Skip;
    // Cancel, or any other answer, stops the whole run.
    default:
        stopped_ = true;
        return Existing::Skip;
    }
}

bool OperationRun::fail(const std::string& path, const std::string& reason)
{
    // Counted even when stopped, but the question is asked only while the run goes on.
    ++failures_;
    if (stopped_)
        return false;
    // For example, with verb "copy" and an empty tail: Cannot copy "a.txt": Permission denied.
    // followed by the question.
    const std::string text = "Cannot " + verb_ + " \"" + path + "\"" + tail_ + ": " + reason + ".\nGo on with the rest?";
    // Anything but Yes, No included, stops the run.
    if (ask(text, MsgButtons::YesNo, MsgIcon::Warning) != MsgResult::Yes)
        stopped_ = true;
    return false;
}

bool OperationRun::fail(const std::string& path, int error) { return fail(path, std::strerror(error)); }

void OperationRun::refuse(const std::string& text)
{
    // A refusal also counts as a failure, but result reports Refused ahead of Incomplete.
    ++failures_;
    refused_ = true;
    ask(text, MsgButtons::Ok, MsgIcon::Error);
}

MsgResult OperationRun::ask(const std::string& text, MsgButtons buttons, MsgIcon icon)
{
    const MsgResult answer = MessageDlg(text, buttons, icon);
    // Lets the progress leave the time spent answering out of how long the work has lasted.
    progress_.answered();
    return answer;
}

bool OperationRun::begin(const std::string& path)
{
    // Stopping is sticky: once stopped, the progress is not consulted again.
    if (!stopped_ && !progress_.beginItem(path))
        stopped_ = true;
    return !stopped_;
}

bool OperationRun::advance(std::uint64_t bytes)
{
    if (!stopped_ && !progress_.advance(bytes))
        stopped_ = true;
    return !stopped_;
}

int OperationRun::result() const
{
    // Precedence: cancelled beats refused, which beats plain failures.
    if (stopped_)
        return OperationCancelled;
    if (refused_)
        return OperationRefused;
    return failures_ == 0 ? OperationDone : OperationIncomplete;
}

bool ReadNames(int dir, std::vector<Listed>& names)
{
    // A duplicate is given to fdopendir because closedir closes the descriptor it holds; the
    // caller's dir stays open.
    const int own = fcntl(dir, F_DUPFD_CLOEXEC, 0);
    DIR* stream = own < 0 ? nullptr : fdopendir(own);
    if (!stream) {
        // errno is kept across close so the caller sees why fcntl or fdopendir failed.
        const int error = errno;
        if (own >= 0)
            close(own);
        errno = error;
        return false;
    }
    // The duplicate shares the file offset with dir, so this rewind starts from the first entry
    // even if dir was read before.
    rewinddir(stream);
    // errno is cleared before each readdir so a null return can tell the end (errno 0) from an
    // error.
    errno = 0;
    while (const dirent* entry = readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back({name, entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN});
        errno = 0;
    }
    const int error = errno;
    closedir(stream);
    // Sorted by name bytes; the read error is kept across closedir and the sort.
    std::sort(names.begin(), names.end());
    errno = error;
    return error == 0;
}

std::string ContainingDirectory(const std::string& path)
{
    std::string directory = DirectoryOf(path);
    // For example, "notes.txt" gives "." rather than an empty directory.
    return directory.empty() ? std::string(1, '.') : directory;
}

SplitPath Split(const std::string& path)
{
    SplitPath split;
    split.name = FileNameOf(path);
    // "." and ".." become empty names, so callers can recognise them and leave them alone.
    if (split.name == "." || split.name == "..")
        split.name.clear();
    split.directory = ContainingDirectory(path);
    // A bare name keeps its path as given, e.g. "a.txt" rather than "./a.txt".
    split.path = split.directory == "." ? split.name : JoinPath(split.directory, split.name);
    return split;
}

} // namespace platform::fileop
