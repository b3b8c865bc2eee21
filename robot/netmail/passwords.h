// Password checks of requests and TICs, and the security-violation report a failed one draws.
#pragma once

#include <string>

#include "robot/core/address.h"

struct NetmailRun;

/// How a password check ended.
enum class PasswordCheck {
  right,    ///< the requester's first password entry matches (without regard to case)
  unknown,  ///< the requester has no entry
  wrong,    ///< its entry holds another password
};

/// True when the requester's first password entry holds `password`; nothing is reported.
bool password_is_right(const NetmailRun& run, const FidoAddress& requester,
                       const std::string& password);

/// Checks the password given by `requester`; for `unknown` and `wrong` the refusal is added to
/// the run's security-violation report to `name` at the requester (sent at the run's end).
PasswordCheck check_password(NetmailRun& run, const std::string& name, const FidoAddress& requester,
                             const FidoAddress& own, const std::string& password);
