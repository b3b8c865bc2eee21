#include "robot/echo/ledger.h"
#include "robot/echo/toss_intake.h"

#include <utility>

#include "robot/core/address.h"
#include "robot/core/catalogue.h"
#include "robot/core/config_write.h"
#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/echo/area_dir.h"
#include "robot/echo/bad_tics.h"
#include "robot/echo/describe.h"
#include "robot/echo/forward.h"
#include "robot/echo/hatch_proof.h"
#include "robot/echo/own_files.h"
#include "robot/echo/tic.h"
#include "robot/echo/tic_file_name.h"
#include "robot/echo/tics_dir.h"
#include "robot/netmail/config_full.h"
#include "robot/netmail/passwords.h"
#include "robot/platform/dos.h"

namespace {

enum class Verdict { accept, reject };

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
  for (const FidoAddress& own : run.base.aka_list) {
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
    if (may_send &&
        check_password(run.netmail, "Sysop", item.sender, own, tic.pw) == PasswordCheck::right)
      return Verdict::accept;
    item.report = message_text(run.base, "NOTALLOWED", {log_safe(tic.from), log_safe(area.name)});
    return Verdict::reject;
  }
  item.report = message_text(run.base, "BADAKA", {log_safe(item.tic_name), log_safe(tic.to)});
  return Verdict::reject;
}

/// A TIC for an area we do not have: created for an uplink that gave its password.
Verdict check_unknown(EchoRun& run, TicRecord& tic, TossItem& item) {
  GlobalSettings& s = run.base.settings;
  const FidoAddress& main = run.base.aka_list.front();
  item.report = message_text(run.base, "BADAREA", {log_safe(tic.area), log_safe(item.tic_name)});
  item.sender = parse_address(tic.from, main);

  // A name that could not be written back into brindlex.ctl is refused as from a stranger.
  const bool creatable = area_name_creatable(tic.area);
  if (!creatable || !address_in_list(item.sender, s.uplinks, main)) {
    item.report +=
        message_text(run.base, "A_UZEL") + log_safe(tic.from) + message_text(run.base, "NENI..");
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

  for (const FidoAddress& own : run.base.aka_list) {
    if (!(parse_address(tic.to, own) == own)) continue;
    item.receiving = own;
    item.sender = parse_address(tic.from, own);
    if (check_password(run.netmail, "Sysop", item.sender, own, tic.pw) != PasswordCheck::right) {
      item.report = message_text(run.base, "NOTALLOWED", {log_safe(tic.from), log_safe(tic.area)});
      return Verdict::reject;
    }
    // Only a TIC with the uplink's password tells the sysop of a new area: a forged one would
    // draw a note each.
    item.report += message_text(run.base, "CREATING");
    tell_sysop(run, item.report);
    log_text(run.base, item.report);
    item.area = &create_area(run, tic, own);
    return Verdict::accept;
  }
  item.report = message_text(run.base, "BADAKA", {log_safe(item.tic_name), log_safe(tic.to)});
  return Verdict::reject;
}

}  // namespace

std::string damaged_file(const TicRecord& tic, const TossItem& item, const FileCrcs& crcs) {
  if (tic.crc == 0) return "";
  if (tic.crc == crcs.own || tic.crc == crcs.zip) return "";
  return "The file " + log_safe(tic.file) + " of TIC " + log_safe(item.tic_name) + " from " +
         log_safe(tic.from) + " is damaged: its CRC-32 is " + crc_text(crcs.zip) +
         " (brindlex's kind " + crc_text(crcs.own) + "), the TIC says " + crc_text(tic.crc) +
         ". It stays in the inbound and is not stored. ";
}

namespace {

/// The file's name as it lies on disk (a Linux mailer writes lower case), else the TIC's.
std::string name_on_disk(const std::string& source, const std::string& file) {
  std::string host;
  if (!dos_host_path(source, host)) return file;
  const std::size_t slash = host.rfind('/');
  const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  return equal_ignore_case(name, file) ? name : file;
}

/// The full text of an address, as records and journals name links.
std::string full_text(const FidoAddress& address) { return format_address(address); }

/// Reads an inbound TIC and refuses what can never become a file of an area, before anyone's
/// password is looked at; `taken` when it is read and fit.
Intake read_inbound_tic(EchoRun& run, TossState& state, TossItem& item, TicRecord& tic) {
  clear_tic(tic, run.base.settings);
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
      log_text(run.base, message_text(run.base, "ERRTIC", {log_safe(item.tic_path)}));
      return Intake::refused;
  }
  item.file = tic.file;
  const std::string unfit = unfit_tic_text(tic, item.tic_name);
  if (unfit.empty()) return Intake::taken;
  item.report = unfit;
  reject_tic(run, state, item);
  return Intake::refused;
}

}  // namespace

std::string not_regular_text(const TicRecord& tic, const TossItem& item) {
  return "The File " + log_safe(tic.file) + " of TIC " + log_safe(item.tic_name) + " from " +
         log_safe(tic.from) + " is not a regular file (a link, a pipe, a device or a "
         "directory); it is not stored. ";
}

namespace {

/// Looks at the accepted TIC's file: there yet, come round again, damaged, or tossed before;
/// `taken` when it may be stored. `key` gets what the dupe check knows of it.
Intake check_file(EchoRun& run, TossState& state, TossItem& item, const TicRecord& tic,
                  const std::string& source,
                  DupeKey& key) {
  switch (dos_file_kind(source, &item.file_stamp)) {
    case DosFileKind::none:
      log_text(run.base, message_text(run.base, "NOTFOUND",
                                      {run.base.settings.warning_text, log_safe(tic.file),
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
  if (path_holds_own_address(tic.path, run.base.aka_list, item.receiving)) {
    if (refuse_repeat(run, state, item, source,
                      "Loop: " + log_safe(tic.file) + " of TIC " + log_safe(item.tic_name) +
                          " from " + sender_text + " has been here before (our address is in "
                          "its Path); the TIC goes to BADTICS and the file is deleted.")) {
      ++state.loops_from[sender_text];
      ledger_line(run, "loop", tic.area, tic.file, sender_text,
                  "our address is in its Path");
    }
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
    log_text(run.base, "The TIC " + log_safe(item.tic_name) +
                           " has no Crc and another TIC in the "
                           "inbound names " +
                           log_safe(tic.file) + "; it waits until that one is done.");
    return Intake::waits;
  }

  // The same file again (what the sysop hatches never counts).
  key = DupeKey{item.area->name, tic.file, item.file_stamp.size, crcs.zip};
  if (item.own_hatch || !dupe_known(run, state.dupes, key)) return Intake::taken;
  if (refuse_repeat(run, state, item, source,
                    "Dupe: " + log_safe(tic.file) + " of TIC " + log_safe(item.tic_name) +
                        " from " + sender_text + " was tossed into " + log_safe(item.area->name) +
                        " before; the TIC goes to BADTICS and the file is deleted.")) {
    ++state.dupes_from[sender_text];
    ledger_line(run, "dupe", item.area->name, tic.file, sender_text,
                "tossed into the area before");
  }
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
  else if (own_file_name(run.base.settings, tic.file))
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
  const std::string& dir = item.area_dir;
  if (!dos_name_taken(dir + tic.file)) return false;
  if (!needed_by_other_area(run, state.needed, dir, tic.file, item.area->name)) return false;
  log_text(run.base, log_safe(dir + tic.file) + " is still needed by another area; " +
                         log_safe(tic.file) + " of TIC " + log_safe(item.tic_name) +
                         " waits in the inbound until it has gone.");
  return true;
}

/// Writes the record of an accepted TIC and adds it to the batch.
Intake record_work(EchoRun& run, TossState& state, const TossItem& item, TicRecord& tic,
                   const std::string& source, const DupeKey& key, std::vector<TossWork>& batch) {
  const GlobalSettings& s = run.base.settings;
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
  r.area_dir = item.area_dir;
  r.target = name_on_disk(source, tic.file);
  r.file_size = key.size;
  r.file_crc = key.crc;
  r.tic = std::move(tic);
  if (!write_toss_record(r, state.record_file, tics_directory(s))) {
    log_text(run.base, "Error writing the record of " + log_safe(item.tic_path) + " into " +
                           log_safe(tics_directory(s)) + " ! The TIC waits for the next run.");
    return Intake::waits;
  }
  batch.push_back(std::move(work));
  return Intake::taken;
}

/// True (the line logged) when the area's directory is on a drive that the drive map does not
/// hold: the TIC and its file wait in the inbound, untouched, until the map holds it.
bool waits_for_its_drive(EchoRun& run, const TossItem& item) {
  const std::string& dir = item.area_dir;
  if (dos_drive_mapped(dir)) return false;
  log_text(run.base, "The TIC " + log_safe(item.tic_path) +
                         " waits in the inbound: the directory " + log_safe(dir) + " of area " +
                         log_safe(item.area->name) +
                         " is on a drive that BRINDLEX_DRIVES does not map.");
  return true;
}

}  // namespace

Intake take_in_tic(EchoRun& run, TossState& state, const std::string& tic_name,
                   std::vector<TossWork>& batch) {
  GlobalSettings& s = run.base.settings;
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

  // Looked up once: the path that the lookup works out is stored for the write-back.
  store_area_path(run.base.settings, *item.area);
  item.area_dir = area_directory(run.base.settings, *item.area);
  if (waits_for_its_drive(run, item)) return Intake::waits;
  const std::string source = s.inbound_dir + tic.file;
  DupeKey key;
  if (const Intake file = check_file(run, state, item, tic, source, key); file != Intake::taken)
    return file;
  if (name_held_elsewhere(run, state, item, tic)) return Intake::waits;
  return record_work(run, state, item, tic, source, key, batch);
}
