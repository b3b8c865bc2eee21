// The log: every logged line goes to the log file and to the console.
#pragma once

#include <string>

struct Run;

/// Appends `text` and a line end to the file (text mode, created when missing), then prints
/// both on the console. A file that cannot be written is named on the error output; a failure
/// line (one that ends in " !") goes to the error output as well.
void log_line(const std::string& path, const std::string& text);

/// log_line with the run's log_file.
void log_text(Run& run, const std::string& text);

/// log_text for a failure line of another wording: it goes to the error output as well.
void log_failure(Run& run, const std::string& text);

/// From now on the run's log lines are printed at once but written to the log file together:
/// by flush_log, by release_log, or when they grow large. For a piece of work whose lines may
/// as well reach the file at its end (a TIC of the toss).
void hold_log(Run& run);

/// Writes the lines held so far in one write; they stay held from here on.
void flush_log(Run& run);

/// Writes the lines held so far and stops holding.
void release_log(Run& run);
