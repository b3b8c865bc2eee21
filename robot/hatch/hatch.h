// Hatching: sending a local file into a file echo.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "robot/core/run_step.h"
#include "robot/hatch/hatch_options.h"

struct EchoRun;
struct TicRecord;

/// Takes the node's lock for the run; false when the run must end without changing anything.
using TakeNodeLock = std::function<bool()>;

/// Hatches a file as the command line's `options` say: the dialogue asks what they leave open,
/// a scripted hatch asks nothing. The node's lock is taken with `take_node_lock` right before
/// the first write. go_on when the run goes on to its end step, else how it ends here.
RunStep run_hatch(EchoRun& run, const HatchOptions& options, const TakeNodeLock& take_node_lock);

/// run_hatch, with `tic` left holding the TIC that the hatch filled in.
RunStep run_hatch(EchoRun& run, const HatchOptions& options, const TakeNodeLock& take_node_lock,
                  TicRecord& tic);
