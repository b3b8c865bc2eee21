// The run driver: start-up, one verb, the end step.
#pragma once

#include <string>
#include <vector>

struct EchoRun;

/// Runs brindlex with `argv` (the program's path first, then its options and arguments) in
/// the node directory (-d DIR, else the current one) and returns the exit code: 0 normal end,
/// help or a sound check, 1 a check that found problems, 2 fatal start-up error.
int run_brindlex(EchoRun& run, const std::vector<std::string>& argv);

/// run_brindlex with a fresh run of its own.
int run_brindlex(const std::vector<std::string>& argv);
