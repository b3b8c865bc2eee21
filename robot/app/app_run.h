// What the run driver keeps through a run.
#pragma once

#include "robot/echo/echo_run.h"

struct AppRun : EchoRun {
  /// This run holds the node's lock.
  bool lock_held = false;
  /// The run before this one did not end in order (its lock file still names it).
  bool last_run_unfinished = false;
};
