// Running the built brindlex in a scratch node directory.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

/// The directory of the test catalogue whose every text is its handle in brackets ("[CTL]",
/// "[ERRCTLSETUP %s]"), so that tests can look for exact lines.
inline std::string tagged_catalogue_dir() { return source_dir() + "/tests/fixtures/driver"; }

/// Runs brindlex with `args` in `cwd`. `home` becomes BRINDLEX_HOME unless it is empty (then
/// the catalogue shipped beside the built program is used); `env` is set on top.
inline ProgramResult run_brindlex_in(
    const std::string& cwd, const std::vector<std::string>& args,
    const std::string& home = tagged_catalogue_dir(),
    const std::vector<std::pair<std::string, std::string>>& env = {},
    const std::string& input = "") {
  ProgramRun run;
  run.program = brindlex_path();
  run.args = args;
  run.cwd = cwd;
  run.input = input;
  if (!home.empty()) run.env.emplace_back("BRINDLEX_HOME", home);
  run.env.insert(run.env.end(), env.begin(), env.end());
  return run_program(run);
}

/// True when `text` ends with `tail`.
inline bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

/// True when every LF of `text` follows a CR and every CR precedes an LF.
inline bool all_crlf(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) return false;
  }
  return true;
}
