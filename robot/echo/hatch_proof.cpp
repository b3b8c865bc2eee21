/*
 * Looks up the password of the first address in aka_list and compares a given one with it, afresh
 * on each call.
 */
#include "robot/echo/hatch_proof.h"

#include "robot/core/address_list.h"
#include "robot/echo/echo_run.h"
#include "robot/core/text.h"

std::string main_address_password(const EchoRun& run) {
  // front() must not be called on an empty list.
  if (run.base.aka_list.empty()) return "";
  const PasswordEntry* entry = first_password_entry(run.base.settings, run.base.aka_list.front());
  return entry != nullptr ? entry->password : "";
}

bool proves_own_hatch(const EchoRun& run, const std::string& pw) {
  const std::string own = main_address_password(run);
  return !own.empty() && equal_ignore_case(own, pw);
}
