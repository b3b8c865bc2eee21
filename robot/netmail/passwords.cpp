#include "robot/netmail/passwords.h"

#include "robot/core/address_list.h"
#include "robot/core/catalogue.h"
#include "robot/core/constants.h"
#include "robot/netmail/netmail_run.h"
#include "robot/core/text.h"
#include "robot/netmail/violation_reports.h"

bool password_is_right(const NetmailRun& run, const FidoAddress& requester,
                       const std::string& password) {
  const PasswordEntry* entry = first_password_entry(run.base.settings, requester);
  return entry && equal_ignore_case(entry->password, password);
}

PasswordCheck check_password(NetmailRun& run, const std::string& name, const FidoAddress& requester,
                             const FidoAddress& own, const std::string& password) {
  const std::string requester_text = format_address(requester);

  // Only the first entry for the address counts; the password given is never logged or shown.
  const PasswordEntry* entry = first_password_entry(run.base.settings, requester);
  if (entry && equal_ignore_case(entry->password, password)) return PasswordCheck::right;

  // Names from outside show control bytes as '?': none may start a kludge of the report.
  const std::string safe_name = log_safe(name);
  PasswordCheck result;
  std::string text;
  if (entry) {
    text = message_text(run.base, "ILLEGALPWD", {safe_name, requester_text});
    result = PasswordCheck::wrong;
  } else {
    text = message_text(run.base, "SORRYNOTKNOWN", {safe_name, requester_text, program_name});
    result = PasswordCheck::unknown;
  }
  collect_violation(run, name, requester, own, text);
  return result;
}
