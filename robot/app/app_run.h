// What the run driver keeps through a run beside the records of the layers below.
#pragma once

/// The driver's own state: the node's lock.
struct AppRun {
  /// This run holds the node's lock.
  bool lock_held = false;
  /// The run before this one did not end in order (its lock file still names it).
  bool last_run_unfinished = false;
};
