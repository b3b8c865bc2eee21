// The covering notes of files sent through the outbound: one netmail per link and run listing
// every file sent to it, kept owed in a journal in TICS until it is written.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "robot/core/address.h"
#include "robot/core/text.h"

struct EchoRun;
struct TicRecord;

/// One file as its notes list it (the TIC's texts as received).
struct NoteFile {
  std::string area;
  std::string name;
  std::string desc;
  TextList ldesc;
  long long size = -1;
};

/// One file sent to one link, owed a mention in the link's note until `done`.
struct NoteLine {
  int file = 0;      ///< its NoteFile
  std::string from;  ///< the address the note comes from, as format_address gives it
  std::string link;
  bool done = false;
};

/// The journal of owed notes as the run knows it: read once, on its first use.
struct CoveringNotes {
  bool loaded = false;
  bool cut = false;  ///< the journal's last line is cut: it is closed before the next append
  std::map<int, NoteFile> files;
  std::vector<NoteLine> lines;
  /// "link area file" of every line, written or not: what a killed run's resumption asks.
  std::set<std::string> noted;
  int next_file = 1;
  int current_file = 0;  ///< the file of the forward in hand, 0 until its first line
};

/// The journal's path (a DOS text in tics_dir).
std::string covering_notes_path(EchoRun& run);

/// A new file is being sent on: the next owed note begins its entry.
void begin_note_file(EchoRun& run);

/// Notes in the journal, in one append, that `link` was sent `tic.file` (lying at `file_path`)
/// and is owed its mention in a note from `sender`. False when the journal cannot be written.
bool owe_covering_note(EchoRun& run, const TicRecord& tic, const std::string& file_path,
                       const FidoAddress& sender, const FidoAddress& link);

/// True when the journal holds (or held in this run) the note of `file` of `area` for `link`.
bool covering_note_noted(EchoRun& run, const FidoAddress& link, const std::string& area,
                         const std::string& file);

/// Writes the owed notes, one per link (more only where one would pass the size of a message),
/// each noted done as it is written. The first note that cannot be written ends the pass: its
/// lines and those after it stay owed, and one log line says so. With `may_remove` the journal
/// is then removed (everything written) or rewritten with only what is owed.
void write_covering_notes(EchoRun& run, bool may_remove);
