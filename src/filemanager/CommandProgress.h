#pragma once

#include "platform/shell/FileOperation.h"

#include <functional>
#include <memory>
#include <string>

// The progress window of a long panel command (compare, ZIP, unZIP), as copy and move show
// it: the program's progress dialog with Cancel, or what a test puts in its place.
std::unique_ptr<platform::OperationProgress> MakeCommandProgress(const std::string& title);

using CommandProgressSource = std::function<std::unique_ptr<platform::OperationProgress>(const std::string& title)>;
// Puts a source of progress windows in place of the dialog (none: the dialog again) and
// gives back the one it replaces.
CommandProgressSource SetCommandProgressSource(CommandProgressSource source);
