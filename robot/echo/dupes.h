// The files the toss has taken, remembered for DUPEDAYS days, so that the same file sent twice
// (the same area, name, size and CRC-32) is stored, sent on and described only once.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct EchoRun;

/// One tossed file as the dupe check knows it.
struct DupeKey {
  std::string area;
  std::string file;
  long long size = 0;
  std::uint32_t crc = 0;  ///< the standard CRC-32 of the file's bytes
};

/// What one run knows of the remembered files.
struct DupeStore {
  bool loaded = false;
  std::set<std::string> keys;
  /// "<AREA> <FILE>" (upper case) -> the Replaces its last TIC had, for those that had one.
  std::map<std::string, std::string> replaces;
  std::vector<std::string> lines;    ///< the record's lines still within DUPEDAYS
  std::vector<std::string> pending;  ///< lines for files taken since the last append
  bool expired = false;              ///< the record holds lines older than DUPEDAYS
  bool cut = false;                  ///< its last line is cut: the next append closes it first
};

/// The record file in tics_dir; no search of the program matches its name.
std::string dupe_record_path(const EchoRun& run);

/// True when DUPEDAYS is not 0 and the file was tossed within DUPEDAYS days.
bool dupe_known(EchoRun& run, DupeStore& dupes, const DupeKey& key);

/// Remembers a file taken now (on the disk with the next dupe_append), and the Replaces of its
/// TIC beside it ("" for none).
void dupe_remember(EchoRun& run, DupeStore& dupes, const DupeKey& key,
                   const std::string& replaces = "");

/// Appends the files taken since the last call to the record, in one write. False (logged) when
/// that failed; they are tried again with the next call.
bool dupe_append(EchoRun& run, DupeStore& dupes);

/// The Replaces that the TIC of the file of the area had when it was tossed within DUPEDAYS, as
/// the record remembers it; "" when none is known.
std::string dupe_replaces(EchoRun& run, DupeStore& dupes, const std::string& area,
                          const std::string& file);

/// Once per run: rewrites the record without the lines older than DUPEDAYS, when it has some.
void dupe_compact(EchoRun& run, DupeStore& dupes);
