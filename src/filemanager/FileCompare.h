#pragma once

#include "platform/shell/FileOperation.h"

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

// How a file's bytes are read; a test puts a failing reader in.
using BlockReader = std::function<ssize_t(int fd, char* buffer, std::size_t size)>;
ssize_t ReadFromDescriptor(int fd, char* buffer, std::size_t size);

enum class CompareResult {
    Identical, // the same bytes up to the length of the shorter file
    Different,
    Failed, // no verdict: a file could not be opened or read (the user has been told which), or the user stopped
};

// Compares two regular files by their bytes up to the length of the shorter one; a file
// that cannot be opened gives "can't open: " and one that fails to read "can't read: ".
// `progress` counts off the bytes compared and stops the comparison when the user says so.
CompareResult CompareFiles(const std::string& first, const std::string& second, platform::OperationProgress& progress,
                           const BlockReader& read = ReadFromDescriptor);
// The same under the command's progress window ("compare"), shown when it lasts.
CompareResult CompareFiles(const std::string& first, const std::string& second);
