#include "robot/echo/forward.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "robot/core/catalogue.h"
#include "robot/core/constants.h"
#include "robot/core/log.h"
#include "robot/echo/covering_notes.h"
#include "robot/echo/describe.h"
#include "robot/echo/echo_run.h"
#include "robot/echo/file_crc.h"
#include "robot/echo/ledger.h"
#include "robot/echo/outbound.h"
#include "robot/echo/tic_names.h"
#include "robot/netmail/message_numbers.h"
#include "robot/netmail/netmail.h"
#include "robot/netmail/reply_template.h"
#include "robot/netmail/sysop_note.h"
#include "robot/platform/dos.h"

namespace {

/// Longest subject a stored message can carry.
constexpr std::size_t subject_capacity = 71;

/// One receiving link: its text as written in the link list and its address on the base.
struct Receiver {
  std::string text;
  FidoAddress address;
};

bool in_addresses(const std::vector<FidoAddress>& list, const FidoAddress& address) {
  return std::find(list.begin(), list.end(), address) != list.end();
}

/// The links that get the file: rw_links, then ro_links, without the system it came from and
/// those that have seen it already.
std::vector<Receiver> receivers_of(const AreaRecord& area, const FidoAddress& base,
                                   const FidoAddress& came_from,
                                   const std::vector<FidoAddress>& seen) {
  std::vector<Receiver> receivers;
  for (const TextList* list : {&area.rw_links, &area.ro_links}) {
    for (const std::string& entry : *list) {
      FidoAddress address = parse_address(entry, base);
      if (!(address == came_from) && !in_addresses(seen, address))
        receivers.push_back({entry, address});
    }
  }
  return receivers;
}

/// The blank-separated words of a line.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < line.size()) {
    const std::size_t begin = line.find_first_not_of(" \t", start);
    if (begin == std::string::npos) break;
    std::size_t end = line.find_first_of(" \t", begin);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(begin, end - begin));
    start = end;
  }
  return words;
}

/// The covering note: the template, MAILTEXT and the long description. Texts from the TIC are
/// shown with control bytes (but TAB in descriptions) as '?', so none can start a kludge line.
std::string covering_note(EchoRun& run, const TicRecord& tic) {
  std::string note = load_template(run.netmail);
  note += message_text(
      run.base, "MAILTEXT",
      {log_safe(tic.file), log_safe(tic.area), shown_description(tic.desc), separator_line});
  for (const std::string& line : tic.ldesc) {
    note += shown_description(cut_text(line, text_line_capacity));
    note += '\n';
  }
  return note;
}

/// Writes one file attach from the program to "Sysop" at the link; `written` gets the DOS path
/// of the message.
bool write_attach(EchoRun& run, const FidoAddress& sender, const FidoAddress& link,
                  const std::string& subject, const std::string& text, NetmailKind kind,
                  std::string& written) {
  written.clear();
  return write_netmail(run.netmail, program_name, sender, "Sysop", link, subject, text, kind,
                       &written);
}

/// Undoes what was written for a link that could not be served whole.
void undo_link(const std::string& tic_path, const std::string& attach_path) {
  if (!attach_path.empty()) dos_delete(attach_path);
  if (!tic_path.empty()) dos_delete(tic_path);
}

/// The subject for a file attach of the file at `host` (dos_to_host of its DOS text), or ""
/// (failure logged and reported) when it has no host path or one too long for the subject field.
std::string attach_subject(EchoRun& run, const std::string& host, const std::string& what,
                           const std::string& link_text) {
  if (host.empty()) {
    report_link_failure(run, "", "Error sending " + what + " to " + link_text + " !");
    return "";
  }
  if (host.size() > subject_capacity) {
    report_link_failure(run, "", "Path " + log_safe(host) + " longer than 71 characters, " +
                                     what + " not sent to " + link_text + " !");
    return "";
  }
  return host;
}

/// The hook that notes the link's TIC before it is made (none without a journal).
std::function<bool(const std::string&)> noting(const ForwardJournal* journal,
                                               const FidoAddress& link) {
  if (journal == nullptr || !journal->wrote) return {};
  return [journal, full = format_address(link)](const std::string& path) {
    return journal->wrote(full, path);
  };
}

/// Sends the file and the link's TIC to one link: the TIC in tics_dir first, then the attach of
/// the file, then the attach of the TIC. On any failure nothing of it is left behind. This is
/// the one place where the way a link is reached is decided: with OUTBOUND set, through the
/// link's flow file instead. `tic_text`: the link's TIC. `file_host`: the stored file's host path
/// ("" when it has none).
/// `left`: what a killed run wrote for the link already, which is used and not made again.
LinkSend send_to_link(EchoRun& run, const TicRecord& tic, const std::string& tic_text,
                      const std::string& area_dir,
                      const AreaRecord& area, const FidoAddress& base, const FidoAddress& sender,
                      const Receiver& link, const std::string& note, const std::string& file_host,
                      const ForwardJournal* journal, const LeftSend& left) {
  const bool nomail = address_in_list(link.address, area.nomail_links, base);
  if (!run.base.settings.outbound_dir.empty())
    return send_by_outbound(run, tic, tic_text, area_dir + tic.file, sender, link.address, link.text,
                            nomail, noting(journal, link.address), left);

  const std::string file_text = log_safe(tic.file);
  const std::string link_text = log_safe(link.text);

  std::string file_subject = attach_subject(run, file_host, file_text, link_text);
  if (file_subject.empty()) {
    drop_left_send(left);
    return LinkSend::refused;
  }

  // With no message number left the link stays owed as it is: nothing is written or undone.
  if (message_numbers_gone(run.netmail)) return LinkSend::failed;

  std::string tic_path = left.tic_path;
  if (tic_path.empty() && !write_unique_tic_text(run, tic_text, run.base.settings.tics_dir,
                                                 tic_path, noting(journal, link.address))) {
    // Names that ran out were told once; the send stays owed.
    if (!tic_names_full(run, run.base.settings.tics_dir))
      report_link_failure(run, "", "Error sending " + file_text + " to " + link_text + " !");
    return LinkSend::failed;
  }

  std::string tic_subject = attach_subject(run, dos_to_host(tic_path), file_text, link_text);
  if (tic_subject.empty()) {
    undo_link(tic_path, "");
    return LinkSend::refused;
  }

  // A run killed before the link is noted as served leaves the TIC noted: the next run finds
  // it and what names it, and writes only what is missing.
  std::string file_attach;
  if (!left.file_sent &&
      !write_attach(run, sender, link.address, file_subject, nomail ? std::string() : note,
                    NetmailKind::file_attach, file_attach)) {
    undo_link(tic_path, file_attach);
    // Numbers that ran out are one event of the run, logged once where it happened.
    if (!message_numbers_gone(run.netmail))
      report_link_failure(run, "", "Error sending " + file_text + " to " + link_text + " !");
    return LinkSend::failed;
  }

  std::string tic_attach;
  if (!write_attach(run, sender, link.address, tic_subject, "", NetmailKind::attach_kill_sent,
                    tic_attach)) {
    undo_link(tic_path, file_attach);
    // Numbers that ran out are one event of the run, logged once where it happened.
    if (!message_numbers_gone(run.netmail))
      report_link_failure(run, "", "Error sending " + file_text + " to " + link_text + " !");
    return LinkSend::failed;
  }
  const DosPathParts parts = dos_split_path(tic_path);
  ledger_line(run, "sent", tic.area, tic.file, full_address_text(link.address),
              "attach " + parts.name + parts.ext);
  return LinkSend::sent;
}

/// The ledger's lines for the links of the area that do not get the file: the one it came from,
/// those SeenBy names, the sleeping and the passive.
void note_passed_over(EchoRun& run, const TicRecord& tic, const AreaRecord& area,
                      const FidoAddress& base, const FidoAddress& came_from,
                      const std::vector<FidoAddress>& seen) {
  for (const TextList* list : {&area.rw_links, &area.ro_links}) {
    for (const std::string& entry : *list) {
      const FidoAddress address = parse_address(entry, base);
      if (address == came_from)
        ledger_line(run, "from", tic.area, tic.file, full_address_text(address), "");
      else if (in_addresses(seen, address))
        ledger_line(run, "seenby", tic.area, tic.file, full_address_text(address), "");
    }
  }
  for (const auto& [list, what] : {std::pair{&area.sleeping_links, "sleeping"},
                                   std::pair{&area.inactive_links, "passive"}})
    for (const std::string& entry : *list)
      ledger_line(run, what, tic.area, tic.file, full_address_text(parse_address(entry, base)),
                  "");
}

}  // namespace

void report_link_failure(EchoRun& run, const std::string& problem, const std::string& line) {
  if (!problem.empty()) log_text(run.base, problem);
  log_text(run.base, line);
  if (!run.base.aka_list.empty())
    notify_sysop(run.netmail, run.base.aka_list.front(),
                 problem.empty() ? line : problem + "\n" + line);
}

std::vector<FidoAddress> seenby_addresses(const TextList& seenby, const FidoAddress& base) {
  std::vector<FidoAddress> seen;
  for (const std::string& line : seenby)
    for (const std::string& word : words_of(line)) seen.push_back(parse_address(word, base));
  return seen;
}

bool path_holds_own_address(const TextList& path, const std::vector<FidoAddress>& own,
                            const FidoAddress& base) {
  for (const std::string& line : path) {
    const std::vector<std::string> words = words_of(line);
    if (!words.empty() && in_addresses(own, parse_address(words.front(), base))) return true;
  }
  return false;
}

namespace {

/// Sends the file to `receivers` (none of whom `seen` names), as forward_to_links says.
void forward_to_receivers(EchoRun& run, TicRecord& tic, const std::string& area_dir,
                          AreaRecord& area, const FidoAddress& base,
                          const std::vector<FidoAddress>& seen,
                          const std::vector<Receiver>& receivers, const ForwardJournal* journal,
                          const FileCrcs* crcs) {
  // Through the outbound the notes are written at the run's end, one per link.
  const bool outbound = !run.base.settings.outbound_dir.empty();
  const std::string note = outbound ? std::string() : covering_note(run, tic);
  if (outbound) begin_note_file(run);

  std::vector<FidoAddress> added;
  for (const Receiver& link : receivers) {
    if (in_addresses(added, link.address)) continue;
    added.push_back(link.address);
    tic.seenby.push_back(full_address_text(link.address));
  }

  if (!area.use_aka.empty())
    tic.from = area.use_aka;
  else if (!run.base.settings.aka_texts.empty())
    tic.from = run.base.settings.aka_texts.front();
  else if (!run.base.aka_list.empty())
    tic.from = format_address(run.base.aka_list.front());

  const FidoAddress sender = parse_address(tic.from, base);
  // We have seen it too: a system that gets it from elsewhere never sends it back here.
  if (!in_addresses(seen, sender) && !in_addresses(added, sender))
    tic.seenby.push_back(full_address_text(sender));

  // The Path stamp carries the time as the unsigned 32-bit number that other robots expect,
  // right after 2038 too.
  const auto seconds = static_cast<std::uint32_t>(dos_seconds());
  tic.path.push_back(format_checked("%s %lu %s", {tic.from, static_cast<unsigned long>(seconds),
                                                  time_stamp()}));

  tic.areadesc = area.description;

  // The TICs we write carry the CRC of the stored file in the kind TICCRC names (the standard
  // CRC-32 unless TICCRC BRINDLEX), whatever the sender gave, Crc 0 or none included.
  if (!receivers.empty()) {
    if (crcs != nullptr)
      tic.crc = tic_crc_of(run, *crcs);
    else if (dos_file_exists(area_dir + tic.file))
      tic.crc = tic_crc_of(run, file_crcs(area_dir + tic.file));
  }

  // Absolute, names as on disk, also for a text relative to the current directory: the same
  // for every link.
  const bool by_mail = !receivers.empty() && run.base.settings.outbound_dir.empty();
  const std::string file_host = by_mail ? dos_to_host(area_dir + tic.file) : std::string();
  // All but To and Pw is the same for every link: made once, not once per link.
  const TicTextParts shared_text = tic_text_parts(tic);
  for (const Receiver& link : receivers) {
    const std::string full = format_address(link.address);
    if (journal != nullptr && journal->settled && journal->settled(full)) continue;
    const LeftSend left =
        journal != nullptr && journal->left ? journal->left(full) : LeftSend{};
    if (left.tic_sent && (left.note_sent || run.base.settings.outbound_dir.empty())) {
      log_text(run.base,
               log_safe(tic.file) + " was sent to " + full + " by the run that ended early.");
      const DosPathParts parts = dos_split_path(left.tic_path);
      ledger_line(run, "sent", tic.area, tic.file, full_address_text(link.address),
                  std::string(by_mail ? "attach " : "outbound ") + parts.name + parts.ext);
      if (journal->finished) journal->finished(full, LinkSend::sent);
      continue;
    }
    const PasswordEntry* entry = first_password_entry(run.base.settings, link.address);
    tic.pw = entry != nullptr ? entry->password : "";
    tic.to = full_address_text(link.address);
    // A file attach that cannot get a number is counted by the journal, not logged per link.
    if (!by_mail || !message_numbers_gone(run.netmail))
      log_text(run.base, message_text(run.base, "DSTR",
                                      {log_safe(tic.file), log_safe(tic.area), log_safe(tic.to)}));
    const LinkSend result =
        send_to_link(run, tic, tic_text_for(shared_text, tic.to, tic.pw), area_dir, area, base,
                     sender, link, note, file_host, journal, left);
    if (result != LinkSend::sent)
      ledger_line(run, result == LinkSend::refused ? "unsendable" : "owed", tic.area, tic.file,
                  full_address_text(link.address), "");
    if (journal != nullptr && journal->finished) journal->finished(full, result);
  }
}

}  // namespace

ForwardJournal record_journal(EchoRun& run, TossRecord& record, int& owed, int& waiting) {
  ForwardJournal journal;
  journal.wrote = [&record](const std::string& link, const std::string& path) {
    return add_toss_step(record, "Wrote " + link + " " + path);
  };
  journal.finished = [&run, &record, &owed, &waiting](const std::string& link, LinkSend result) {
    Run& base = run.base;
    // The link's ledger line is in the file before any step says it was served: a kill never
    // leaves a send without its line (at worst the next run sends again and says so).
    ledger_append(run);
    if (result == LinkSend::failed) {
      ++owed;
      if (message_numbers_gone(run.netmail)) {
        ++waiting;
        return;
      }
      log_text(base,
               log_safe(record.tic.file) + " stays owed to " + link + "; the next run sends it.");
      return;
    }
    record.done_links.insert(link);
    // Goes out with the next step: lost with a killed run, the link is served once more.
    defer_toss_step(record, (result == LinkSend::sent ? "Served " : "Dropped ") + link);
  };
  return journal;
}

void forward_to_links(EchoRun& run, TicRecord& tic, const std::string& area_dir, AreaRecord& area,
                      const FidoAddress& base, const FidoAddress& came_from,
                      const ForwardJournal* journal, const FileCrcs* crcs) {
  const std::vector<FidoAddress> seen = seenby_addresses(tic.seenby, base);
  note_passed_over(run, tic, area, base, came_from, seen);
  forward_to_receivers(run, tic, area_dir, area, base, seen,
                       receivers_of(area, base, came_from, seen), journal, crcs);
}

void forward_to_link(EchoRun& run, TicRecord& tic, const std::string& area_dir, AreaRecord& area,
                     const FidoAddress& base, const std::string& link,
                     const ForwardJournal* journal) {
  const std::vector<Receiver> receivers{{link, parse_address(link, base)}};
  forward_to_receivers(run, tic, area_dir, area, base, seenby_addresses(tic.seenby, base),
                       receivers, journal, nullptr);
}
