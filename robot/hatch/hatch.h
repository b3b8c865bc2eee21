// Hatching: sending a local file into a file echo.
#pragma once

#include <string>
#include <vector>

struct Run;
struct TicRecord;

/// Hatches the file the arguments name: -1 to go on to the end step, else the exit code.
int run_hatch(Run& run, TicRecord& tic, const std::vector<std::string>& args);
