#pragma once

#include <QString>

#include <string_view>

// Bytes a peer sent, as shown on one line: UTF-8 when they are valid UTF-8, else Latin-1,
// without CRs; control characters (tab aside), line and paragraph separators and the
// bidirectional marks, embeddings, overrides and isolates become U+FFFD.
QString PeerText(std::string_view bytes);
