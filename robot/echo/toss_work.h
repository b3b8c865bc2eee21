// The toss's records of the TICs in hand and of the run, shared by its intake, its batches and
// its moves into BADTICS; used only inside the toss.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "robot/core/address.h"
#include "robot/core/settings.h"
#include "robot/echo/dupes.h"
#include "robot/echo/echo_run.h"
#include "robot/echo/file_crc.h"
#include "robot/echo/inbound_names.h"
#include "robot/echo/left_sends.h"
#include "robot/echo/needed_files.h"
#include "robot/echo/toss_record.h"
#include "robot/netmail/sysop_note.h"
#include "robot/platform/dos.h"

/// One TIC on its way through the toss.
struct TossItem {
  std::string tic_name;    ///< as the directory search gave it
  std::string tic_path;    ///< inbound_dir followed by the name
  std::string file;        ///< the TIC's File, once read
  AreaRecord* area = nullptr;
  std::string area_dir;    ///< the area's directory, looked up once it is accepted
  FidoAddress receiving;   ///< the own address the TIC came in on
  FidoAddress sender;
  std::string report;      ///< the text of a refusal
  bool own_hatch = false;  ///< a HATCH TIC with our own main password
  long long tic_size = 0;  ///< the inbound TIC's length and the CRC of its bytes, as read
  std::uint32_t tic_crc = 0;
  DosFileStamp file_stamp;  ///< the file in the inbound as it was checked, and its CRCs
  FileCrcs file_crcs;
};

/// What the toss keeps from one TIC to the next in a run.
struct TossState {
  DupeStore dupes;  ///< the files tossed within DUPEDAYS
  /// Loops and dupes refused, by sender, for one note to the sysop at the end.
  std::map<std::string, int> loops_from;
  std::map<std::string, int> dupes_from;
  /// Area directories made (or found) in this run: one look at each per run.
  std::set<std::string> area_dirs_made;
  /// The record file of the batch being taken in.
  TossRecordFile record_file;
  /// What killed runs left of their sends, looked up when a record is taken up.
  LeftSendIndex left_sends;
  /// The reports of the TICs refused into BADTICS, for one note to the sysop at the end.
  std::vector<std::string> refusals;
  /// A move into BADTICS failed: the run tries no more of them.
  bool bad_tics_failed = false;
  /// Which inbound TICs name which file, and which stored files other areas still need.
  InboundNames inbound;
  NeededFiles needed;
};

/// An accepted TIC with its record, from check to the deletion of the inbound TIC.
struct TossWork {
  TossRecord record;
  AreaRecord* area = nullptr;
  bool resumed = false;      ///< taken up from a record that an earlier run left
  bool tic_is_ours = true;   ///< the inbound TIC is still the one the record was made for
  bool worked = false;       ///< this run did its work (not stopped before it)
  int owed = 0;              ///< links whose send failed on a write, served by a later run
  bool dropped = false;      ///< its file never came into the area: the record goes
  /// The file as this run checked it; while the name still shows that stamp when it moves,
  /// its CRCs need not be read again for the links' TICs.
  DosFileStamp checked_stamp;
  FileCrcs checked_crcs;
  bool crcs_known = false;
};

/// How many TICs, and how many seconds of work, make one batch between two flushes.
constexpr std::size_t batch_tic_limit = 64;
constexpr long long batch_seconds = 5;

enum class Intake { taken, refused, waits, later };

/// Tells the sysop `text` in a note from the main address.
inline void tell_sysop(EchoRun& run, const std::string& text) {
  notify_sysop(run.netmail, run.base.aka_list.front(), text);
}
