// The file and directory commands of the server engine: MKD, RMD, DELE, RNFR, RNTO, SIZE
// and MD5. Each acts, and finds what it reports, through the home's opener at the moment it
// runs: what is missing or leads out of the home is not there, answered 550.

#include "net/FtpSrv.h"

#include "net/FtpHomeFiles.h"
#include "net/FtpPath.h"
#include "net/NetMd5.h"
#include "platform/base/AsciiCase.h"

#include <cerrno>

using ftppath::Printable;

// Resolves the parameter to a path first and lets the owner's validate event judge it; the event
// starts from allowed and may clear it or change Path, and the changed path is what the caller
// goes on to use.
bool TFtpServer::AllowedPath(TFtpCtrlSocket* Client, const TFtpString& Params, ValidateTrigger Validate,
                             std::string& Path)
{
    Path = PathOf(Client, Params);
    bool allowed = true;
    (this->*Validate)(Client, Path, allowed);
    return allowed;
}

// Adds one rule to AllowedPath: the home itself is refused, so RMD, DELE, RNFR and RNTO never act
// on the root of the client's tree.
bool TFtpServer::AllowedEntryPath(TFtpCtrlSocket* Client, const TFtpString& Params, ValidateTrigger Validate,
                                  std::string& Path)
{
    // Checked after the owner's event, which may have changed the path. An empty name, which
    // no command acts on, gets its syntax error.
    return AllowedPath(Client, Params, Validate, Path)
           && (Params.empty() || !ftppath::IsHome(Client->HomePath(), Path));
}

void TFtpServer::CommandMKD(TFtpCtrlSocket* Client, TFtpString&, TFtpString& Params, TFtpString& Answer)
{
    if (!LoggedIn(Client, Answer))
        return;
    Client->CurrentCommand = ftpcMKD;
    try {
        const std::string home = Client->HomePath();
        const std::string path = PathOf(Client, Params);
        bool allowed = true;
        // The owner's event is asked before the empty name is checked, so a refused empty MKD
        // answers 550 rather than 501.
        TriggerMakeDirectory(Client, path, allowed);
        const std::string cannot = "550 '" + Printable(path) + "': can't create directory.";
        if (!allowed) {
            Answer = cannot;
        } else if (Params.empty()) {
            Answer = "501 Syntax error in parameter.";
        } else if (const int error = ftphome::MakeDirectory(home, path); error == 0) {
            Answer = "257 " + ftppath::Quoted(path) + " directory created.";
        } else {
            // On EEXIST the name is looked up again: if a file holds it, the reply says so, but an
            // existing directory, or a name that cannot be looked at, gets the plain can't-create
            // reply.
            const ftphome::Entry there = ftphome::Look(home, path);
            Answer = error == EEXIST && there.error == 0 && !there.directory()
                         ? "550 '" + Printable(path) + "': file or directory already exists."
                         : cannot;
        }
    } catch (const std::exception& E) {
        // Any exception from resolving or creating answers 550, with its message in place of the
        // path.
        Answer = "550 '" + Printable(E.what()) + "': can't create directory.";
    }
}

void TFtpServer::CommandRMD(TFtpCtrlSocket* Client, TFtpString&, TFtpString& Params, TFtpString& Answer)
{
    if (!LoggedIn(Client, Answer))
        return;
    Client->CurrentCommand = ftpcRMD;
    std::string path;
    if (!AllowedEntryPath(Client, Params, &TFtpServer::TriggerValidateRmd, path)) {
        // A refused RMD, or an attempt on the home, answers 500 and not 550.
        Answer = "500 Cannot remove directory.";
    } else if (Params.empty()) {
        Answer = "501 Syntax error in parameter.";
    } else if (ftphome::Look(Client->HomePath(), path).error != 0) {
        Answer = "550 '" + Printable(path) + "': no such directory.";
    } else if (ftphome::Remove(Client->HomePath(), path, true) != 0) {
        Answer = "550 '" + Printable(path) + "': can't remove directory.";
    } else {
        Answer = "250 '" + Printable(path) + "': directory removed.";
    }
}

void TFtpServer::CommandDELE(TFtpCtrlSocket* Client, TFtpString&, TFtpString& Params, TFtpString& Answer)
{
    if (!LoggedIn(Client, Answer))
        return;
    Client->CurrentCommand = ftpcDELE;
    std::string path;
    if (!AllowedEntryPath(Client, Params, &TFtpServer::TriggerValidateDele, path)) {
        Answer = "550 Cannot delete.";
    } else if (Params.empty()) {
        Answer = "501 Syntax error in parameter.";
    } else if (const ftphome::Entry entry = ftphome::Look(Client->HomePath(), path);
               entry.error != 0 || (entry.directory() && !entry.link)) {
        Answer = "550 '" + Printable(path) + "': no such file or directory.";
    } else if (ftphome::Remove(Client->HomePath(), path, false) != 0) {
        // A failed removal of an entry that exists answers 450, not 550.
        Answer = "450 File '" + Printable(path) + "' can't be deleted.";
    } else {
        Answer = "250 File '" + Printable(path) + "' deleted.";
    }
}

void TFtpServer::CommandRNFR(TFtpCtrlSocket* Client, TFtpString&, TFtpString& Params, TFtpString& Answer)
{
    if (!LoggedIn(Client, Answer))
        return;
    Client->CurrentCommand = ftpcRNFR;
    std::string path;
    // A refused or failed RNFR leaves RenameFrom as it was, so a later RNTO uses the last name
    // that RNFR did accept.
    if (!AllowedEntryPath(Client, Params, &TFtpServer::TriggerValidateRnFr, path)) {
        Answer = "500 Cannot RNFR.";
    } else if (Params.empty()) {
        Answer = "501 Syntax error is parameter.";
    } else if (ftphome::Look(Client->HomePath(), path).error != 0) {
        Answer = "550 '" + Printable(path) + "': no such file or directory.";
    } else {
        Client->RenameFrom = path;
        Answer = "350 File exists, ready for destination name.";
    }
}

void TFtpServer::CommandRNTO(TFtpCtrlSocket* Client, TFtpString&, TFtpString& Params, TFtpString& Answer)
{
    if (!LoggedIn(Client, Answer))
        return;
    Client->CurrentCommand = ftpcRNTO;
    const std::string home = Client->HomePath();
    std::string path;
    const bool allowed = AllowedEntryPath(Client, Params, &TFtpServer::TriggerValidateRnTo, path);
    const std::string& from = Client->RenameFrom;
    if (!allowed) {
        Answer = "500 Cannot RNTO.";
    } else if (Params.empty()) {
        Answer = "501 Syntax error in parameter.";
    } else if (ftphome::Look(home, path).error == 0) {
        Answer = "553 '" + Printable(path) + "': file already exists.";
    } else if (from.empty() || ftphome::Look(home, from).error != 0) {
        Answer = "550 '" + Printable(from) + "': no such file or directory.";
    } else {
        // RenameTo is recorded before the rename is tried, so it holds the target even when the
        // rename fails.
        Client->RenameTo = path;
        // Never replaces: a target that appeared meanwhile makes the rename fail. Both names
        // are resolved now, beneath the home: RNFR's judgement may be stale.
        const int error = ftphome::Rename(home, from, path);
        if (error == 0)
            Answer = "250 File '" + Printable(from) + "' renamed to '" + Printable(path) + "'.";
        else
            Answer = (error == ENOENT ? "550 File '" : "450 File '") + Printable(from) + "' can't be renamed.";
    }
}

void TFtpServer::CommandSIZE(TFtpCtrlSocket* Client, TFtpString&, TFtpString& Params, TFtpString& Answer)
{
    if (!LoggedIn(Client, Answer))
        return;
    Client->CurrentCommand = ftpcSIZE;
    try {
        std::string path;
        if (!AllowedPath(Client, Params, &TFtpServer::TriggerValidateSize, path)) {
            // A refused SIZE answers 501, not 550.
            Answer = "501 Permission Denied";
        } else if (Params.empty()) {
            Answer = "501 Syntax error in parameter.";
        } else if (const ftphome::Entry entry = ftphome::Look(Client->HomePath(), path);
                   entry.error != 0 || entry.directory()) {
            Answer = "550 Command failed: File not found.";
        } else {
            Answer = "213 " + std::to_string(entry.facts.size);
        }
    } catch (const std::exception& E) {
        Answer = "550 Command failed: " + Printable(E.what()) + ".";
    }
}

void TFtpServer::CommandMD5(TFtpCtrlSocket* Client, TFtpString&, TFtpString& Params, TFtpString& Answer)
{
    if (!LoggedIn(Client, Answer))
        return;
    Client->CurrentCommand = ftpcMD5;
    const std::string failed = "550 MD5 SUM failed : '";
    try {
        std::string path = PathOf(Client, Params);
        std::string sum;
        bool allowed = true;
        // The owner's event may supply the digest itself in sum; then the file is never opened.
        TriggerCalculateMd5(Client, path, sum, allowed);
        if (!allowed) {
            Answer = "500 Cannot RETR.";
            return;
        }
        // The reply names the parameter as the client sent it, not the resolved path.
        const std::string named = "251 \"" + Printable(Params) + "\" ";
        if (!sum.empty()) {
            // A supplied digest is upper-cased before it is sent.
            Answer = named + Printable(platform::AsciiUpperCase(sum));
            return;
        }
        platform::FileDescriptor file;
        try {
            // Only a regular file beneath the home is opened; an open that fails for any other
            // cause answers with the error's own message.
            file = ftphome::OpenRegularFile(Client->HomePath(), path, platform::FileAccess::Read);
        } catch (const platform::FileOpenError& E) {
            // A missing name and a directory both answer no such file.
            Answer = E.errorNumber() == ENOENT || E.errorNumber() == EISDIR
                         ? "550 '" + Printable(Params) + "': no such file."
                         : failed + Printable(E.what()) + "'.";
            return;
        }
        // Read away from the loop: a large file holds no other client, and this one gets its
        // one reply when the digest is made.
        AwaitReply(Client, [file = std::make_shared<platform::FileDescriptor>(std::move(file)), path, named,
                            failed](const std::atomic<bool>& Stopped) {
            try {
                // Stopped is handed to the digest so it can see the flag while it reads; the
                // descriptor sits in a shared_ptr, so the callable keeps it open until the digest
                // ends.
                return named + DescriptorMD5(file->get(), path, &Stopped);
            } catch (const std::exception& E) {
                // A read that fails inside the callable still gives the client its one reply, in
                // the same form as a failed open.
                return failed + Printable(E.what()) + "'.";
            }
        });
    } catch (const std::exception& E) {
        // Anything thrown before the read is handed off, such as while resolving the path or in
        // the owner's event, answers in the same failed form.
        Answer = failed + Printable(E.what()) + "'.";
    }
}
