#include "robot/core/log.h"

#include "robot/core/run.h"
#include "robot/platform/dos.h"

namespace {

/// Held lines are written once they reach this size.
constexpr std::size_t held_log_limit = 8192;

/// Appends whole lines in one write: other programs' lines fall between ours, never into one.
/// A log renamed away still gets the lines of that second; none is lost. "" when written, else
/// the system's text for the failure.
std::string append_lines(const std::string& path, const std::string& lines) {
  if (dos_append_file(path, lines, true, DosAppendCheck::once_a_second)) return std::string();
  return dos_error_text();
}

/// The console is the only place left to say that lines are missing from the file.
void say_not_written(const std::string& path, const std::string& error, const char* which) {
  dos_print_error("Error writing " + path + " (" + error + "): " + which + " not in it !");
}

/// A failure line ends in " !": scripts find it on the error output too.
bool is_failure_line(const std::string& text) {
  std::size_t end = text.find_last_not_of(" \r\n");
  return end != std::string::npos && end >= 1 && text[end] == '!' && text[end - 1] == ' ';
}

void show_line(const std::string& text, bool failure) {
  if (failure || is_failure_line(text))
    dos_print_failure(text + "\n");
  else
    dos_print(text + "\n");
}

void log_shown(Run& run, const std::string& text, bool failure) {
  if (!run.log_held) {
    const std::string error = append_lines(run.settings.log_file, text + "\n");
    show_line(text, failure);
    if (!error.empty()) say_not_written(run.settings.log_file, error, "the line above is");
    return;
  }
  run.held_log += text + "\n";
  show_line(text, failure);
  if (run.held_log.size() >= held_log_limit) flush_log(run);
}

}  // namespace

void log_line(const std::string& path, const std::string& text) {
  const std::string error = append_lines(path, text + "\n");
  show_line(text, false);
  if (!error.empty()) say_not_written(path, error, "the line above is");
}

void log_text(Run& run, const std::string& text) { log_shown(run, text, false); }

void log_failure(Run& run, const std::string& text) { log_shown(run, text, true); }

void hold_log(Run& run) { run.log_held = true; }

void flush_log(Run& run) {
  if (run.held_log.empty()) return;
  std::string lines;
  lines.swap(run.held_log);
  const std::string error = append_lines(run.settings.log_file, lines);
  if (!error.empty()) say_not_written(run.settings.log_file, error, "the lines above are");
}

void release_log(Run& run) {
  flush_log(run);
  run.log_held = false;
}
