// Hatching: sending a local file into a file echo.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "robot/core/run_step.h"

struct EchoRun;
struct TicRecord;

/// Takes the node's lock for the run; false when the run must end without changing anything.
using TakeNodeLock = std::function<bool()>;

/// Hatches a file; `args` are the command-line words after the verb (the first, if any, names
/// the file). The node's lock is taken with `take_node_lock` right before the first write.
/// go_on when the run goes on to its end step, else how it ends here.
RunStep run_hatch(EchoRun& run, const std::vector<std::string>& args,
                  const TakeNodeLock& take_node_lock);

/// run_hatch, with `tic` left holding the TIC that the dialogue filled in.
RunStep run_hatch(EchoRun& run, const std::vector<std::string>& args,
                  const TakeNodeLock& take_node_lock, TicRecord& tic);
