/*
 * Compares a requester's password with the settings and answers a mismatch by netmail that opens
 * with the reply template. The template is read from disk once and kept in the run, so later
 * reports and replies reuse the same text. Notes to the sysop go out through the same netmail
 * writer.
 */
#include "robot/netmail/access.h"

#include "robot/core/catalogue.h"
#include "robot/core/constants.h"
#include "robot/core/run.h"
#include "robot/core/text.h"
#include "robot/netmail/netmail.h"
#include "robot/platform/dos.h"

namespace {

constexpr std::size_t template_limit = 2048;

}  // namespace

PasswordCheck check_password(Run& run, const std::string& name, const FidoAddress& requester,
                             const FidoAddress& own, const std::string& password) {
  const std::string requester_text = format_address(requester);

  // Only the first entry for the address counts; the password given is never logged or shown.
  const PasswordEntry* entry = first_password_entry(run.settings, requester);
  if (entry && equal_ignore_case(entry->password, password)) return PasswordCheck::right;

  // A wrong password and a missing entry differ in text and result; both reports go to the
  // requester under the same subject.
  PasswordCheck result;
  std::string text = load_template(run);
  if (entry) {
    text += message_text(run, "ILLEGALPWD", {name, requester_text});
    result = PasswordCheck::wrong;
  } else {
    text += message_text(run, "SORRYNOTKNOWN", {name, requester_text, program_name});
    result = PasswordCheck::unknown;
  }
  std::string subject = message_text(run, "SECVIOLATION", {program_name, program_version});
  write_netmail(run, program_name, own, name, requester, subject, text, NetmailKind::plain);
  return result;
}

std::string load_template(Run& run) {
  if (run.template_read) return run.template_text;
  std::string text;
  if (!dos_read_file(run.settings.home_dir + program_name + ".TPL", true, template_limit, text))
    text.clear();
  // A failed read is stored as an empty template too, so a missing file is not tried again in this
  // run.
  run.template_text = text;
  run.template_read = true;
  return text;
}

bool notify_sysop(Run& run, const FidoAddress& own, const std::string& text) {
  std::string subject = message_text(run, "NOTIFYSYSOP", {program_name, program_version});
  return write_netmail(run, program_name, own, run.settings.sysop_name, own, subject, text,
                       NetmailKind::plain);
}
