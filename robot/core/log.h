// The log: every logged line goes to the log file and to the console.
#pragma once

#include <string>

struct Run;

/// Appends `text` and a line end to the file (text mode, created when missing), then prints
/// both on the console. A file that cannot be written is named on the error output.
void log_line(const std::string& path, const std::string& text);

/// log_line with the run's log_file.
void log_text(Run& run, const std::string& text);
