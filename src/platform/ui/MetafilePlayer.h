#pragma once

#include "platform/ui/MetafileLayout.h"

#include <QImage>

#include <cstdint>
#include <string>

namespace platform {

enum class MetafileKind { Wmf, Emf };

// pelvaxon-metafile beside the running executable (its resolved path): an installed program
// runs its own player and no other.
std::string MetafilePlayerPath();

// The checked metafile drawn into pixels by `player`, which runs the metafile libraries and
// the rendering of what they make in a process of its own, bounded in memory and time: they
// crash or loop on some hostile files, and that must end with their process, not ours. The
// image is the layout's size (the drawing's own when the layout gives none, held to the
// picture size limit), transparent where nothing is drawn. Throws platform::Exception with
// the reason alone (the player's own, "playing it took longer than 10 seconds", "the
// metafile player ended on signal 11", "cannot show metafiles: PATH is missing", "... PATH
// cannot be run (Permission denied)", "cannot start PATH: ..."); the caller names the file.
QImage DrawMetafile(MetafileKind kind, const MetafileLayout& layout, const std::string& player = MetafilePlayerPath());

// The whole of an open file, read from its start: a metafile, or the player's answer.
// Throws platform::Exception "WHAT is too large (N bytes)" past `limit`, or with the
// system's reason when it cannot be read.
std::string ReadWholeFile(int file, std::int64_t limit, const std::string& what);

} // namespace platform
