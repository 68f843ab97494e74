#pragma once

#include "filemanager/UnzipNames.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What unZIP will make in its target, looked at before unzip runs and again after it has,
// so that what the run made is told from what was there.
class UnzipPlan {
public:
    // Reads the archive's directory; throws ZipDirectoryError or platform::Exception, whose
    // text says why the archive cannot be unpacked.
    UnzipPlan(const std::string& archive, const std::string& target);

    // Whether something is already where unzip is to write a file or a link.
    bool MeetsExisting() const;
    // The bytes of the files and links unzip is to write; with `overwrite` false, those in
    // the way are skipped, as unzip -n skips them.
    std::uint64_t BytesToWrite(bool overwrite) const;
    // The room that takes on a file system of `block`-byte blocks, new directories included,
    // less what the files it replaces free.
    std::uint64_t RoomNeeded(bool overwrite, std::uint64_t block) const;

    // Notes what is in the target now; the plan does so when made, and again right before the run.
    void Survey();
    // After a failed or stopped run: removes what unzip made and left unfinished (a file of
    // another size than its entry declares, a link still a stand-in file) and gives their paths.
    std::vector<std::string> RemoveUnfinished() const;
    // The links the run made that lead outside the target, each as "path -> link text".
    std::vector<std::string> LinksLeadingOutside() const;

private:
    struct Identity {
        dev_t device;
        ino_t inode;
        struct timespec changed;
        std::uint64_t freedWhenReplaced; // the room of a file no other name holds
    };
    struct Planned {
        UnzipItem item;
        std::optional<Identity> before;
    };

    std::string FullPath(const Planned& planned) const;
    // Whether the run made what is at the item's place now; its status in *status.
    bool MadeByRun(const Planned& planned, struct stat* status) const;

    std::string target_;
    std::vector<Planned> items_;
};

// The room free for the user's files on the file system of `directory` and its block size;
// nothing when it cannot be told.
struct FreeRoom {
    std::uint64_t bytes;
    std::uint64_t block;
};
std::optional<FreeRoom> FreeRoomAt(const std::string& directory);
