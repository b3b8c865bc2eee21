#include "robot/echo/hatch_proof.h"

#include "robot/core/run.h"
#include "robot/core/text.h"

std::string main_address_password(const Run& run) {
  if (run.aka_list.empty()) return "";
  for (const PasswordEntry& entry : run.settings.passwords)
    if (entry.address == run.aka_list.front()) return entry.password;
  return "";
}

bool proves_own_hatch(const Run& run, const std::string& pw) {
  const std::string own = main_address_password(run);
  return !own.empty() && equal_ignore_case(own, pw);
}
