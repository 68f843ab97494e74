#pragma once

// Paths the FTP engine builds from what a client names, by their text alone: whether they
// lead anywhere is for the home's opener (FtpHomeFiles.h) to find when they are used. Only
// "/" separates names; a backslash is a byte of a name like any other.

#include <string>
#include <string_view>

namespace ftppath {

// Whether the text begins with two separators, as a share on another machine does.
bool IsUNC(std::string_view text);
// Whether a component of the path is "." or "..".
bool HasDotComponent(std::string_view path);

// The path with "." and ".." resolved by their text alone (never above "/") and repeated
// "/" folded. A relative path is taken from "/". The result ends in "/" when the input
// did or its last component was "." or "..", so a directory stays recognisable.
std::string Normalized(std::string_view path);

// The directory form: normalised, ending in "/".
std::string AsDirectory(std::string_view path);

// Whether the path lies inside the home by its whole components. A home that is not named
// holds nothing.
bool InsideHome(std::string_view home, std::string_view path);
// Whether the path names the home itself, however it is spelt.
bool IsHome(std::string_view home, std::string_view path);

// CR and LF would start a new reply line when a name is placed in an answer.
std::string Printable(std::string_view name);
// The path between double quotes as a 257 reply gives it (RFC 959): a quote inside doubled.
std::string Quoted(std::string_view path);

} // namespace ftppath
