// The small journals a run keeps in TICS (covering notes, announcements): read whole once,
// appended a piece at a time.
#pragma once

#include <string>

struct Run;

/// Reads the journal at `path` whole: true with its bytes (none when there is no journal) and
/// `cut` telling whether a kill left its last line cut; false (logged) when it cannot be read.
bool read_journal_file(Run& base, const std::string& path, std::string& bytes, bool& cut);

/// Appends `text` in one write, closing a cut last line first; `cut` then says whether a failed
/// write may have left part of a line.
bool append_journal_file(const std::string& path, const std::string& text, bool& cut);
