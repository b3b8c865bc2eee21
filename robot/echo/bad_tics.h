// Moving refused TICs into BADTICS, and the run's notes to the sysop about what it refused.
#pragma once

#include <string>

#include "robot/echo/toss_work.h"

struct TicRecord;

/// Where refused TICs and copies of suspicious ones go, below the current directory.
inline const std::string bad_tics_dir = "BADTICS\\";

/// Logs the refusal and moves the TIC into BADTICS under a new name; its file stays. The sysop
/// hears of it in the run's one note, unless it stays in the inbound: a TIC that BADTICS cannot
/// take is only logged, on every run it is seen again.
void reject_tic(EchoRun& run, TossState& state, TossItem& item);

/// The one note of a run about the TICs it refused into BADTICS, their reports in order.
void tell_sysop_of_refusals(EchoRun& run, TossState& state);

/// A loop or a dupe: the node holds these bytes already. The TIC goes to BADTICS, the file is
/// deleted unless another inbound TIC names it, one line is logged; the sysop hears of all of
/// them in one note at the end. False when the TIC stays in the inbound.
bool refuse_repeat(EchoRun& run, TossState& state, TossItem& item, const std::string& source,
                   const std::string& line);

/// The one note of a run about the loops and dupes it refused.
void tell_sysop_of_repeats(EchoRun& run, TossState& state);

/// Logs a refused Replaces with the path of the TIC copy kept in BADTICS; the sysop hears of it
/// in the run's one note of refusals.
void save_tic_copy(EchoRun& run, TossState& state, const TicRecord& tic, std::string text);
