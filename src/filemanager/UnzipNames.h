#pragma once

#include "filemanager/ZipDirectory.h"

#include <cstdint>
#include <string>

// What unzip (Info-ZIP 6.0) makes of an archive entry when it extracts it into the current
// directory, by the rules it follows: the name it writes, bytes as they reach the file system.
struct UnzipItem {
    enum Kind { Nothing, Directory, File, Link };
    Kind kind = Nothing;
    std::string path; // relative to the target; empty for Nothing
    std::uint64_t size = 0; // declared: a file's bytes, a link's text
};

// `nativeUtf8`: whether unzip runs under a UTF-8 character set (NativeIsUtf8), in which
// it writes Unicode path fields as they are; elsewhere it spells out what the character
// set cannot hold.
UnzipItem WhatUnzipMakes(const ZipEntry& entry, bool nativeUtf8);

// Whether this process's character set, which the programs it starts inherit, is UTF-8.
bool NativeIsUtf8();
