// What a TIC's Replaces lets go in the area directory.
#pragma once

#include <string>

#include "robot/echo/toss_work.h"

struct TicRecord;

/// Decides what Replaces lets go: the name of the one old file to delete once the new file is
/// in place, or "" for none (nothing matched, the match is the new file's own name, or the
/// Replaces was refused and a TIC copy saved).
std::string replaced_file(EchoRun& run, TossState& state, const TicRecord& tic,
                          const TossItem& item, const AreaRecord& area,
                          const std::string& area_dir);
