// Password checks, violation reports, the reply template and notes to the sysop.
#pragma once

#include <string>

#include "robot/core/address.h"
#include "robot/core/address_list.h"
#include "robot/core/settings.h"

struct Run;

/// 1 the requester's first password entry matches (without regard to case); 2 no entry, 4
/// another password; for 2 and 4 a security-violation report has been sent to `name` at the
/// requester.
int check_password(Run& run, const std::string& name, const FidoAddress& requester,
                   const FidoAddress& own, const std::string& password);

/// The reply template (home_dir + "Brindlex.TPL", text mode, at most 2,048 bytes), "" when
/// missing.
std::string load_template(Run& run);

/// Sends `text` to the sysop at `own` by netmail; false when it could not be written.
bool notify_sysop(Run& run, const FidoAddress& own, const std::string& text);
