/*
 * Gathers refused passwords by address in run.violation_reports while a run goes on, then turns
 * them into netmail at its end. collect_violation only fills that map; send_violation_reports
 * picks the addresses that may have a report, rewrites the day record, writes the messages and
 * empties the map. The day record carries the once-a-day rule from one run to the next, so it is
 * read before the choice and written before the mail.
 */
#include "robot/netmail/violation_reports.h"

#include <cstdio>
#include <set>
#include <vector>

#include "robot/core/catalogue.h"
#include "robot/core/constants.h"
#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/netmail/netmail.h"
#include "robot/netmail/netmail_run.h"
#include "robot/netmail/reply_template.h"
#include "robot/platform/dos.h"

namespace {

/// The day record beside the log: one line "YYYYMMDD address" for each address that had a
/// report on that day. No search of brindlex matches its name.
const char* const day_record_name = "BRINDLEX.SVR";

// Only the drive and directory of the log's path are kept: a log at C:\FIDO\X.LOG puts the record
// at C:\FIDO\BRINDLEX.SVR.
std::string day_record_path(const NetmailRun& run) {
  DosPathParts parts = dos_split_path(run.base.settings.log_file);
  return parts.drive + parts.dir + day_record_name;
}

std::string today_text() {
  const DosTime t = dos_local_time();
  char text[16];
  // The remainders hold the fields to four, two and two digits, the fixed width of eight that
  // reported_today compares.
  std::snprintf(text, sizeof text, "%04d%02d%02d", t.year % 10000, t.month % 100, t.day % 100);
  return text;
}

/// The addresses of today's lines; lines of other days (and damaged ones) are left out.
std::set<std::string> reported_today(const std::string& path, const std::string& today) {
  std::set<std::string> addresses;
  std::string bytes;
  // A missing record leaves the set empty, so no address counts as reported. Text mode drops the
  // CRs, which would otherwise become part of the addresses.
  if (!dos_read_file(path, true, 1 << 20, bytes)) return addresses;
  for (const std::string& line : complete_lines(bytes)) {
    // The size test comes first: with an eight-digit day a line needs at least ten characters, so
    // line[8] exists and the address is not empty.
    if (line.size() <= today.size() + 1 || line.compare(0, today.size(), today) != 0 ||
        line[today.size()] != ' ')
      continue;
    if (addresses.size() < static_cast<std::size_t>(reports_per_day))
      addresses.insert(line.substr(today.size() + 1));
  }
  return addresses;
}

std::string reports_line(int count, const std::string& why) {
  return std::to_string(count) +
         (count == 1 ? " security-violation report not sent: " : " security-violation reports "
                                                                 "not sent: ") +
         why;
}

}  // namespace

void collect_violation(NetmailRun& run, const std::string& name, const FidoAddress& requester,
                       const FidoAddress& own, const std::string& text) {
  // The formatted address is the key, so later refusals of the same address join the report that
  // the first one opened.
  auto [it, first] = run.violation_reports.try_emplace(format_address(requester));
  ViolationReport& report = it->second;
  if (first) {
    report.name = log_safe(name);
    report.requester = requester;
    report.own = own;
  }
  ++report.refusals;
  // The count has already gone up: the eighth text is still kept, the ninth refusal is only
  // counted.
  if (report.refusals <= refusals_per_report) report.text += text;
}

void send_violation_reports(NetmailRun& run) {
  if (run.violation_reports.empty()) return;
  const std::string path = day_record_path(run);
  const std::string today = today_text();
  std::set<std::string> reported = reported_today(path, today);

  int had_one = 0, over_run = 0, day_full = 0;
  std::vector<const ViolationReport*> to_send;
  // Each address ends in to_send or in one counter. Chosen ones join reported at once, so the
  // day's limit covers earlier runs and this one: with 1020 recorded and 6 new, 4 go out and 2
  // count as day_full.
  for (const auto& [address, report] : run.violation_reports) {
    if (reported.count(address)) {
      ++had_one;
    } else if (reported.size() >= static_cast<std::size_t>(reports_per_day)) {
      ++day_full;
    } else if (to_send.size() >= static_cast<std::size_t>(reports_per_run)) {
      ++over_run;
    } else {
      // The pointers lead into run.violation_reports, which must stay unchanged until the last
      // message is written.
      to_send.push_back(&report);
      reported.insert(address);
    }
  }

  // Without a message number nothing is sent, and the day record is left as it is: a later
  // refusal draws the reports.
  if (!to_send.empty() && !netmail_number_free(run)) {
    log_text(run.base, reports_line(static_cast<int>(to_send.size()),
                                    "no message number is free; a later refusal draws them"));
    to_send.clear();
  }
  // The record goes first: a run killed now loses its reports but never sends one twice.
  if (!to_send.empty()) {
    std::string record;
    // Built from reported alone, the new record holds today's earlier addresses and the chosen
    // ones, and lines of other days drop out.
    for (const std::string& address : reported) record += today + " " + address + "\n";
    if (!dos_write_file_safely(dos_made_name(path), dos_text_bytes(record))) {
      log_text(run.base,
               "Error writing " + path + ": " +
                   reports_line(static_cast<int>(to_send.size()), "no record of them is kept"));
      to_send.clear();
    }
  }

  const std::string subject =
      message_text(run.base, "SECVIOLATION", {program_name, program_version});
  for (const ViolationReport* report : to_send) {
    std::string text = load_template(run) + report->text;
    // Zero or negative while all the texts fit; 20 refusals give 12.
    const int more = report->refusals - refusals_per_report;
    if (more > 0)
      text += format_checked(more == 1 ? "\nAnd %d more refused attempt from %s in this run.\n"
                                       : "\nAnd %d more refused attempts from %s in this run.\n",
                             {more, format_address(report->requester)});
    write_netmail(run, program_name, report->own, report->name, report->requester, subject, text,
                  NetmailKind::plain);
  }
  if (had_one > 0) log_text(run.base, reports_line(had_one, "their addresses had one today"));
  if (over_run > 0)
    log_text(run.base,
             reports_line(over_run, "at most " + std::to_string(reports_per_run) +
                                        " go out in one run; a later refusal draws them"));
  if (day_full > 0)
    log_text(run.base,
             reports_line(day_full, std::to_string(reports_per_day) +
                                        " addresses had one today; no more go out today"));
  // Reports held back are dropped here too, and their addresses, being unrecorded, can still get
  // one after a new refusal.
  run.violation_reports.clear();
}
