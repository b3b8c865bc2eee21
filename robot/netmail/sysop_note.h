// Notes to the sysop by netmail.
#pragma once

#include <string>

#include "robot/core/address.h"

struct NetmailRun;

/// Sends `text` to the sysop at `own` by netmail; false when it could not be written.
bool notify_sysop(NetmailRun& run, const FidoAddress& own, const std::string& text);
