// Hatching: sending a local file into a file echo.
#pragma once

#include <string>
#include <vector>

struct Run;
struct TicRecord;

/// Hatches a file; `args` are the command-line words after the verb (the first, if any, names
/// the file). -1 to go on to the end step, else the exit code that ends the run.
int run_hatch(Run& run, TicRecord& tic, const std::vector<std::string>& args);
