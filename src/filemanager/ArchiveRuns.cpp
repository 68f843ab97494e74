#include "filemanager/ArchiveRuns.h"

#include "filemanager/ArchiverReport.h"
#include "filemanager/CommandProgress.h"
#include "filemanager/UnzipPlan.h"
#include "platform/fs/Path.h"
#include "platform/fs/RenameNoReplace.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/MessageService.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <unistd.h>

namespace {

// A directory of our own beside the archive for zip to write into: the archive takes its
// place only once whole, and whatever zip leaves when it fails or is stopped, its temporary
// files included, goes with the directory.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& archive)
        : path_(platform::JoinPath(platform::DirectoryOf(archive), ".pelvaxon-XXXXXX"))
    {
        if (!mkdtemp(path_.data()))
            path_.clear();
    }
    ~ScratchDirectory()
    {
        if (path_.empty())
            return;
        if (DIR* directory = opendir(path_.c_str())) {
            while (const dirent* entry = readdir(directory)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    unlinkat(dirfd(directory), entry->d_name, 0);
            }
            closedir(directory);
        }
        rmdir(path_.c_str());
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // Empty when the directory could not be made.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The path of `path` relative to `directory` when it lies below it, else "".
std::string PathBelow(const std::string& directory, const std::string& path)
{
    if (path == directory || !platform::IsAncestorOrSame(directory, path))
        return {};
    return path.substr(platform::WithTrailingSeparator(directory).size());
}

// Puts the finished archive in its place, over the old one only when replacing; 0, or the
// errno value of the failure.
int PutInPlace(const std::string& written, const std::string& archive, bool replacing)
{
    if (!replacing)
        return platform::RenameNoReplace(written, archive);
    return std::rename(written.c_str(), archive.c_str()) == 0 ? 0 : errno;
}

// What unZIP will make of the archive in the target; nothing, said why, when the archive
// cannot be unpacked.
std::optional<UnzipPlan> PlanUnzip(const std::string& archive, const std::string& target)
{
    const platform::BusyCursor busy;
    try {
        return UnzipPlan(archive, target);
    } catch (const platform::Exception& error) {
        platform::ShowMessage("cannot unZIP " + archive + ": " + error.what());
        return std::nullopt;
    }
}

// Whether what unzip is to write fits into the room left in the target; said with both
// figures when it does not.
bool Fits(const UnzipPlan& plan, bool overwrite, const std::string& archive, const std::string& target)
{
    const std::optional<FreeRoom> room = FreeRoomAt(target);
    if (!room)
        return true;
    const std::uint64_t needed = plan.RoomNeeded(overwrite, room->block);
    if (needed <= room->bytes)
        return true;
    platform::ShowMessage("cannot unZIP " + archive + ": its files need " + std::to_string(needed) + " bytes, and "
                          + target + " has " + std::to_string(room->bytes) + " bytes free");
    return false;
}

} // namespace

void PackWithZip(const std::vector<std::string>& names, const std::string& directory, const std::string& archive,
                 bool replacing)
{
    const ScratchDirectory scratch(archive);
    if (scratch.Path().empty()) {
        platform::ShowMessage("Error creating zipfile");
        return;
    }
    const std::string written = platform::JoinPath(scratch.Path(), "archive.zip");
    // "-y": what a link points to, the user's keys or the whole system, stays out of an archive
    // made to be sent. "-nw": a marked name is that name, never a pattern for others. "--": a
    // marked name beginning with "-" would otherwise be an option ("-m" deletes the originals).
    std::vector<std::string> arguments = {"-r", "-y", "-nw", written};
    // An archive made inside a marked directory leaves zip's own directory out of it.
    if (const std::string inside = PathBelow(directory, scratch.Path()); !inside.empty())
        arguments.insert(arguments.end(), {"-x", inside + "/"});
    arguments.push_back("--");
    arguments.insert(arguments.end(), names.begin(), names.end());
    ProgramOutcome run;
    {
        const auto progress = MakeCommandProgress("ZIP");
        run = RunWithProgress("zip", arguments, directory, *progress, IsZipProgressLine);
    }
    const std::string report = ZipReport(run);
    if (run.cancelled || run.status != 0) {
        platform::ShowMessage(report);
        return;
    }
    const int error = PutInPlace(written, archive, replacing);
    if (error != 0)
        platform::ShowMessage("compress is unsuccessful: cannot write " + archive + ": " + std::strerror(error));
    else if (!report.empty())
        platform::ShowMessage(report);
}

void UnpackWithUnzip(const std::string& archive, const std::string& target)
{
    std::optional<UnzipPlan> plan = PlanUnzip(archive, target);
    if (!plan)
        return;
    const bool overwrite = plan->MeetsExisting()
                           && platform::MessageDlg("overwrite existing files?", platform::MsgButtons::YesNoDefaultNo)
                                  == platform::MsgResult::Yes;
    if (!Fits(*plan, overwrite, archive, target))
        return;
    plan->Survey();
    ProgramOutcome run;
    {
        const auto progress = MakeCommandProgress("unZIP");
        // unzip itself never asks: the question whether to overwrite would read the end of its
        // input, and the one for a password the terminal the program was started from, if any.
        run = RunWithProgress("unzip", {overwrite ? "-o" : "-n", "-P", "", archive}, target, *progress,
                              IsUnzipProgressLine, plan->BytesToWrite(overwrite));
    }
    const std::vector<std::string> removed =
        run.cancelled || run.status > 1 ? plan->RemoveUnfinished() : std::vector<std::string>();
    const std::string report = UnzipReport(run, removed, plan->LinksLeadingOutside(), target);
    if (!report.empty())
        platform::ShowMessage(report);
}
