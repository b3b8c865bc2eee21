// Password checks, violation reports, the reply template and notes to the sysop.
#pragma once

#include <string>

#include "robot/core/address.h"
#include "robot/core/address_list.h"
#include "robot/core/settings.h"

struct Run;

/// How a password check ended (the values the checks have always had).
enum class PasswordCheck {
  right = 1,    ///< the requester's first password entry matches (without regard to case)
  unknown = 2,  ///< the requester has no entry
  wrong = 4,    ///< its entry holds another password
};

/// Checks the password given by `requester`; for `unknown` and `wrong` a security-violation
/// report has been sent to `name` at the requester.
PasswordCheck check_password(Run& run, const std::string& name, const FidoAddress& requester,
                             const FidoAddress& own, const std::string& password);

/// The reply template (home_dir + "Brindlex.TPL", text mode, at most 2,048 bytes), "" when
/// missing; read once per run.
std::string load_template(Run& run);

/// Sends `text` to the sysop at `own` by netmail; false when it could not be written.
bool notify_sysop(Run& run, const FidoAddress& own, const std::string& text);
