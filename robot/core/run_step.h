// How a step of a verb ends: the run goes on, or it ends with an exit code.
#pragma once

/// The outcome of a step: go on with the next one, or end the run.
enum class RunStep {
  go_on,      ///< the next step follows
  end_ok,     ///< the run ends here with exit code 0
  end_error,  ///< the run ends here with exit code 2
};

/// The exit code of a step that ends the run (0 for go_on).
constexpr int exit_code(RunStep step) { return step == RunStep::end_error ? 2 : 0; }
