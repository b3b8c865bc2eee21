#include "robot/echo/toss.h"

#include <string_view>
#include <vector>

#include "robot/core/address.h"
#include "robot/core/catalogue.h"
#include "robot/core/log.h"
#include "robot/core/run.h"
#include "robot/core/text.h"
#include "robot/echo/area_dir.h"
#include "robot/echo/describe.h"
#include "robot/echo/forward.h"
#include "robot/echo/hatch_proof.h"
#include "robot/echo/tic.h"
#include "robot/echo/tic_names.h"
#include "robot/netmail/access.h"
#include "robot/platform/dos.h"

namespace {

/// Longest name an 8.3 file can have.
constexpr std::size_t dos_name_length = 12;

/// Where refused TICs and copies of suspicious ones go, below the current directory.
const std::string bad_tics_name = "BADTICS";
const std::string bad_tics_dir = "BADTICS\\";

/// The TICs of the inbound.
const std::string tic_pattern = "*.TIC";

/// One TIC on its way through the toss.
struct TossItem {
  std::string tic_name;    ///< as the directory search gave it
  std::string tic_path;    ///< inbound_dir followed by the name
  AreaRecord* area = nullptr;
  FidoAddress receiving;   ///< the own address the TIC came in on
  FidoAddress sender;
  std::string report;      ///< the text of a refusal
};

enum class Verdict { accept, reject };

bool begins_with_ignore_case(const std::string& text, const std::string& head) {
  return text.size() >= head.size() && equal_ignore_case(text.substr(0, head.size()), head);
}

void tell_sysop(Run& run, const std::string& text) {
  notify_sysop(run, run.aka_list.front(), text);
}

void make_bad_tics_dir() { dos_make_dir(dos_made_name(bad_tics_name)); }

/// A TIC for a configured area: addressed to us, from a link that may send, with its password.
Verdict check_configured(Run& run, const TicRecord& tic, TossItem& item) {
  const AreaRecord& area = *item.area;
  // Only a HATCH TIC that carries our own main password is taken unchecked.
  const bool own_hatch =
      begins_with_ignore_case(item.tic_name, "HATCH") && proves_own_hatch(run, tic.pw);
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
    if (may_send && check_password(run, "Sysop", item.sender, own, tic.pw) == 1)
      return Verdict::accept;
    item.report = message_text(run, "NOTALLOWED", {log_safe(tic.from), log_safe(area.name)});
    return Verdict::reject;
  }
  item.report = message_text(run, "BADAKA", {log_safe(item.tic_name), log_safe(tic.to)});
  return Verdict::reject;
}

/// A TIC for an area we do not have: created for an uplink that gave its password.
Verdict check_unknown(Run& run, TicRecord& tic, TossItem& item) {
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

  item.report += message_text(run, "CREATING");
  tell_sysop(run, item.report);
  log_text(run, item.report);

  for (const FidoAddress& own : run.aka_list) {
    if (!(parse_address(tic.to, own) == own)) continue;
    item.receiving = own;
    item.sender = parse_address(tic.from, own);
    if (check_password(run, "Sysop", item.sender, own, tic.pw) != 1) {
      item.report = message_text(run, "NOTALLOWED", {log_safe(tic.from), log_safe(tic.area)});
      return Verdict::reject;
    }
    item.area = &create_area(run, tic, own);
    return Verdict::accept;
  }
  item.report = message_text(run, "BADAKA", {log_safe(item.tic_name), log_safe(tic.to)});
  return Verdict::reject;
}

/// Reports the refusal and moves the TIC into BADTICS under a new name; its file stays.
void reject_tic(Run& run, TossItem& item) {
  item.report += message_text(run, "BADTIC");
  tell_sysop(run, item.report);
  log_text(run, item.report);
  make_bad_tics_dir();
  std::string name;
  if (move_to_unique_tic_name(run, item.tic_path, bad_tics_dir, name) != 1)
    log_text(run, "Error moving " + log_safe(item.tic_path) + " to " + bad_tics_dir + " !");
}

/// Compares the TIC's Crc with both kinds of CRC of the file; warnings only.
void check_crc(Run& run, const TicRecord& tic, const TossItem& item, const std::string& source) {
  if (tic.crc == 0) return;
  const FileCrcs crcs = file_crcs(source);
  if (tic.crc == crcs.own || tic.crc == crcs.zip) return;
  const std::string& warning = run.settings.warning_text;
  log_text(run, message_text(run, "CRC?", {warning, log_safe(tic.file)}));
  if (begins_with_ignore_case(item.tic_name, "BRDX")) {
    log_text(run, message_text(run, "CRC!!", {warning, log_safe(tic.file)}));
    tell_sysop(run, log_safe(item.tic_path));
  }
}

/// The area's EXEC command, with the received file (still in the inbound) as its last word.
void run_exec(Run& run, const AreaRecord& area, const TicRecord& tic, const std::string& source) {
  if (area.exec_command.empty()) return;
  log_text(run, message_text(run, "EXEC", {area.exec_command, run.settings.inbound_dir,
                                           log_safe(tic.file)}));
  std::vector<DosWord> words = dos_split_command(area.exec_command);
  if (words.empty()) return;
  words.push_back({source, true});
  dos_run(words);
}

/// Logs a refused Replaces with the path of the TIC copy kept in BADTICS, and tells the sysop.
void save_tic_copy(Run& run, const TicRecord& tic, std::string text) {
  make_bad_tics_dir();
  std::string name;
  if (write_unique_tic(run, tic, bad_tics_dir, name) == 1)
    text += message_text(run, "SAVING") + name;
  else
    text += "The TIC copy could not be written into " + bad_tics_dir + " !";
  log_text(run, text);
  tell_sysop(run, text);
}

/// Decides what Replaces lets go: the name of the one old file to delete once the new file is
/// in place, or "" for none (nothing matched, the match is the new file's own name, or the
/// Replaces was refused and a TIC copy saved).
std::string replaced_file(Run& run, const TicRecord& tic, const TossItem& item,
                          const AreaRecord& area, const std::string& area_dir) {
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
  const std::string list_name = area.files_bbs.empty() ? "FILES.BBS" : area.files_bbs;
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

/// Stores an accepted file in its area, then passes it on and describes it.
void store_file(Run& run, TicRecord& tic, const TossItem& item) {
  GlobalSettings& s = run.settings;
  AreaRecord& area = *item.area;
  s.current_area = &area;

  const std::string source = s.inbound_dir + tic.file;
  // A File that the TIC search matches would be another TIC of the inbound (another link's,
  // or HATCH.TIC with the main password): taken as a file, it would be lost unread and its
  // Pw stored in the area and sent to every link.
  const bool names_a_tic = dos_match_pattern(tic_pattern, tic.file);
  if (!plain_tic_file_name(tic.file) || names_a_tic || !dos_file_exists(source)) {
    log_text(run, message_text(run, "NOTFOUND", {s.warning_text, log_safe(tic.file),
                                                 log_safe(item.tic_name)}));
    if (tic.file.size() > dos_name_length)
      log_text(run, "The file name " + log_safe(tic.file) +
                        " is longer than 12 characters; no such file is looked for.");
    else if (names_a_tic)
      log_text(run, "The file name " + log_safe(tic.file) +
                        " is the name of a TIC; a TIC never brings another TIC.");
    return;
  }

  check_crc(run, tic, item, source);

  const std::string area_dir = area_directory(run, area);
  make_area_directory(s, area_dir);

  log_text(run, message_text(run, "RCVD", {log_safe(tic.file), log_safe(tic.area),
                                           log_safe(tic.origin), log_safe(tic.from),
                                           log_safe(tic.to)}));
  run_exec(run, area, tic, source);

  const std::string old_file = replaced_file(run, tic, item, area, area_dir);

  // The TIC goes only once its file has arrived, so a failed move is tried again next time.
  const std::string target = area_dir + name_on_disk(source, tic.file);
  if (dos_rename(source, target, true) != DosResult::ok) {
    const std::string line = "Error moving " + log_safe(source) + " to " +
                             log_safe(area_dir + tic.file) + " !";
    log_text(run, line);
    tell_sysop(run, line);
    return;
  }
  if (!dos_delete(item.tic_path)) log_text(run, "Error deleting " + log_safe(item.tic_path) + " !");
  if (!old_file.empty()) dos_delete(area_dir + old_file);

  forward_to_links(run, tic, area_dir, area, item.receiving, item.sender);
  if (area.kind != AreaKind::Transit) add_description(run, tic, area_dir, area);
}

void toss_one(Run& run, TicRecord& tic, const std::string& tic_name) {
  GlobalSettings& s = run.settings;
  TossItem item;
  item.tic_name = tic_name;
  item.tic_path = s.inbound_dir + tic_name;

  clear_tic(tic, s);
  if (read_tic(tic, item.tic_path) != 1) {
    log_text(run, message_text(run, "ERRTIC", {log_safe(item.tic_path)}));
    return;
  }

  item.area = find_area(s, tic.area);
  const Verdict verdict =
      item.area != nullptr ? check_configured(run, tic, item) : check_unknown(run, tic, item);
  if (verdict == Verdict::reject)
    reject_tic(run, item);
  else
    store_file(run, tic, item);
}

}  // namespace

bool plain_tic_file_name(const std::string& file) {
  if (file.empty() || file.size() > dos_name_length) return false;
  constexpr std::string_view refused = "\\/:*?<>|&^\" ";
  for (char c : file)
    if (static_cast<unsigned char>(c) < 32 || refused.find(c) != std::string_view::npos)
      return false;
  return true;
}

bool plain_replaces_pattern(const std::string& pattern) {
  return !pattern.empty() && pattern.find_first_of(":\\/") == std::string::npos;
}

void toss_inbound(Run& run, TicRecord& tic) {
  GlobalSettings& s = run.settings;
  make_tics_dir(s);

  dos_print(message_text(run, "INBOUND") + "\n");
  if (run.aka_list.empty()) return;

  // One listing, taken before the first TIC moves anything.
  const std::vector<std::string> tics = dos_find_files(s.inbound_dir + tic_pattern);
  for (const std::string& name : tics) toss_one(run, tic, name);
}
