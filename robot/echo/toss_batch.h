// Working a batch of accepted TICs: storing, sending on and describing each file, ending the
// batch, and taking up the records that an earlier run left.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "robot/echo/toss_work.h"

/// Stores the record's file, passes it on to the links it is still owed to and describes it,
/// the lines of its TIC written to the log in one write once its work is done.
void work_on_record(EchoRun& run, TossState& state, TossWork& work);

/// Ends a batch: brindlex.ctl written back if an area changed, everything flushed to disk, then
/// the inbound TICs whose files are stored and the files their Replaces let go deleted, and the
/// records of the finished ones marked done (a record file goes once all of them are).
void end_batch(EchoRun& run, TossState& state, std::vector<TossWork>& batch);

/// The records that an earlier run left: its accepted TICs that are not finished.
std::vector<TossWork> take_up_records(EchoRun& run, std::set<std::string>& held_tics);
