// One run per node: the node's lock, taken by the run driver (and by the hatch when it first
// writes, through the driver).
#pragma once

#include "robot/app/app_run.h"

struct Run;

/// Takes the node's lock (once per run): waits for another run that holds it, telling so once
/// on the console, for up to run.env.lock_wait_seconds (BRINDLEX_LOCK_WAIT). From then on SIGINT,
/// SIGTERM and SIGHUP ask the run to stop in order. False (logged) when the wait ran out or the
/// lock cannot be taken; the run must then end without changing anything.
bool hold_node_lock(Run& run, AppRun& app);

/// Marks the lock file as free again: the run ends in order.
void release_node_lock(AppRun& app);
