/*
 * Text-level helpers for FTP paths: spotting a leading double slash or a dot component, folding a
 * path to an absolute form without dots, comparing it with a home, and making names fit for a
 * reply line.
 */
#include "net/FtpPath.h"

#include "platform/fs/Path.h"

#include <vector>

namespace ftppath {

bool IsUNC(std::string_view text)
{
    return text.size() > 1 && text[0] == '/' && text[1] == '/';
}

bool HasDotComponent(std::string_view path)
{
    // Runs up to at == size so the empty part after a final slash is also seen; "a/.." is true,
    // "a..b" is false.
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(at, end - at);
        if (part == "." || part == "..")
            return true;
        at = end + 1;
    }
    return false;
}

std::string Normalized(std::string_view path)
{
    // With no slash rfind gives npos and npos + 1 wraps to 0, so last is the whole path.
    const std::string_view last = path.substr(path.rfind('/') + 1);
    // A path ending in a slash, "." or ".." keeps a trailing slash: "/a/b/../c/" gives "/a/c/",
    // "a/./b" gives "/a/b", and "" gives "/".
    const bool directory = last.empty() || last == "." || last == "..";
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(at, end - at);
        if (part == "..") {
            // ".." at the top is dropped, so no path climbs above "/".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string result = "/";
    for (const std::string_view part : parts) {
        result += part;
        result += '/';
    }
    if (!directory && result.size() > 1)
        result.pop_back();
    return result;
}

std::string AsDirectory(std::string_view path)
{
    return platform::WithTrailingSeparator(Normalized(path));
}

bool InsideHome(std::string_view home, std::string_view path)
{
    return !home.empty() && platform::IsAncestorOrSame(Normalized(home), Normalized(path));
}

bool IsHome(std::string_view home, std::string_view path)
{
    // Both sides compared as directories, so "/home/u" and "/home/u/" match.
    return !home.empty() && AsDirectory(path) == AsDirectory(home);
}

std::string Printable(std::string_view name)
{
    std::string result(name);
    for (char& c : result)
        if (c == '\r' || c == '\n')
            c = '?';
    return result;
}

std::string Quoted(std::string_view path)
{
    std::string result = "\"";
    for (const char c : Printable(path)) {
        result += c;
        // An embedded quote is doubled: a"b is sent as "a""b".
        if (c == '"')
            result += '"';
    }
    return result + '"';
}

} // namespace ftppath
