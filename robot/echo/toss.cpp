#include "robot/echo/toss.h"

#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "robot/core/address.h"
#include "robot/core/catalogue.h"
#include "robot/core/config.h"
#include "robot/core/config_write.h"
#include "robot/core/durable.h"
#include "robot/core/log.h"
#include "robot/echo/echo_run.h"
#include "robot/core/text.h"
#include "robot/echo/area_dir.h"
#include "robot/echo/describe.h"
#include "robot/echo/dupes.h"
#include "robot/echo/file_crc.h"
#include "robot/echo/forward.h"
#include "robot/echo/hatch_proof.h"
#include "robot/echo/left_sends.h"
#include "robot/echo/inbound_names.h"
#include "robot/echo/needed_files.h"
#include "robot/echo/outbound.h"
#include "robot/echo/own_files.h"
#include "robot/echo/tic.h"
#include "robot/echo/tic_file_name.h"
#include "robot/echo/tic_names.h"
#include "robot/echo/tics_dir.h"
#include "robot/echo/toss_record.h"
#include "robot/netmail/config_full.h"
#include "robot/netmail/passwords.h"
#include "robot/netmail/sysop_note.h"
#include "robot/platform/dos.h"

namespace {

/// Where refused TICs and copies of suspicious ones go, below the current directory.
const std::string bad_tics_name = "BADTICS";
const std::string bad_tics_dir = "BADTICS\\";


/// One TIC on its way through the toss.
struct TossItem {
  std::string tic_name;    ///< as the directory search gave it
  std::string tic_path;    ///< inbound_dir followed by the name
  std::string file;        ///< the TIC's File, once read
  AreaRecord* area = nullptr;
  FidoAddress receiving;   ///< the own address the TIC came in on
  FidoAddress sender;
  std::string report;      ///< the text of a refusal
  bool own_hatch = false;  ///< a HATCH TIC with our own main password
  long long tic_size = 0;  ///< the inbound TIC's length and the CRC of its bytes, as read
  std::uint32_t tic_crc = 0;
  DosFileStamp file_stamp;  ///< the file in the inbound as it was checked, and its CRCs
  FileCrcs file_crcs;
};

enum class Verdict { accept, reject };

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

/// The refusal of a TIC that no area can take whoever sent it (no Area, no File, a File that
/// can never arrive as a plain name), or "".
std::string unfit_tic_text(const TicRecord& tic, const std::string& tic_name) {
  const std::string name = log_safe(tic_name);
  if (!tic.has_area && !tic.has_file) return "The TIC " + name + " has no Area and no File line. ";
  if (!tic.has_area) return "The TIC " + name + " has no Area line. ";
  if (!tic.has_file) return "The TIC " + name + " has no File line. ";
  const std::string problem = tic_file_name_problem(tic.file);
  if (problem.empty()) return "";
  return "The File " + log_safe(tic.file) + " of TIC " + name + " is refused: " + problem + ". ";
}

void tell_sysop(EchoRun& run, const std::string& text) {
  notify_sysop(run, run.aka_list.front(), text);
}

void make_bad_tics_dir() { dos_make_dir(dos_made_name(bad_tics_name)); }

/// The refusal of a TIC whose copies for `links` links could be longer than a TIC that brindlex
/// reads (its Path and SeenBy lines with ours added), or "".
std::string too_long_to_send_on(const TicRecord& tic, const TossItem& item, std::size_t links) {
  if (forwarded_tic_size_bound(tic, links) <= tic_file_limit) return "";
  return "The TIC " + log_safe(item.tic_name) + " is refused: sent on to the area's links with "
         "our Path and SeenBy lines it could be longer than 1 MiB. ";
}

/// A TIC for a configured area: addressed to us, from a link that may send, with its password.
Verdict check_configured(EchoRun& run, const TicRecord& tic, TossItem& item) {
  const AreaRecord& area = *item.area;
  item.report = too_long_to_send_on(tic, item, area.rw_links.size() + area.ro_links.size());
  if (!item.report.empty()) return Verdict::reject;
  // Only a HATCH TIC that carries our own main password is taken unchecked.
  const bool own_hatch =
      begins_with_ignore_case(item.tic_name, "HATCH") && proves_own_hatch(run, tic.pw);
  item.own_hatch = own_hatch;
  for (const FidoAddress& own : run.aka_list) {
    const FidoAddress to = parse_address(tic.to, own);
    if (own_hatch) {
      item.receiving = own;
      item.sender = to;
      return Verdict::accept;
    }
    if (!(to == own)) continue;
    item.receiving = own;
    item.sender = parse_address(tic.from, own);
    const bool may_send = address_in_list(item.sender, area.rw_links, own) ||
                          address_in_list(item.sender, area.sleeping_links, own);
    // A link that may not send is refused before its password is looked at.
    if (may_send && check_password(run, "Sysop", item.sender, own, tic.pw) == PasswordCheck::right)
      return Verdict::accept;
    item.report = message_text(run, "NOTALLOWED", {log_safe(tic.from), log_safe(area.name)});
    return Verdict::reject;
  }
  item.report = message_text(run, "BADAKA", {log_safe(item.tic_name), log_safe(tic.to)});
  return Verdict::reject;
}

/// A TIC for an area we do not have: created for an uplink that gave its password.
Verdict check_unknown(EchoRun& run, TicRecord& tic, TossItem& item) {
  GlobalSettings& s = run.settings;
  const FidoAddress& main = run.aka_list.front();
  item.report = message_text(run, "BADAREA", {log_safe(tic.area), log_safe(item.tic_name)});
  item.sender = parse_address(tic.from, main);

  // A name that could not be written back into brindlex.ctl is refused as from a stranger.
  const bool creatable = area_name_creatable(tic.area);
  if (!creatable || !address_in_list(item.sender, s.uplinks, main)) {
    item.report += message_text(run, "A_UZEL") + log_safe(tic.from) + message_text(run, "NENI..");
    if (!creatable)
      item.report += "Area names holding ';' or a control character are never created. ";
    return Verdict::reject;
  }

  if (!area_tag_fits(s, tic.area)) {
    item.report += "The tag is too long for a line of brindlex.ctl with its kind (80 "
                   "characters), so the area is never created. ";
    return Verdict::reject;
  }
  if (const std::string refusal = new_area_refusal(run, tic); !refusal.empty()) {
    item.report += refusal;
    return Verdict::reject;
  }
  if (const std::string refusal = too_long_to_send_on(tic, item, 1); !refusal.empty()) {
    item.report = refusal;
    return Verdict::reject;
  }

  for (const FidoAddress& own : run.aka_list) {
    if (!(parse_address(tic.to, own) == own)) continue;
    item.receiving = own;
    item.sender = parse_address(tic.from, own);
    if (check_password(run, "Sysop", item.sender, own, tic.pw) != PasswordCheck::right) {
      item.report = message_text(run, "NOTALLOWED", {log_safe(tic.from), log_safe(tic.area)});
      return Verdict::reject;
    }
    // Only a TIC with the uplink's password tells the sysop of a new area: a forged one would
    // draw a note each.
    item.report += message_text(run, "CREATING");
    tell_sysop(run, item.report);
    log_text(run, item.report);
    item.area = &create_area(run, tic, own);
    return Verdict::accept;
  }
  item.report = message_text(run, "BADAKA", {log_safe(item.tic_name), log_safe(tic.to)});
  return Verdict::reject;
}

/// Moves a refused TIC into BADTICS under a new name; false (and a log line) when it stays in
/// the inbound. After one failure the run tries no more.
bool move_to_bad_tics(EchoRun& run, TossState& state, const TossItem& item) {
  if (!state.bad_tics_failed) {
    make_bad_tics_dir();
    std::string name;
    if (move_to_unique_tic_name(run, item.tic_path, bad_tics_dir, name)) {
      forget_inbound_tic(state.inbound, item.file, item.tic_name);
      return true;
    }
    // A TIC gone meanwhile says nothing about BADTICS.
    if (dos_file_exists(item.tic_path)) state.bad_tics_failed = true;
  }
  log_text(run, "Error moving " + log_safe(item.tic_path) + " to " + bad_tics_dir + " !");
  return false;
}

/// Logs the refusal and moves the TIC into BADTICS under a new name; its file stays. The sysop
/// hears of it in the run's one note, unless it stays in the inbound: a TIC that BADTICS cannot
/// take is only logged, on every run it is seen again.
void reject_tic(EchoRun& run, TossState& state, TossItem& item) {
  item.report += message_text(run, "BADTIC");
  log_text(run, item.report);
  if (move_to_bad_tics(run, state, item)) state.refusals.push_back(item.report);
}

/// The note about refusals stops short of this many bytes; the log has every one of them.
constexpr std::size_t refusal_note_limit = 32000;

/// The one note of a run about the TICs it refused into BADTICS, their reports in order.
void tell_sysop_of_refusals(EchoRun& run, TossState& state) {
  if (state.refusals.empty()) return;
  std::string text;
  std::size_t told = 0;
  for (const std::string& report : state.refusals) {
    if (told > 0 && text.size() + 1 + report.size() > refusal_note_limit) break;
    if (told > 0) text += "\n";
    text += report;
    ++told;
  }
  if (told < state.refusals.size())
    text += "\n" + std::to_string(state.refusals.size() - told) +
            " further TICs were refused into BADTICS; the log names each.";
  tell_sysop(run, text);
  state.refusals.clear();
}

/// The refusal of a file whose CRC matches neither kind of the TIC's Crc (not 0), or "".
std::string damaged_file(const TicRecord& tic, const TossItem& item, const FileCrcs& crcs) {
  if (tic.crc == 0) return "";
  if (tic.crc == crcs.own || tic.crc == crcs.zip) return "";
  return "The file " + log_safe(tic.file) + " of TIC " + log_safe(item.tic_name) + " from " +
         log_safe(tic.from) + " is damaged: its CRC-32 is " + crc_text(crcs.zip) +
         " (brindlex's kind " + crc_text(crcs.own) + "), the TIC says " + crc_text(tic.crc) +
         ". It stays in the inbound and is not stored. ";
}

/// A loop or a dupe: the node holds these bytes already. The TIC goes to BADTICS, the file is
/// deleted unless another inbound TIC names it, one line is logged; the sysop hears of all of
/// them in one note at the end. False when the TIC stays in the inbound.
bool refuse_repeat(EchoRun& run, TossState& state, TossItem& item, const std::string& source,
                   const std::string& line) {
  log_text(run, line);
  if (!move_to_bad_tics(run, state, item)) return false;
  if (named_by_other_tic(run, state.inbound, item.file, item.tic_name)) {
    log_text(run, log_safe(item.file) + " stays in the inbound: another TIC names it.");
    return true;
  }
  if (!dos_delete(source)) log_text(run, "Error deleting " + log_safe(source) + " !");
  return true;
}

/// The one note of a run about the loops and dupes it refused.
void tell_sysop_of_repeats(EchoRun& run, TossState& state) {
  if (state.loops_from.empty() && state.dupes_from.empty()) return;
  std::string text = "Files that had been here before were refused in this run; their TICs "
                     "are in BADTICS and the files were deleted.\n";
  for (const auto& [what, counts] :
       {std::pair<const char*, const std::map<std::string, int>*>{"Loops", &state.loops_from},
        {"Dupes", &state.dupes_from}}) {
    for (const auto& [sender, count] : *counts)
      text += std::string(what) + " from " + sender + ": " + std::to_string(count) + "\n";
  }
  tell_sysop(run, text);
  state.loops_from.clear();
  state.dupes_from.clear();
}

/// The area's EXEC command, with the received file (still in the inbound) as its last word.
void run_exec(EchoRun& run, const AreaRecord& area, const TicRecord& tic,
              const std::string& source) {
  if (area.exec_command.empty()) return;
  log_text(run, message_text(run, "EXEC", {area.exec_command, run.settings.inbound_dir,
                                           log_safe(tic.file)}));
  std::vector<DosWord> words = dos_split_command(area.exec_command);
  if (words.empty()) return;
  words.push_back({source, true});
  flush_log(run);  // the command may write to the log as well
  dos_run(words);
}

/// Logs a refused Replaces with the path of the TIC copy kept in BADTICS, and tells the sysop.
void save_tic_copy(EchoRun& run, const TicRecord& tic, std::string text) {
  make_bad_tics_dir();
  std::string name;
  if (write_unique_tic(run, tic, bad_tics_dir, name))
    text += message_text(run, "SAVING") + name;
  else
    text += "The TIC copy could not be written into " + bad_tics_dir + " !";
  log_text(run, text);
  tell_sysop(run, text);
}

/// True when a file of the area directory is the area's own: the directory is the area's
/// alone, or the area still needs the file, or tossed these very bytes under that name.
bool own_area_file(EchoRun& run, TossState& state, const AreaRecord& area,
                   const std::string& area_dir, const std::string& name) {
  if (!directory_shared(run, state.needed, area_dir)) return true;
  if (needed_by_area(run, state.needed, area_dir, name, area.name)) return true;
  const long long size = dos_file_length(area_dir + name);
  if (size < 0) return false;
  return dupe_known(run, state.dupes,
                    DupeKey{area.name, name, size, file_crcs(area_dir + name).zip});
}

/// Decides what Replaces lets go: the name of the one old file to delete once the new file is
/// in place, or "" for none (nothing matched, the match is the new file's own name, or the
/// Replaces was refused and a TIC copy saved).
std::string replaced_file(EchoRun& run, TossState& state, const TicRecord& tic,
                          const TossItem& item, const AreaRecord& area,
                          const std::string& area_dir) {
  if (tic.replaces.empty()) return "";
  const GlobalSettings& s = run.settings;
  if (!address_in_list(item.sender, s.uplinks, run.aka_list.front())) {
    save_tic_copy(run, tic, message_text(run, "NOTUPLINK", {s.warning_text, log_safe(tic.from),
                                                            log_safe(tic.replaces)}));
    return "";
  }
  if (!plain_replaces_pattern(tic.replaces)) return "";
  const std::vector<std::string> found = dos_find_files(area_dir + tic.replaces);
  if (found.empty()) return "";
  const std::string list_name = description_list_name(area);
  if (equal_ignore_case(found.front(), list_name)) {
    save_tic_copy(run, tic, message_text(run, "CANNOT", {s.warning_text, log_safe(found.front())}));
    return "";
  }
  if (found.size() > 1) {
    save_tic_copy(run, tic,
                  message_text(run, "REPLACES>1", {s.warning_text, log_safe(tic.replaces)}));
    return "";
  }
  // The new file under the same name takes the old one's place by the move itself.
  if (equal_ignore_case(found.front(), tic.file)) return "";
  const bool elsewhere = needed_by_other_area(run, state.needed, area_dir, found.front(), area.name);
  if (elsewhere || !own_area_file(run, state, area, area_dir, found.front())) {
    log_text(run, "Replaces " + log_safe(tic.replaces) + " of " + log_safe(item.tic_name) +
                      " keeps " + log_safe(area_dir + found.front()) +
                      (elsewhere ? ": another area still needs it."
                                 : ": it is not a file of area " + log_safe(area.name) + "."));
    return "";
  }
  return found.front();
}

/// The file's name as it lies on disk (a Linux mailer writes lower case), else the TIC's.
std::string name_on_disk(const std::string& source, const std::string& file) {
  std::string host;
  if (!dos_host_path(source, host)) return file;
  const std::size_t slash = host.rfind('/');
  const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  return equal_ignore_case(name, file) ? name : file;
}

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

/// The full text of an address, as records and journals name links.
std::string full_text(const FidoAddress& address) { return format_address(address); }

/// Reads an inbound TIC and refuses what can never become a file of an area, before anyone's
/// password is looked at; `taken` when it is read and fit.
Intake read_inbound_tic(EchoRun& run, TossState& state, TossItem& item, TicRecord& tic) {
  clear_tic(tic, run.settings);
  std::string bytes;
  switch (read_tic(tic, item.tic_path, &bytes)) {
    case TicRead::read:
      item.tic_size = static_cast<long long>(bytes.size());
      item.tic_crc =
          crc32_update(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
      break;
    case TicRead::too_long:
      item.report = "The TIC " + log_safe(item.tic_name) + " is longer than 1 MiB. ";
      reject_tic(run, state, item);
      return Intake::refused;
    default:
      log_text(run, message_text(run, "ERRTIC", {log_safe(item.tic_path)}));
      return Intake::refused;
  }
  item.file = tic.file;
  const std::string unfit = unfit_tic_text(tic, item.tic_name);
  if (unfit.empty()) return Intake::taken;
  item.report = unfit;
  reject_tic(run, state, item);
  return Intake::refused;
}

/// The refusal of a file that changed since the TIC's Crc was checked, or was never checked
/// by this run, and no longer matches it; "" when it does (or the TIC has no Crc). `crcs` gets
/// the file's CRCs as read now.
std::string changed_file_damage(const TicRecord& tic, const TossItem& item,
                                const std::string& source, FileCrcs& crcs) {
  crcs = file_crcs(source);
  return damaged_file(tic, item, crcs);
}

/// The refusal of a File that is no regular file of its own (a link, a pipe, a device).
std::string not_regular_text(const TicRecord& tic, const TossItem& item) {
  return "The File " + log_safe(tic.file) + " of TIC " + log_safe(item.tic_name) + " from " +
         log_safe(tic.from) + " is not a regular file (a link, a pipe, a device or a "
         "directory); it is not stored. ";
}

/// Looks at the accepted TIC's file: there yet, come round again, damaged, or tossed before;
/// `taken` when it may be stored. `key` gets what the dupe check knows of it.
Intake check_file(EchoRun& run, TossState& state, TossItem& item, const TicRecord& tic,
                  const std::string& source,
                  DupeKey& key) {
  switch (dos_file_kind(source, &item.file_stamp)) {
    case DosFileKind::none:
      log_text(run, message_text(run, "NOTFOUND", {run.settings.warning_text, log_safe(tic.file),
                                                   log_safe(item.tic_name)}));
      return Intake::waits;
    case DosFileKind::other:
      // Moved into the area, a link would make the mailer send whatever it points to.
      item.report = not_regular_text(tic, item);
      reject_tic(run, state, item);
      return Intake::refused;
    case DosFileKind::regular:
      break;
  }
  const std::string sender_text = full_address_text(item.sender);
  if (path_holds_own_address(tic.path, run.aka_list, item.receiving)) {
    if (refuse_repeat(run, state, item, source,
                      "Loop: " + log_safe(tic.file) + " of TIC " + log_safe(item.tic_name) +
                          " from " + sender_text + " has been here before (our address is in "
                          "its Path); the TIC goes to BADTICS and the file is deleted."))
      ++state.loops_from[sender_text];
    return Intake::refused;
  }

  // A damaged file never replaces a good one of that name, nor goes on to the links.
  const FileCrcs crcs = file_crcs(source);
  item.file_crcs = crcs;
  const std::string damage = damaged_file(tic, item, crcs);
  if (!damage.empty()) {
    item.report = damage;
    reject_tic(run, state, item);
    return Intake::refused;
  }
  // Without a Crc nothing shows whose file it is: another TIC that names it comes first.
  if (tic.crc == 0 && named_by_other_tic(run, state.inbound, tic.file, item.tic_name)) {
    log_text(run, "The TIC " + log_safe(item.tic_name) + " has no Crc and another TIC in the "
                  "inbound names " + log_safe(tic.file) + "; it waits until that one is done.");
    return Intake::waits;
  }

  // The same file again (what the sysop hatches never counts).
  key = DupeKey{item.area->name, tic.file, item.file_stamp.size, crcs.zip};
  if (item.own_hatch || !dupe_known(run, state.dupes, key)) return Intake::taken;
  if (refuse_repeat(run, state, item, source,
                    "Dupe: " + log_safe(tic.file) + " of TIC " + log_safe(item.tic_name) +
                        " from " + sender_text + " was tossed into " + log_safe(item.area->name) +
                        " before; the TIC goes to BADTICS and the file is deleted."))
    ++state.dupes_from[sender_text];
  return Intake::refused;
}

/// The refusal of a File that would overwrite the area's description list or a file of
/// brindlex's own, or "".
std::string kept_name_text(const EchoRun& run, const TicRecord& tic, const TossItem& item) {
  const std::string list_name =
      item.area != nullptr ? description_list_name(*item.area) : std::string("FILES.BBS");
  std::string problem;
  if (equal_ignore_case(tic.file, list_name))
    problem = "it is the name of the area's description list";
  else if (own_file_name(run.settings, tic.file))
    problem = "it is the name of a file that brindlex keeps";
  else
    return "";
  return "The File " + log_safe(tic.file) + " of TIC " + log_safe(item.tic_name) +
         " is refused: " + problem + ". ";
}

/// True (and a line in the log) when the area directory holds a file of the TIC's name that
/// another area still needs: the arriving file waits in the inbound until that one has gone.
bool name_held_elsewhere(EchoRun& run, TossState& state, const TossItem& item,
                         const TicRecord& tic) {
  const std::string dir = area_directory(run, *item.area);
  if (!dos_file_exists(dir + tic.file)) return false;
  if (!needed_by_other_area(run, state.needed, dir, tic.file, item.area->name)) return false;
  log_text(run, log_safe(dir + tic.file) + " is still needed by another area; " +
                    log_safe(tic.file) + " of TIC " + log_safe(item.tic_name) +
                    " waits in the inbound until it has gone.");
  return true;
}

/// Writes the record of an accepted TIC and adds it to the batch.
Intake record_work(EchoRun& run, TossState& state, const TossItem& item, TicRecord& tic,
                   const std::string& source, const DupeKey& key, std::vector<TossWork>& batch) {
  const GlobalSettings& s = run.settings;
  TossWork work;
  work.area = item.area;
  work.checked_stamp = item.file_stamp;
  work.checked_crcs = item.file_crcs;
  TossRecord& r = work.record;
  r.tic_path = item.tic_path;
  r.tic_size = item.tic_size;
  r.tic_crc = item.tic_crc;
  r.area = item.area->name;
  r.receiving = full_text(item.receiving);
  r.sender = full_text(item.sender);
  r.area_dir = area_directory(run, *item.area);
  r.target = name_on_disk(source, tic.file);
  r.file_size = key.size;
  r.file_crc = key.crc;
  r.tic = std::move(tic);
  if (!write_toss_record(r, state.record_file, tics_directory(s))) {
    log_text(run, "Error writing the record of " + log_safe(item.tic_path) + " into " +
                      log_safe(tics_directory(s)) + " ! The TIC waits for the next run.");
    return Intake::waits;
  }
  batch.push_back(std::move(work));
  return Intake::taken;
}

/// True (the line logged) when the area's directory is on a drive that the drive map does not
/// hold: the TIC and its file wait in the inbound, untouched, until the map holds it.
bool waits_for_its_drive(EchoRun& run, const TossItem& item) {
  const std::string dir = area_directory(run, *item.area);
  if (!dos_to_host(dir).empty()) return false;
  log_text(run, "The TIC " + log_safe(item.tic_path) + " waits in the inbound: the directory " +
                    log_safe(dir) + " of area " + log_safe(item.area->name) +
                    " is on a drive that BRINDLEX_DRIVES does not map.");
  return true;
}

/// Checks one inbound TIC. An accepted one gets its record written and joins the batch; a TIC
/// whose file another TIC of the batch brings waits for the next batch.
Intake take_in(EchoRun& run, TossState& state, const std::string& tic_name,
               std::vector<TossWork>& batch) {
  GlobalSettings& s = run.settings;
  TossItem item;
  item.tic_name = tic_name;
  item.tic_path = s.inbound_dir + tic_name;

  TicRecord tic;
  if (const Intake read = read_inbound_tic(run, state, item, tic); read != Intake::taken)
    return read;
  for (const TossWork& other : batch)
    if (equal_ignore_case(other.record.tic.file, tic.file)) return Intake::later;

  item.area = find_area(s, tic.area);
  item.report = kept_name_text(run, tic, item);
  if (!item.report.empty()) {
    reject_tic(run, state, item);
    return Intake::refused;
  }
  const Verdict verdict =
      item.area != nullptr ? check_configured(run, tic, item) : check_unknown(run, tic, item);
  if (verdict == Verdict::reject) {
    reject_tic(run, state, item);
    return Intake::refused;
  }

  if (waits_for_its_drive(run, item)) return Intake::waits;
  const std::string source = s.inbound_dir + tic.file;
  DupeKey key;
  if (const Intake file = check_file(run, state, item, tic, source, key); file != Intake::taken)
    return file;
  if (name_held_elsewhere(run, state, item, tic)) return Intake::waits;
  return record_work(run, state, item, tic, source, key, batch);
}

/// Checks the file again when it is not the one that was checked: a file that is no regular
/// file, or no longer matches the TIC's Crc, is refused (the TIC to BADTICS when it is still the
/// one the record was made for; the file stays in the inbound). False when refused.
bool still_fit(EchoRun& run, TossState& state, TossWork& work, TossItem& item,
               const std::string& source, DosFileKind kind, const DosFileStamp& stamp) {
  TossRecord& r = work.record;
  FileCrcs crcs;
  if (kind != DosFileKind::regular)
    item.report = not_regular_text(r.tic, item);
  else
    item.report = changed_file_damage(r.tic, item, source, crcs);
  if (item.report.empty()) {
    // The same TIC's file still: its new CRCs are what the links get and the dupe list keeps.
    work.checked_stamp = stamp;
    work.checked_crcs = crcs;
    r.file_size = stamp.size;
    r.file_crc = crcs.zip;
    return true;
  }
  if (work.tic_is_ours) {
    reject_tic(run, state, item);
  } else {
    log_text(run, item.report);
  }
  work.dropped = true;
  return false;
}

/// Puts the file into its area: the receipt, the area's command, what Replaces lets go, the move.
/// False when the file is not (yet) in the area directory.
bool move_into_area(EchoRun& run, TossState& state, TossWork& work) {
  GlobalSettings& s = run.settings;
  TossRecord& r = work.record;
  TicRecord& tic = r.tic;
  const std::string source = s.inbound_dir + tic.file;
  const std::string target = r.area_dir + r.target;
  DosFileStamp stamp;
  const DosFileKind kind = dos_file_kind(source, &stamp);
  if (kind == DosFileKind::none) {
    // Killed between the move and its step: the file lies in the area already.
    if (work.resumed && dos_file_exists(target)) {
      r.moved = true;
      add_toss_step(r, "Moved " + r.old_file);
      return true;
    }
    // Gone from the inbound before it moved: the TIC is taken as new when its file comes.
    log_text(run, message_text(run, "NOTFOUND", {s.warning_text, log_safe(tic.file),
                                                 log_safe(r.tic_path)}));
    work.dropped = true;
    return false;
  }

  TossItem item;
  item.tic_name = dos_split_path(r.tic_path).name + dos_split_path(r.tic_path).ext;
  item.tic_path = r.tic_path;
  item.file = tic.file;
  item.sender = parse_address(r.sender, run.aka_list.front());
  // Replaced by something else, or changed since its check (or checked by a killed run).
  if (kind != DosFileKind::regular || !(stamp == work.checked_stamp)) {
    if (!still_fit(run, state, work, item, source, kind, stamp)) return false;
  }

  if (state.area_dirs_made.insert(r.area_dir).second) make_area_directory(s, r.area_dir);
  log_text(run, message_text(run, "RCVD", {log_safe(tic.file), log_safe(tic.area),
                                           log_safe(tic.origin), log_safe(tic.from),
                                           log_safe(tic.to)}));
  run_exec(run, *work.area, tic, source);
  // The area's command may change the file: what it leaves is what is stored.
  if (!work.area->exec_command.empty() && dos_file_kind(source, &stamp) != DosFileKind::regular)
    stamp = DosFileStamp{};

  r.old_file = replaced_file(run, state, tic, item, *work.area, r.area_dir);

  // The last look before the move: a file changed since is checked against the TIC again.
  DosFileStamp now;
  const DosFileKind kind_now = dos_file_kind(source, &now);
  // (Gone meanwhile, it is left to the move to fail.)
  if (kind_now == DosFileKind::other || (kind_now == DosFileKind::regular && !(now == stamp))) {
    if (!still_fit(run, state, work, item, source, kind_now, now)) {
      r.old_file.clear();
      return false;
    }
    stamp = now;
  }

  if (dos_rename(source, target, true) != DosResult::ok) {
    const std::string line = "Error moving " + log_safe(source) + " to " +
                             log_safe(r.area_dir + tic.file) + " !";
    log_text(run, line);
    tell_sysop(run, line);
    // Nothing of it was done: the TIC stays in the inbound and is taken as new next time.
    work.dropped = true;
    return false;
  }
  r.moved = true;
  add_needed_file(state.needed, r.area_dir, r.target, r.area);
  work.crcs_known = stamp == work.checked_stamp;
  // A killed run finds the file in the area without this step, but not what Replaces lets go:
  // that is written at once, the plain step with the next one.
  if (r.old_file.empty())
    defer_toss_step(r, "Moved ");
  else
    add_toss_step(r, "Moved " + r.old_file);
  return true;
}

/// Stores the file, passes it on to the links it is still owed to and describes it, keeping
/// the record up to date at every step.
void work_steps(EchoRun& run, TossState& state, TossWork& work) {
  GlobalSettings& s = run.settings;
  TossRecord& r = work.record;
  work.worked = true;
  if (work.area == nullptr) {
    work.area = find_area(s, r.area);
    // Created by the killed run but not written back: created again for the same uplink.
    if (work.area == nullptr) {
      log_text(run, "The area " + log_safe(r.area) + " of " + log_safe(r.tic_path) +
                        " is not in brindlex.ctl; it is created again.");
      work.area = &create_area(run, r.tic, parse_address(r.receiving, run.aka_list.front()));
    }
  }
  if (!r.moved && !move_into_area(run, state, work)) return;

  // The TICs that a killed run meant for the links it did not finish: what of them is on the
  // disk is used, and only what is missing is written.
  std::map<std::string, std::vector<std::string>> left_tics;
  for (const auto& [link, path] : r.link_files)
    if (r.done_links.count(link) == 0) left_tics[link].push_back(path);
  const std::string stored = r.area_dir + r.tic.file;
  auto left_of = [&](const std::string& link) {
    const auto it = left_tics.find(link);
    if (it == left_tics.end()) return LeftSend{};
    const LeftSend left = find_left_send(run, state.left_sends, it->second,
                                         parse_address(link, run.aka_list.front()), r.tic, stored);
    left_tics.erase(it);
    return left;
  };

  const FidoAddress receiving = parse_address(r.receiving, run.aka_list.front());
  const FidoAddress sender = parse_address(r.sender, receiving);
  ForwardJournal journal;
  journal.left = left_of;
  journal.settled = [&](const std::string& link) {
    if (r.done_links.count(link) != 0) return true;
    if (work.resumed)
      log_text(run, log_safe(r.tic.file) + " is still owed to " + link + ": it is sent now.");
    return false;
  };
  journal.wrote = [&](const std::string& link, const std::string& path) {
    return add_toss_step(r, "Wrote " + link + " " + path);
  };
  journal.finished = [&](const std::string& link, LinkSend result) {
    if (result == LinkSend::failed) {
      ++work.owed;
      log_text(run, log_safe(r.tic.file) + " stays owed to " + link +
                        "; the next run sends it.");
      return;
    }
    r.done_links.insert(link);
    // Goes out with the next step: lost with a killed run, the link is served once more.
    defer_toss_step(r, (result == LinkSend::sent ? "Served " : "Dropped ") + link);
  };
  TicRecord tic = r.tic;
  forward_to_links(run, tic, r.area_dir, *work.area, receiving, sender, &journal,
                   work.crcs_known ? &work.checked_crcs : nullptr);
  // Links that are no longer served: what nothing sends of theirs goes.
  while (!left_tics.empty()) drop_left_send(left_of(left_tics.begin()->first));

  if (!r.described) {
    const bool transit = work.area->kind == AreaKind::Transit;
    if (transit || add_description(run, r.tic, r.area_dir, *work.area)) {
      r.described = true;
      add_toss_step(r, "Described");
    }
  }
  end_toss_steps(r);
}

/// work_steps with the lines of the TIC written to the log in one write once its work is done.
void work_on(EchoRun& run, TossState& state, TossWork& work) {
  hold_log(run);
  work_steps(run, state, work);
  release_log(run);
}

/// True when nothing more is to be done for the record.
bool finished(const TossWork& work) {
  return work.record.moved && work.owed == 0 && work.record.described;
}

/// What the end of a batch does with one record file: the records of it that are done.
struct RecordFileEnd {
  std::vector<int> done;
  bool left = false;  ///< one of its records is not done
};

/// Ends a batch: brindlex.ctl written back if an area changed, everything flushed to disk, then
/// the inbound TICs whose files are stored and the files their Replaces let go deleted, and the
/// records of the finished ones marked done (a record file goes once all of them are).
void end_batch(EchoRun& run, TossState& state, std::vector<TossWork>& batch) {
  state.record_file = TossRecordFile{};
  if (batch.empty()) return;
  // An area that could not be written back keeps the batch's TICs for the next run.
  const bool written = write_back_areas(run);
  // A file is remembered by the time its TIC goes.
  std::set<std::string> stored;
  for (const TossWork& work : batch) {
    const TossRecord& r = work.record;
    if (r.moved) stored.insert(place_key(r.area_dir, r.target));
    if (work.worked && r.moved && r.file_size >= 0)
      dupe_remember(run, state.dupes, DupeKey{r.area, r.tic.file, r.file_size, r.file_crc});
  }
  const bool remembered = dupe_append(run, state.dupes);
  // Every record of a file is in the same batch: those written in it, or all that an earlier
  // run left in it.
  std::map<std::string, RecordFileEnd> files;
  const bool flushed = flush_before_deleting(run) && written && remembered;
  for (TossWork& work : batch) {
    TossRecord& r = work.record;
    RecordFileEnd& file = files[r.record_path];
    if (flushed && work.dropped) {
      file.done.push_back(r.entry);
      continue;
    }
    if (!flushed || !work.worked || !r.moved) {
      file.left = true;
      continue;
    }
    if (work.tic_is_ours && !dos_delete(r.tic_path) && dos_file_exists(r.tic_path))
      log_text(run, "Error deleting " + log_safe(r.tic_path) + " !");
    // A file that this batch stored is never what another TIC of it lets go.
    if (!r.old_file.empty() && stored.count(place_key(r.area_dir, r.old_file)) == 0)
      dos_delete(r.area_dir + r.old_file);
    if (finished(work))
      file.done.push_back(r.entry);
    else
      file.left = true;
  }
  for (const auto& [path, file] : files) {
    if (path.empty()) continue;
    if (!file.left)
      dos_delete(path);
    else
      mark_toss_records_done(path, file.done);
    dos_append_done(path);
  }
  batch.clear();
}

/// One record that an earlier run left, as work of this run.
TossWork taken_up(EchoRun& run, TossRecord record, std::set<std::string>& held_tics) {
  TossWork work;
  work.resumed = true;
  work.record = std::move(record);
  TossRecord& r = work.record;
  long long size = 0;
  std::uint32_t crc = 0;
  work.tic_is_ours = !r.hatched && toss_tic_identity(r.tic_path, size, crc) &&
                     size == r.tic_size && crc == r.tic_crc;
  if (work.tic_is_ours) {
    const DosPathParts parts = dos_split_path(r.tic_path);
    held_tics.insert(upper_ascii(parts.name + parts.ext));
  }
  if (r.hatched)
    log_text(run, "Taking up again the hatch of " + log_safe(r.tic_path) + " (" +
                      log_safe(r.tic.file) + " in " + log_safe(r.area) +
                      "): links are still owed the file");
  else
    log_text(run, "Taking up again " + log_safe(r.tic_path) + " (" + log_safe(r.tic.file) +
                      " in " + log_safe(r.area) + "), left unfinished by an earlier run");
  return work;
}

/// The records that an earlier run left: its accepted TICs that are not finished.
std::vector<TossWork> take_up_records(EchoRun& run, std::set<std::string>& held_tics) {
  GlobalSettings& s = run.settings;
  std::vector<TossWork> works;
  const std::string dir = tics_directory(s);
  for (const std::string& name : find_toss_records(dir)) {
    std::vector<TossRecord> records;
    int not_whole = 0;
    const bool readable = read_toss_records(dir + name, s, records, not_whole);
    // A record never written whole was begun before its TIC was taken: the TIC is still in
    // the inbound and is taken anew.
    if (records.empty()) {
      if (!readable || not_whole > 0)
        log_text(run, "The record " + log_safe(dir + name) + " is not whole; it is removed.");
      dos_delete(dir + name);
      continue;
    }
    if (not_whole > 0)
      log_text(run, "A record in " + log_safe(dir + name) +
                        " is not whole; its TIC is taken anew.");
    for (TossRecord& record : records)
      works.push_back(taken_up(run, std::move(record), held_tics));
  }
  return works;
}

}  // namespace

void toss_inbound(EchoRun& run) {
  GlobalSettings& s = run.settings;
  make_tics_dir(s);

  dos_print(message_text(run, "INBOUND") + "\n");
  if (run.aka_list.empty()) return;

  TossState state;
  std::set<std::string> held_tics;
  std::vector<TossWork> batch = take_up_records(run, held_tics);

  // One listing, taken before the first TIC moves anything.
  std::vector<std::string> unusable;
  const std::vector<std::string> tics =
      dos_find_files(s.inbound_dir + tic_search_pattern, &unusable);
  for (const std::string& name : unusable)
    log_text(run, "Skipping " + log_safe(name) + " in " + s.inbound_dir +
                      ": no DOS name stands for it (a backslash or a control byte)");
  state.inbound.tics = &tics;
  std::size_t next = 0;
  for (;;) {
    const long long started = dos_seconds();
    while (next < tics.size() && batch.size() < batch_tic_limit &&
           dos_seconds() - started < batch_seconds && !dos_stop_requested()) {
      if (held_tics.count(upper_ascii(tics[next])) != 0) {
        ++next;
        continue;
      }
      if (take_in(run, state, tics[next], batch) == Intake::later) break;
      ++next;
    }
    if (batch.empty()) {
      if (next >= tics.size() || dos_stop_requested()) break;
      continue;
    }
    // Every record is on disk before a file moves, so a run killed later can be finished.
    flush_before_deleting(run);
    for (TossWork& work : batch) {
      if (dos_stop_requested()) break;
      work_on(run, state, work);
    }
    end_batch(run, state, batch);
    if (dos_stop_requested() || next >= tics.size()) break;
  }
  dupe_compact(run, state.dupes);
  tell_sysop_of_refusals(run, state);
  tell_sysop_of_repeats(run, state);
}

void remove_stale_temps(EchoRun& run) {
  GlobalSettings& s = run.settings;
  std::set<std::string> dirs = {".\\",          s.netmail_dir,   s.inbound_dir,
                                tics_directory(s), bad_tics_dir,  s.transit_dir,
                                s.bad_path_dir,   s.new_areas_dir};
  const DosPathParts log_parts = dos_split_path(s.log_file);
  dirs.insert(log_parts.drive + log_parts.dir);
  for (const AreaRecord& area : s.areas) {
    AreaRecord copy = area;  // area_directory fills in an empty path, which is not written back
    dirs.insert(area_directory(run, copy));
    // Busy flags are made under a temporary name beside them.
    if (s.outbound_dir.empty()) continue;
    for (const TextList* list : {&area.rw_links, &area.ro_links}) {
      for (const std::string& entry : *list) {
        OutboundPlace place;
        if (!outbound_place(run, parse_address(entry, run.aka_list.front()), place)) continue;
        dirs.insert(place.zone_dir + "\\");
        if (!place.point_dir.empty()) dirs.insert(place.point_dir + "\\");
      }
    }
  }
  int removed = 0;
  for (const std::string& dir : dirs)
    if (!dir.empty()) removed += dos_remove_stale_temps(dir);
  if (removed > 0)
    log_text(run, "Removed " + std::to_string(removed) +
                      " temporary files that an earlier run left behind.");
}
