// The announcements of stored files (ANNOUNCE): each file noted in a journal in TICS as it is
// stored, the announcements written from it at the run's end, the journal removed once they are
// on the disk. A killed run's announcements are written by the next run, once.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "robot/core/text.h"

struct AreaRecord;
struct EchoRun;
struct GlobalSettings;
struct TossRecord;

/// One stored file as its announcements show it.
struct AnnouncedFile {
  std::string area;
  std::string area_desc;
  std::string name;
  std::string desc;
  TextList ldesc;
  std::string origin;
  std::string date;  ///< the day it was stored, YYYY-MM-DD
  long long size = -1;
  std::set<std::string> done;  ///< the targets it was announced to
};

/// The journal as the run knows it: read once, on its first use.
struct Announcements {
  bool loaded = false;
  bool cut = false;  ///< the journal's last line is cut: it is closed before the next append
  std::map<int, AnnouncedFile> files;  ///< by number, which is the order of arrival
  std::set<std::string> keys;          ///< the records whose files the journal holds
  int next_file = 1;
};

/// ANNOUNCEPACKETS ending in a backslash; "" when not set.
std::string announce_packets_directory(const GlobalSettings& settings);

/// The journal's path (a DOS text in tics_dir).
std::string announce_journal_path(EchoRun& run);

/// Notes the file of `record`, now stored in its `area`, for the announcements of the run's end
/// (when an ANNOUNCE mask matches its area), and then the record's step. Once per record: a
/// record taken up again, or a file sent again, adds nothing. Sets `record.announced` unless
/// the journal could not be written: then the record is to stay for the next run.
void owe_announcement(EchoRun& run, TossRecord& record, const AreaRecord& area);

/// Writes what the journal owes, one announcement per target (more where one would pass the
/// size of a message), each noted done as it is written. A netmail that cannot be written (no
/// message number left) stays owed, with one log line. With `may_remove` the journal is then
/// removed (everything written) or rewritten with only what is owed.
void write_announcements(EchoRun& run, bool may_remove);
