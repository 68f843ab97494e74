// The panel's commands that change files: delete, copy, move, rename and make directory.
#include "filemanager/CommandInProgress.h"
#include "filemanager/glform.h"
#include "filemanager/newdirdial.h"
#include "filemanager/renamdial.h"
#include "platform/fs/Path.h"
#include "platform/fs/RenameNoReplace.h"
#include "platform/shell/FileOperation.h"
#include "platform/ui/MessageService.h"

#include <QStatusBar>

#include <sys/stat.h>

namespace {

// A refusal has already said why nothing was done: a second box would only repeat it.
bool Unsuccessful(int result)
{
    // Any other result counts as a failure, and only then does a command show its own error box.
    return result != platform::OperationDone && result != platform::OperationRefused;
}

} // namespace

// The selected entries' names in listing order; "..", the parent entry, is left out even when it
// is selected.
std::vector<std::string> Tglfr::MarkedNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : dir.entries) {
        if (entry->selected && entry->name != "..")
            names.push_back(entry->name);
    }
    return names;
}

// Each marked name is joined to the listing's directory path.
std::vector<std::string> Tglfr::MarkedPaths() const
{
    std::vector<std::string> paths = MarkedNames();
    for (std::string& path : paths)
        path = platform::JoinPath(dir.path, path);
    return paths;
}

// Run at the end of each command that got as far as acting: it changes back to the listing's
// directory, re-reads the listing and clears the status bar.
void Tglfr::EndFileCommand()
{
    ChangeToListingDir();
    RefreshListing(true);
    StatusBar1->clearMessage();
}

void Tglfr::DeleteMarked(bool permanent)
{
    // Kept for the whole command; the main form's Defer uses CommandInProgress to hold back work
    // until the command has ended.
    const CommandInProgress running;
    if (!ChangeToListingDir())
        return;
    const std::vector<std::string> paths = MarkedPaths();
    if (paths.empty())
        return;
    // A false `permanent` asks platform::Delete for its non-permanent mode. With nothing marked,
    // the command returned above without any message, unlike copy and move.
    if (Unsuccessful(platform::Delete(paths, !permanent)))
        platform::ShowMessage("unsuccessful deletion");
    EndFileCommand();
}

// The shared body of copy and move. `operation` gets the marked paths and the target directory and
// returns a platform result code.
void Tglfr::TransferMarked(int (*operation)(const std::vector<std::string>&, const std::string&),
                           const std::string& targetDir, const char* noneMarked, const char* failed)
{
    const CommandInProgress running;
    if (!ChangeToListingDir())
        return;
    const std::vector<std::string> paths = MarkedPaths();
    if (paths.empty()) {
        platform::ShowMessage(noneMarked);
        return;
    }
    if (Unsuccessful(operation(paths, targetDir)))
        platform::ShowMessage(failed);
    EndFileCommand();
}

void Tglfr::CopyMarked(std::string targetDir)
{
    TransferMarked(&platform::Copy, targetDir, "No file selected", "unsuccessful copy");
}

void Tglfr::MoveMarked(std::string targetDir)
{
    TransferMarked(&platform::Move, targetDir, "No files selected", "unsuccessful move");
}

void Tglfr::RenameMarked()
{
    const CommandInProgress running;
    const std::vector<std::string> marked = MarkedNames();
    // Exactly one marked entry is needed. Its bare name is used, so it resolves against the
    // directory the process changes to below.
    if (marked.size() > 1) {
        platform::ShowMessage("select one item only");
        return;
    }
    if (marked.empty()) {
        platform::ShowMessage("No files selected");
        return;
    }
    const std::string& oldName = marked.front();
    TRenameDlg dialog(this);
    dialog.SetOldName(oldName);
    // The change happens after the dialog is built and before it runs, so the rename below works
    // with names relative to the listing's directory.
    if (!ChangeToListingDir())
        return;
    if (platform::messages().runModal(dialog) != QDialog::Accepted)
        return;
    // Any nonzero result is reported together with the old name.
    if (platform::RenameNoReplace(oldName, dialog.NewName()) != 0)
        platform::ShowMessage("unsuccessful rename: " + oldName);
    EndFileCommand();
}

void Tglfr::MakeDirectory()
{
    const CommandInProgress running;
    TMakedirDlg dialog(this);
    // Here the dialog runs before the directory change, so a cancelled dialog leaves the current
    // directory as it was.
    if (platform::messages().runModal(dialog) != QDialog::Accepted)
        return;
    if (!ChangeToListingDir())
        return;
    // The typed name resolves against the listing's directory unless it is absolute; the process
    // umask reduces the 0777 mode.
    if (mkdir(dialog.NewDirName().c_str(), 0777) != 0)
        platform::ShowMessage("unsuccessful directory creation");
    EndFileCommand();
}
