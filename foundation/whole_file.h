// Files written whole or not at all: a reader (or a later run) sees the old text or the new one,
// never a part, and a link planted beside the file cannot redirect the write.
#pragma once

#include <string>

// Writes text to path through the temporary path + ".new": a leftover there (a file, or a link
// planted there) is removed first, the temporary is created anew without following a link,
// written, synced and renamed over path, and the directory is synced so that the rename lasts.
// Returns 0, or the errno of the step that failed; then path is untouched and the temporary
// removed.
int write_whole(const std::string& path, const std::string& text);

