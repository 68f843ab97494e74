/*
 * Predicts from the archive's directory what unzip will make in a target, then tells what a run
 * made from what was already there. The constructor maps each entry through WhatUnzipMakes,
 * dropping Nothing. Survey records the device, inode and change time of whatever is at each place.
 * The size questions read those records before the run. Afterwards MadeByRun compares against
 * them, so RemoveUnfinished and LinksLeadingOutside touch only what the run made; Survey must run
 * again right before the run for that to hold.
 */
#include "filemanager/UnzipPlan.h"

#include "platform/fs/Path.h"

#include <climits>
#include <cstdlib>
#include <deque>

#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// A chain of links longer than the system follows leads nowhere.
constexpr int mostLinksFollowed = 40;

// Whole blocks, rounded up: size 5000 with block 4096 gives 8192, size 0 gives 0, and block 0
// leaves the size as it is.
std::uint64_t RoundedUp(std::uint64_t size, std::uint64_t block)
{
    return block == 0 ? size : (size / block + (size % block != 0)) * block;
}

// Empty pieces are skipped, so "/a//b/" gives {"a", "b"}. The loop runs through start == size so
// that a last component without a trailing "/" is still taken.
std::deque<std::string> Components(const std::string& path)
{
    std::deque<std::string> components;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            components.emplace_back(path, start, end - start);
        start = end + 1;
    }
    return components;
}

std::string Joined(const std::deque<std::string>& components)
{
    std::string path;
    for (const std::string& component : components)
        path += "/" + component;
    // No components means the root.
    return path.empty() ? "/" : path;
}

std::optional<std::string> LinkText(const std::string& path)
{
    std::string text(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), text.data(), text.size());
    // Nothing when the path is not a link or cannot be read; readlink does not end the text with a
    // zero byte, so it is cut to the length returned.
    if (length < 0)
        return std::nullopt;
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string RealPath(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    // When realpath fails, for example on a path that does not exist, the path is used as given.
    const std::string result = real ? real : path;
    std::free(real);
    return result;
}

// Where following the link leads, following the links on the way as the system would;
// a place that does not exist is taken as its name says.
std::string WhereLinkLeads(const std::string& link, const std::string& text)
{
    // A relative text starts from the link's directory with its own links resolved, an absolute
    // one from the root; `text` must not be empty.
    std::deque<std::string> at =
        text.front() == '/' ? std::deque<std::string>() : Components(RealPath(platform::DirectoryOf(link)));
    std::deque<std::string> rest = Components(text);
    for (int hops = 0; !rest.empty();) {
        std::string component = std::move(rest.front());
        rest.pop_front();
        if (component == ".")
            continue;
        if (component == "..") {
            // ".." at the root stays at the root, as the system takes it.
            if (!at.empty())
                at.pop_back();
            continue;
        }
        at.push_back(std::move(component));
        struct stat status {};
        // A missing place or one that is not a link is taken by its name, and so is any link
        // beyond the 40th.
        if (lstat(Joined(at).c_str(), &status) != 0 || !S_ISLNK(status.st_mode) || ++hops > mostLinksFollowed)
            continue;
        const std::optional<std::string> next = LinkText(Joined(at));
        // The link's own name gives way to its text, whose components go ahead of the rest.
        // Example: at /t/a, link "b" with text "../c" and rest "x" goes on from /t/a with
        // "../c/x", ending at /t/c/x.
        at.pop_back();
        if (!next || next->empty())
            continue;
        if (next->front() == '/')
            at.clear();
        const std::deque<std::string> inserted = Components(*next);
        rest.insert(rest.begin(), inserted.begin(), inserted.end());
    }
    return Joined(at);
}

} // namespace

UnzipPlan::UnzipPlan(const std::string& archive, const std::string& target) : target_(target)
{
    // Read once, so every entry's name is made under the same character set.
    const bool nativeUtf8 = NativeIsUtf8();
    for (const ZipEntry& entry : ReadZipDirectory(archive)) {
        UnzipItem item = WhatUnzipMakes(entry, nativeUtf8);
        if (item.kind != UnzipItem::Nothing)
            items_.push_back({std::move(item), std::nullopt});
    }
    Survey();
}

std::string UnzipPlan::FullPath(const Planned& planned) const
{
    return platform::JoinPath(target_, planned.item.path);
}

void UnzipPlan::Survey()
{
    for (Planned& planned : items_) {
        struct stat status {};
        // Cleared first, so a place emptied since the last survey no longer counts as taken.
        planned.before.reset();
        if (lstat(FullPath(planned).c_str(), &status) == 0)
            planned.before = Identity{status.st_dev, status.st_ino, status.st_ctim,
                                      S_ISREG(status.st_mode) && status.st_nlink == 1
                                          ? static_cast<std::uint64_t>(status.st_blocks) * 512
                                          : 0};
    }
}

bool UnzipPlan::MeetsExisting() const
{
    for (const Planned& planned : items_) {
        // An existing directory does not count: unzip writes into it.
        if (planned.item.kind != UnzipItem::Directory && planned.before)
            return true;
    }
    return false;
}

std::uint64_t UnzipPlan::BytesToWrite(bool overwrite) const
{
    std::uint64_t bytes = 0;
    for (const Planned& planned : items_) {
        if (planned.item.kind != UnzipItem::Directory && (overwrite || !planned.before))
            bytes += planned.item.size;
    }
    return bytes;
}

std::uint64_t UnzipPlan::RoomNeeded(bool overwrite, std::uint64_t block) const
{
    std::uint64_t room = 0;
    std::uint64_t freed = 0;
    for (const Planned& planned : items_) {
        if (planned.item.kind == UnzipItem::Directory) {
            // A new directory is counted as one block; one already there costs nothing.
            room += planned.before ? 0 : block;
        } else if (!planned.before) {
            room += RoundedUp(planned.item.size, block);
        } else if (overwrite) {
            // unzip removes the file it replaces before it writes the new one.
            room += RoundedUp(planned.item.size, block);
            freed += planned.before->freedWhenReplaced;
        }
    }
    // Clamped at zero. Example, block 4096: a new 5000-byte file (8192) and an overwritten
    // 100-byte file freeing 4096 give room 12288, freed 4096, needed 8192.
    return room > freed ? room - freed : 0;
}

bool UnzipPlan::MadeByRun(const Planned& planned, struct stat* status) const
{
    if (lstat(FullPath(planned).c_str(), status) != 0)
        return false;
    const std::optional<Identity>& before = planned.before;
    // No record means the place was empty at the survey, so anything there now is the run's; a
    // changed device, inode or change time also marks it as the run's.
    return !before || before->device != status->st_dev || before->inode != status->st_ino
           || before->changed.tv_sec != status->st_ctim.tv_sec || before->changed.tv_nsec != status->st_ctim.tv_nsec;
}

std::vector<std::string> UnzipPlan::RemoveUnfinished() const
{
    std::vector<std::string> removed;
    for (const Planned& planned : items_) {
        struct stat status {};
        if (planned.item.kind == UnzipItem::Directory || !MadeByRun(planned, &status) || !S_ISREG(status.st_mode))
            continue;
        // unzip writes a link's text into a file of its name first and makes the link once all files are out.
        const bool unfinished =
            planned.item.kind == UnzipItem::Link || static_cast<std::uint64_t>(status.st_size) != planned.item.size;
        // Only paths unlink actually removed are reported.
        if (unfinished && unlink(FullPath(planned).c_str()) == 0)
            removed.push_back(planned.item.path);
    }
    return removed;
}

std::vector<std::string> UnzipPlan::LinksLeadingOutside() const
{
    std::vector<std::string> outside;
    // Resolved so that it is spelled as WhereLinkLeads spells destinations.
    const std::string realTarget = RealPath(target_);
    for (const Planned& planned : items_) {
        struct stat status {};
        if (planned.item.kind != UnzipItem::Link || !MadeByRun(planned, &status) || !S_ISLNK(status.st_mode))
            continue;
        const std::optional<std::string> text = LinkText(FullPath(planned));
        // A link leading to the target itself or anywhere inside it is not reported.
        if (text && !text->empty() && !platform::IsAncestorOrSame(realTarget, WhereLinkLeads(FullPath(planned), *text)))
            outside.push_back(planned.item.path + " -> " + *text);
    }
    return outside;
}

std::optional<FreeRoom> FreeRoomAt(const std::string& directory)
{
    struct statvfs room {};
    if (statvfs(directory.c_str(), &room) != 0)
        return std::nullopt;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize.
    return FreeRoom{static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize, room.f_frsize};
}
