/*
 * Collects reports in the run and writes them as one netmail to the sysop. notify_sysop only
 * appends in memory, and send_sysop_note joins the texts, empties the collection and hands the
 * note to write_netmail, from and to the address kept with the first report.
 */
#include "robot/netmail/sysop_note.h"

#include "robot/core/catalogue.h"
#include "robot/core/constants.h"
#include "robot/core/log.h"
#include "robot/netmail/message_numbers.h"
#include "robot/netmail/netmail.h"
#include "robot/netmail/netmail_run.h"

void notify_sysop(NetmailRun& run, const FidoAddress& own, const std::string& text) {
  if (run.sysop_reports.empty()) run.sysop_note_from = own;
  run.sysop_reports.push_back(text);
}

bool send_sysop_note(NetmailRun& run) {
  if (run.sysop_reports.empty()) return true;
  const std::size_t count = run.sysop_reports.size();
  std::string text;
  std::size_t told = 0;
  for (const std::string& report : run.sysop_reports) {
    // A blank line between two reports.
    const std::string before = told == 0           ? std::string()
                               : text.ends_with('\n') ? std::string("\n")
                                                      : std::string("\n\n");
    // The first report goes in whatever its size. After that, the first one that would pass the
    // limit ends the note, even if a later one is shorter. The closing line below is not counted
    // against the limit.
    if (told > 0 && text.size() + before.size() + report.size() > sysop_note_limit) break;
    text += before + report;
    ++told;
  }
  if (told < count)
    text += std::string(text.ends_with('\n') ? "\n" : "\n\n") + std::to_string(count - told) +
            " further reports of this run are in the log.";
  // Emptied before the write, so a note that fails is not tried again by a later call; count was
  // taken earlier for the log line.
  run.sysop_reports.clear();
  const std::string subject = message_text(run.base, "NOTIFYSYSOP", {program_name, program_version});
  if (write_netmail(run, program_name, run.sysop_note_from, run.base.settings.sysop_name,
                    run.sysop_note_from, subject, text, NetmailKind::plain))
    return true;
  const std::string reports = count == 1 ? "its report" : "each of its " + std::to_string(count) + " reports";
  log_text(run.base, message_numbers_gone(run)
                         ? "The note to the sysop waits for a free message number; the log holds " +
                               reports + "."
                         : "The note to the sysop could not be written; the log holds " + reports +
                               ".");
  return false;
}
