#pragma once

#include <string>
#include <vector>

// Packs `names`, taken in `directory`, into `archive` with zip, links stored as links, under
// a progress window with Cancel. The archive takes its place (replacing an existing one only
// when `replacing`: the user agreed) once zip has made it whole; a failed or stopped run
// leaves nothing behind and zip's words are shown.
void PackWithZip(const std::vector<std::string>& names, const std::string& directory, const std::string& archive,
                 bool replacing);

// Unpacks `archive` into `target`, the current directory, with unzip under a progress window
// with Cancel. Refused, with the reason, when the file is no archive unzip can unpack or its
// files do not fit into the room left; asks once before overwriting. A failed or stopped run
// removes what it left unfinished; unzip's words and the links made that lead outside the
// target are shown.
void UnpackWithUnzip(const std::string& archive, const std::string& target);
