#include "robot/echo/toss_batch.h"

#include <map>
#include <utility>

#include "robot/core/address.h"
#include "robot/core/catalogue.h"
#include "robot/core/config_write.h"
#include "robot/core/durable.h"
#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/echo/announce.h"
#include "robot/echo/area_dir.h"
#include "robot/echo/bad_tics.h"
#include "robot/echo/describe.h"
#include "robot/echo/file_crc.h"
#include "robot/echo/forward.h"
#include "robot/echo/ledger.h"
#include "robot/echo/tic.h"
#include "robot/echo/tics_dir.h"
#include "robot/echo/toss_intake.h"
#include "robot/echo/toss_replaces.h"
#include "robot/netmail/config_full.h"
#include "robot/platform/dos.h"

namespace {

/// The area's EXEC command, with the received file (still in the inbound) as its last word.
void run_exec(EchoRun& run, const AreaRecord& area, const TicRecord& tic,
              const std::string& source) {
  if (area.exec_command.empty()) return;
  log_text(run.base,
           message_text(run.base, "EXEC",
                        {area.exec_command, run.base.settings.inbound_dir, log_safe(tic.file)}));
  std::vector<DosWord> words = dos_split_command(area.exec_command);
  if (words.empty()) return;
  words.push_back({source, true});
  flush_log(run.base);  // the command may write to the log as well
  dos_run(words);
}

/// The refusal of a file that changed since the TIC's Crc was checked, or was never checked
/// by this run, and no longer matches it; "" when it does (or the TIC has no Crc). `crcs` gets
/// the file's CRCs as read now.
std::string changed_file_damage(const TicRecord& tic, const TossItem& item,
                                const std::string& source, FileCrcs& crcs) {
  crcs = file_crcs(source);
  return damaged_file(tic, item, crcs);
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
    log_text(run.base, item.report);
  }
  work.dropped = true;
  return false;
}

/// A hatch killed before its file was in the area: the file came from the sysop's path, never
/// from the inbound. It is there when the area holds its bytes as the record says; otherwise
/// the hatch never got that far and nothing is sent.
bool hatched_file_in_area(EchoRun& run, TossWork& work, const std::string& target) {
  TossRecord& r = work.record;
  if (r.file_size >= 0 && dos_file_length(target) == r.file_size &&
      file_crcs(target).zip == r.file_crc) {
    r.moved = true;
    add_toss_step(r, "Moved ");
    return true;
  }
  log_text(run.base, "The hatch of " + log_safe(r.tic.file) + " ended before the file was in " +
                         log_safe(r.area_dir) + "; nothing of it is sent.");
  work.dropped = true;
  return false;
}

/// Puts the file into its area: the receipt, the area's command, what Replaces lets go, the move.
/// False when the file is not (yet) in the area directory.
bool move_into_area(EchoRun& run, TossState& state, TossWork& work) {
  GlobalSettings& s = run.base.settings;
  TossRecord& r = work.record;
  TicRecord& tic = r.tic;
  const std::string source = s.inbound_dir + tic.file;
  const std::string target = r.area_dir + r.target;
  if (r.hatched) return hatched_file_in_area(run, work, target);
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
    log_text(run.base, message_text(run.base, "NOTFOUND",
                                    {s.warning_text, log_safe(tic.file), log_safe(r.tic_path)}));
    work.dropped = true;
    return false;
  }

  TossItem item;
  item.tic_name = dos_split_path(r.tic_path).name + dos_split_path(r.tic_path).ext;
  item.tic_path = r.tic_path;
  item.file = tic.file;
  item.sender = parse_address(r.sender, run.base.aka_list.front());
  // Replaced by something else, or changed since its check (or checked by a killed run).
  if (kind != DosFileKind::regular || !(stamp == work.checked_stamp)) {
    if (!still_fit(run, state, work, item, source, kind, stamp)) return false;
  }

  if (state.area_dirs_made.insert(r.area_dir).second) make_area_directory(s, r.area_dir);
  log_text(run.base, message_text(run.base, "RCVD",
                                  {log_safe(tic.file), log_safe(tic.area), log_safe(tic.origin),
                                   log_safe(tic.from), log_safe(tic.to)}));
  run_exec(run, *work.area, tic, source);
  // The area's command may change the file: what it leaves is what is stored.
  if (!work.area->exec_command.empty() && dos_file_kind(source, &stamp) != DosFileKind::regular)
    stamp = DosFileStamp{};

  r.old_file = replaced_file(run, state, tic, item, *work.area, r.area_dir);

  // The last look before the move, when the area's command or Replaces ran since the first: a
  // file changed since is checked against the TIC again.
  const bool ran_between = !work.area->exec_command.empty() || !tic.replaces.empty();
  DosFileStamp now = stamp;
  const DosFileKind kind_now = ran_between ? dos_file_kind(source, &now) : DosFileKind::regular;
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
    log_text(run.base, line);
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
  GlobalSettings& s = run.base.settings;
  TossRecord& r = work.record;
  work.worked = true;
  if (!r.resend_to.empty()) {
    // A file sent again goes to its one link while the area and the file are still there.
    if (work.area == nullptr) work.area = find_area(s, r.area);
    if (work.area == nullptr || !dos_file_exists(r.area_dir + r.target)) {
      log_text(run.base, log_safe(r.target) + " of " + log_safe(r.area) +
                             " is gone: it is not sent again to " + r.resend_to + ".");
      work.dropped = true;
      return;
    }
  }
  if (work.area == nullptr) {
    work.area = find_area(s, r.area);
    // Created by the killed run but not written back: created again for the same uplink.
    if (work.area == nullptr) {
      log_text(run.base, "The area " + log_safe(r.area) + " of " + log_safe(r.tic_path) +
                             " is not in brindlex.ctl; it is created again.");
      work.area = &create_area(run, r.tic, parse_address(r.receiving, run.base.aka_list.front()));
    }
  }
  if (!r.moved && !move_into_area(run, state, work)) return;
  owe_announcement(run, r, *work.area);

  // The TICs that a killed run meant for the links it did not finish: what of them is on the
  // disk is used, and only what is missing is written.
  std::map<std::string, std::vector<std::string>> left_tics;
  for (const auto& [link, path] : r.link_files)
    if (r.done_links.count(link) == 0) left_tics[link].push_back(path);
  const std::string stored = r.area_dir + r.tic.file;
  auto left_of = [&](const std::string& link) {
    const auto it = left_tics.find(link);
    if (it == left_tics.end()) return LeftSend{};
    const LeftSend left =
        find_left_send(run, state.left_sends, it->second,
                       parse_address(link, run.base.aka_list.front()), r.tic, stored);
    left_tics.erase(it);
    return left;
  };

  const FidoAddress receiving = parse_address(r.receiving, run.base.aka_list.front());
  const FidoAddress sender = parse_address(r.sender, receiving);
  int waiting = 0;
  ForwardJournal journal = record_journal(run, r, work.owed, waiting);
  journal.left = left_of;
  journal.settled = [&](const std::string& link) {
    if (r.done_links.count(link) != 0) return true;
    if (work.resumed)
      log_text(run.base, log_safe(r.tic.file) + " is still owed to " + link + ": it is sent now.");
    return false;
  };
  TicRecord tic = r.tic;
  if (!r.resend_to.empty())
    forward_to_link(run, tic, r.area_dir, *work.area, receiving, r.resend_to, &journal);
  else
    forward_to_links(run, tic, r.area_dir, *work.area, receiving, sender, &journal,
                     work.crcs_known ? &work.checked_crcs : nullptr);
  if (waiting > 0)
    log_text(run.base, log_safe(r.tic.file) + " stays owed to " + std::to_string(waiting) +
                           (waiting == 1 ? " link" : " links") +
                           " for want of a message number; the next run sends it.");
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

}  // namespace

void work_on_record(EchoRun& run, TossState& state, TossWork& work) {
  hold_log(run.base);
  work_steps(run, state, work);
  release_log(run.base);
}

namespace {

/// True when nothing more is to be done for the record.
bool finished(const TossWork& work) {
  return work.record.moved && work.owed == 0 && work.record.described && work.record.announced;
}

/// What the end of a batch does with one record file: the records of it that are done.
struct RecordFileEnd {
  std::vector<int> done;
  bool left = false;  ///< one of its records is not done
};

}  // namespace

void end_batch(EchoRun& run, TossState& state, std::vector<TossWork>& batch) {
  state.record_file = TossRecordFile{};
  if (batch.empty()) return;
  // An area that could not be written back keeps the batch's TICs for the next run.
  const bool written = write_back_areas(run.netmail);
  // A file is remembered by the time its TIC goes.
  std::set<std::string> stored;
  for (const TossWork& work : batch) {
    const TossRecord& r = work.record;
    if (r.moved) stored.insert(place_key(r.area_dir, r.target));
    if (work.worked && r.moved && r.file_size >= 0)
      dupe_remember(run, state.dupes, DupeKey{r.area, r.tic.file, r.file_size, r.file_crc},
                    r.tic.replaces);
  }
  const bool remembered = dupe_append(run, state.dupes);
  // Its lines go with the batch's work; lost with a killed run, they come with the work redone.
  ledger_append(run);
  // Every record of a file is in the same batch: those written in it, or all that an earlier
  // run left in it.
  std::map<std::string, RecordFileEnd> files;
  const bool flushed = flush_before_deleting(run.base) && written && remembered;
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
      log_text(run.base, "Error deleting " + log_safe(r.tic_path) + " !");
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

namespace {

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
  if (!r.resend_to.empty())
    log_text(run.base, "Taking up again the resend of " + log_safe(r.tic.file) + " in " +
                           log_safe(r.area) + " to " + r.resend_to);
  else if (r.hatched)
    log_text(run.base, "Taking up again the hatch of " + log_safe(r.tic_path) + " (" +
                           log_safe(r.tic.file) + " in " + log_safe(r.area) +
                           "): links are still owed the file");
  else
    log_text(run.base, "Taking up again " + log_safe(r.tic_path) + " (" + log_safe(r.tic.file) +
                           " in " + log_safe(r.area) + "), left unfinished by an earlier run");
  return work;
}

}  // namespace

std::vector<TossWork> take_up_records(EchoRun& run, std::set<std::string>& held_tics) {
  GlobalSettings& s = run.base.settings;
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
        log_text(run.base, "The record " + log_safe(dir + name) + " is not whole; it is removed.");
      dos_delete(dir + name);
      continue;
    }
    if (not_whole > 0)
      log_text(run.base,
               "A record in " + log_safe(dir + name) + " is not whole; its TIC is taken anew.");
    for (TossRecord& record : records)
      works.push_back(taken_up(run, std::move(record), held_tics));
  }
  return works;
}
