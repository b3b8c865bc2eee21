// Unique BRDXnnnn.TIC names for the TICs the program writes.
#pragma once

#include <functional>
#include <string>

#include "robot/echo/tic.h"

struct EchoRun;

/// Writes the TIC under a new name "BRDXnnnn.TIC" in `dir` (a DOS text ending in a backslash,
/// or empty), never replacing a file: true when written whole (`name_out` holds the DOS path
/// as `dir` followed by the name), false (nothing left behind) on a failure other than a taken
/// name, or when every name is taken. Write what names the TIC only after it. `before`, when
/// given, is told each free name right before the TIC is made under it (so that a run killed
/// while making it leaves a name that someone knows); false from it ends the write.
bool write_unique_tic(EchoRun& run, const TicRecord& tic, const std::string& dir,
                      std::string& name_out,
                      const std::function<bool(const std::string&)>& before = {});

/// Moves an existing file into `dir` under a new BRDX name, never replacing a file: true when
/// moved (`name_out` set).
bool move_to_unique_tic_name(EchoRun& run, const std::string& from, const std::string& dir,
                             std::string& name_out);
