// What the run driver keeps through a run beside the records of the layers below.
#pragma once

#include "robot/netmail/robot_pass.h"
#include "robot/netmail/shell_request.h"

/// The driver's own state: the node's lock, and the robot pass's record, kept to the end step.
struct AppRun {
  RobotPass robot;
  /// This run holds the node's lock.
  bool lock_held = false;
  /// The run before this one did not end in order (its lock file still names it).
  bool last_run_unfinished = false;
  /// What the sysop's commands (verb R) answered, printed once the end step saved their changes.
  ShellRequest shell;
  /// The verb failed after the run began: the end step still follows, then exit code 2.
  bool verb_failed = false;
  /// The end step's write-back left brindlex.ctl holding every change.
  bool areas_written = true;
};
