// AutoSleep: links served through the outbound that stopped collecting their files are made
// passive at the start of a toss, told so by netmail, and the sysop gets one note about them.
#pragma once

#include <string>

#include "robot/core/settings.h"

struct EchoRun;

/// Seconds since 1970 at which the oldest send that `bytes` (a flow or queue file) holds was
/// queued, or -1 for none. A send counts by the TIC of ours that a line names (a file in
/// `tics_host`, the host path of the TICS directory): its time is ours, while a sent file keeps
/// the time its sender gave it. Lines marked as sent ('~'), and lines naming a file that is gone,
/// do not count. `queue`: our own queue, whose last line counts only when it is complete.
long long oldest_queued_send(const std::string& bytes, const std::string& tics_host, bool queue);

/// With AutoSleep and OUTBOUND set: every link in some area's rw_links or ro_links whose oldest
/// send waiting in its flow file or queue is older than AutoSleep days goes passive in each of
/// those areas (the robot's %PASSIVE rule), gets one netmail saying how to come back, and one log
/// line; the sysop gets one note for all of them, and brindlex.ctl is written back. Nothing
/// queued is removed. A netmail that cannot be written leaves that link and those after it
/// awake until a later run.
void sleep_idle_links(EchoRun& run);
