// Packing the marked entries into a zip archive and unpacking one: the dialogs and questions
// before the zip and unzip programs run.
#include "filemanager/ArchiveRuns.h"
#include "filemanager/CommandInProgress.h"
#include "filemanager/glform.h"
#include "filemanager/zipdial.h"
#include "platform/base/FileDescriptor.h"
#include "platform/fs/CurrentDir.h"
#include "platform/fs/Path.h"
#include "platform/ui/MessageService.h"

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

bool IsDirectory(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool Confirmed(const std::string& question)
{
    return platform::MessageDlg(question, platform::MsgButtons::YesCancel) == platform::MsgResult::Yes;
}

std::string UpToLastDot(const std::string& name)
{
    return name.substr(0, name.rfind('.'));
}

// Whether the program could be written to a new file of that name: made and removed again.
bool CanCreate(const std::string& path)
{
    const platform::FileDescriptor probe(open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
    if (!probe)
        return false;
    unlink(path.c_str());
    return true;
}

// A name typed into the dialog is taken in the panel's directory.
std::string InDirectory(const std::string& directory, const std::string& typed)
{
    return !typed.empty() && typed.front() == '/' ? typed : platform::JoinPath(directory, typed);
}

void UnmarkParent(Tdir& dir)
{
    for (const auto& entry : dir.entries) {
        if (entry->name == "..")
            entry->selected = false;
    }
}

// The archive's name without ".zip": the one entry's up to its last dot; for several, the
// directory's, or at the root the volume label, else "pelvaxon".
std::string ProposedArchiveBase(const std::vector<std::string>& names, const Tdir& dir)
{
    if (names.size() == 1)
        return UpToLastDot(names.front());
    const std::string last = platform::FileNameOf(dir.path);
    const std::string base = last.empty() ? dir.volume : UpToLastDot(last);
    return base.empty() ? "pelvaxon" : base;
}

// Makes a missing directory once the user agrees; false, said why, when not made.
bool MadeDirectory(const std::string& directory)
{
    if (!Confirmed(directory + " directory does not exist, try to create?"))
        return false;
    if (mkdir(directory.c_str(), 0777) != 0) {
        platform::ShowMessage("Error creating directory " + directory);
        return false;
    }
    return true;
}

// Whether the archive can be written once the user agreed to what that needs: replacing an
// existing one, or making its directory. False, said why, when it cannot.
bool PrepareArchive(const std::string& archive)
{
    if (Exists(archive)) {
        if (!Confirmed(archive + " file already exists, overwrite?"))
            return false;
        if (IsDirectory(archive)) {
            platform::ShowMessage("Error deleting zipfile");
            return false;
        }
        return true;
    }
    const std::string directory = platform::DirectoryOf(archive);
    if (!IsDirectory(directory) && !MadeDirectory(directory))
        return false;
    if (!CanCreate(archive)) {
        platform::ShowMessage("Error creating zipfile");
        return false;
    }
    return true;
}

} // namespace

void Tglfr::RefreshSiblingThenThis()
{
    if (!platform::ChangeDir(otherPanel->dir.path)) {
        platform::ShowMessage("cannot change to current dir: " + otherPanel->dir.path);
        return;
    }
    otherPanel->RefreshListing(true);
    if (ChangeToListingDir())
        RefreshListing(true);
}

std::optional<std::string> Tglfr::AskZipPath(const std::string& proposedName, const std::string& title)
{
    if (!ChangeToListingDir())
        return std::nullopt;
    if (!otherPanel) {
        platform::ShowMessage("other window is not valid");
        return std::nullopt;
    }
    TzipDlg dialog(this);
    dialog.SetDirName(platform::WithTrailingSeparator(otherPanel->dir.path) + proposedName);
    dialog.SetTitle(title);
    if (platform::messages().runModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    return InDirectory(dir.path, dialog.DirName());
}

void Tglfr::ZIP1Click()
{
    const CommandInProgress running;
    UnmarkParent(dir);
    const std::vector<std::string> names = MarkedNames();
    if (names.empty()) {
        platform::ShowMessage("No files selected");
        EndFileCommand();
        return;
    }
    const std::optional<std::string> archive = AskZipPath(ProposedArchiveBase(names, dir) + ".zip",
                                                          "Pelvaxon - ZIP selected file(s) to file");
    if (!archive)
        return;
    const bool replacing = Exists(*archive);
    if (!PrepareArchive(*archive)) {
        EndFileCommand();
        return;
    }
    PackWithZip(names, dir.path, *archive, replacing);
    RefreshSiblingThenThis();
}

void Tglfr::unZIP1Click()
{
    const CommandInProgress running;
    UnmarkParent(dir);
    const std::vector<std::string> names = MarkedNames();
    if (names.size() != 1) {
        platform::ShowMessage(names.empty() ? "No file selected" : "More than one file is selected");
        EndFileCommand();
        return;
    }
    const std::optional<std::string> chosen = AskZipPath({}, "Pelvaxon - unZIP selected file to directory");
    if (!chosen)
        return;
    const std::string& target = *chosen;
    if (!IsDirectory(target) && !MadeDirectory(target)) {
        EndFileCommand();
        return;
    }
    if (!platform::ChangeDir(target)) {
        platform::ShowMessage("cannot change to current dir: " + target);
        return;
    }
    UnpackWithUnzip(platform::JoinPath(dir.path, names.front()), target);
    RefreshSiblingThenThis();
}
