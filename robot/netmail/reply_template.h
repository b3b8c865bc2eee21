// The reply template that opens the robot's answers and covering notes.
#pragma once

#include <string>

struct NetmailRun;

/// The reply template (home_dir + "Brindlex.TPL", text mode, at most 2,048 bytes), "" when
/// missing; read once per run.
std::string load_template(NetmailRun& run);
