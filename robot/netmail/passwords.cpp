/*
 * Compares a requester's password with its entry in the settings and, when it does not match or
 * there is none, answers with a netmail that joins the reply template and a catalogue text.
 */
#include "robot/netmail/passwords.h"

#include "robot/core/address_list.h"
#include "robot/core/catalogue.h"
#include "robot/core/constants.h"
#include "robot/netmail/netmail_run.h"
#include "robot/core/text.h"
#include "robot/netmail/netmail.h"
#include "robot/netmail/reply_template.h"

PasswordCheck check_password(NetmailRun& run, const std::string& name, const FidoAddress& requester,
                             const FidoAddress& own, const std::string& password) {
  const std::string requester_text = format_address(requester);

  // Only the first entry for the address counts; the password given is never logged or shown.
  const PasswordEntry* entry = first_password_entry(run.settings, requester);
  // An empty entry is no wildcard: it matches only an empty password.
  if (entry && equal_ignore_case(entry->password, password)) return PasswordCheck::right;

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
  // The verdict is already set, so a report that cannot be written still leaves the request
  // refused.
  write_netmail(run, program_name, own, name, requester, subject, text, NetmailKind::plain);
  return result;
}
