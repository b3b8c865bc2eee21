// The small journals a run keeps in TICS (covering notes, announcements): read whole once,
// appended a piece at a time.
#pragma once

#include <string>
#include <string_view>

struct Run;

/// Reads the journal at `path` whole: true with its bytes (none when there is no journal) and
/// `cut` telling whether a kill left its last line cut; false (logged) when it cannot be read.
bool read_journal_file(Run& base, const std::string& path, std::string& bytes, bool& cut);

/// Appends `text` in one write, closing a cut last line first; `cut` then says whether a failed
/// write may have left part of a line.
bool append_journal_file(const std::string& path, const std::string& text, bool& cut);

/// Appends a value as one line of a journal or record: a line end inside it would start a line
/// of its own, so it becomes a blank. A line ending in CAN would be taken for a cut one closed
/// by cut_line_end, so a blank follows such a value (a reader drops it again).
void append_journal_line(std::string& out, std::string_view value);

/// The word of `line` at `pos` up to the next blank; `pos` moves past that blank.
std::string next_journal_word(const std::string& line, std::size_t& pos);
