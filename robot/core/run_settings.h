// The run's settings that come from the environment, read once when the run is set up.
#pragma once

#include "robot/platform/dos.h"

/// What the environment sets for one run; the defaults hold where it says nothing usable.
struct RunSettings {
  int lock_wait_seconds = 600;  ///< BRINDLEX_LOCK_WAIT: how long to wait for the node's lock
  int busy_wait_seconds = 60;   ///< BRINDLEX_BUSY_WAIT: how long to wait for a busy flag
  /// BRINDLEX_UNPACK_SECONDS and BRINDLEX_UNPACK_FILE_KIB: the unpack scripts' limits.
  DosRunLimits unpack_limits{10, 4096LL * 1024};
};

/// The settings as the environment gives them: each wait a number of seconds (up to 7 digits),
/// each unpack limit a positive number (up to 9 digits), else its default.
RunSettings read_run_settings();
