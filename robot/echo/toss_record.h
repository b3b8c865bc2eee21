// The resumption records of accepted TICs: what the toss decided for each and how far it got,
// so that the next run finishes the work of a run that was killed on the way. The TICs of one
// batch share one record file: a file made and deleted per TIC would cost more than its work.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "robot/core/settings.h"
#include "robot/echo/tic.h"

/// One accepted TIC on its way from the inbound into its area and out to the links.
struct TossRecord {
  std::string record_path;  ///< the record file in tics_dir (a DOS text), "" before it is written
  /// Its number among the records of that file (from 1); 0 in a file of one record without
  /// numbers, a layout that is read but no longer written.
  int entry = 0;
  std::string tic_path;     ///< the inbound TIC (inbound_dir followed by its name)
  long long tic_size = 0;   ///< the inbound TIC's length and the CRC of its bytes, which tell
  std::uint32_t tic_crc = 0;  ///< it apart from a later TIC of the same name
  std::string area;         ///< the area's tag
  std::string receiving;    ///< the own address the TIC came in on, in full
  std::string sender;       ///< the link it came from, in full
  std::string area_dir;     ///< the area directory, ending in a backslash
  std::string target;       ///< the file's name in the area directory
  long long file_size = -1;    ///< the file's length and standard CRC-32, as the dupe check
  std::uint32_t file_crc = 0;  ///< remembers it (-1: not known)
  TicRecord tic;            ///< the TIC as read (without its password)
  /// The sysop hatched the file: there is no inbound TIC, tic_path names the file as given.
  bool hatched = false;
  /// A file sent again on a link's request: only this link (full address) gets it; the file
  /// is in its area already and needs no description.
  std::string resend_to;

  bool moved = false;       ///< the file lies in the area directory
  std::string old_file;     ///< what its Replaces lets go, deleted once it moved
  std::set<std::string> done_links;  ///< served, or never to be served (full addresses)
  /// Files written for a link that was not served whole yet: "<address> <path>" each.
  std::vector<std::pair<std::string, std::string>> link_files;
  bool described = false;   ///< its entry is in the description list (or needs none)
  bool announced = false;   ///< its file is noted for the announcements (or needs none)

  /// Step lines kept for the next write of the record (never read back).
  std::string pending_steps;
};

/// The extension of record files: no search for TICs, messages or queues matches it.
extern const std::string toss_record_extension;

/// Size and CRC of the file's bytes; false when it cannot be read.
bool toss_tic_identity(const std::string& tic_path, long long& size, std::uint32_t& crc);

/// The record file that the TICs of one batch share.
struct TossRecordFile {
  std::string path;  ///< "" until its first record is written
  int entries = 0;   ///< records written into it
};

/// Writes the record whole into `file`; the first record makes the file in `tics_dir` (a DOS
/// text ending in a backslash or empty), named after its TIC. Sets record_path and entry. False
/// on a failure: the file is as it was, and the next record starts a file of its own.
bool write_toss_record(TossRecord& record, TossRecordFile& file, const std::string& tics_dir);

/// Appends one step line ("Moved x", "Wrote 2:5020/3 x", ...) to the record file, in one write
/// with the steps deferred before it.
bool add_toss_step(TossRecord& record, const std::string& step);

/// Keeps a step line for the next write of the record: for a step whose loss a killed run
/// makes good by doing it again ("Served 2:5020/3" sends once more at most).
void defer_toss_step(TossRecord& record, const std::string& step);

/// Writes the deferred steps (the file stays open for the other records of its batch).
void end_toss_steps(TossRecord& record);

/// The records of a file that are whole and not done, in the order written; `not_whole`: how
/// many records it began that were never written whole. False when it cannot be read. A file
/// that a killed run left cut mid-line gets a line end first, unless `mend` is false (a reader
/// that changes nothing).
bool read_toss_records(const std::string& path, const GlobalSettings& settings,
                       std::vector<TossRecord>& records, int& not_whole, bool mend = true);

/// Marks records of one file as done (in one write): the next run leaves them alone.
bool mark_toss_records_done(const std::string& path, const std::vector<int>& entries);

/// The record files of `tics_dir`, oldest first.
std::vector<std::string> find_toss_records(const std::string& tics_dir);
