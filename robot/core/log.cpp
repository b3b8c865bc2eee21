#include "robot/core/log.h"

#include "robot/core/run.h"
#include "robot/platform/dos.h"

namespace {

/// Held lines are written once they reach this size.
constexpr std::size_t held_log_limit = 8192;

}  // namespace

void log_line(const std::string& path, const std::string& text) {
  // One write per line: other programs may append to the same file between our lines. A log
  // renamed away still gets the lines of that second; none is lost.
  const bool written = dos_append_file(path, text + "\n", true, DosAppendCheck::once_a_second);
  const std::string error = written ? std::string() : dos_error_text();
  dos_print(text + "\n");
  // The console is the only place left to say so.
  if (!written)
    dos_print_error("Error writing " + path + " (" + error + "): the line above is not in it !");
}

void log_text(Run& run, const std::string& text) {
  if (!run.log_held) {
    log_line(run.settings.log_file, text);
    return;
  }
  run.held_log += text + "\n";
  dos_print(text + "\n");
  if (run.held_log.size() >= held_log_limit) flush_log(run);
}

void hold_log(Run& run) { run.log_held = true; }

void flush_log(Run& run) {
  if (run.held_log.empty()) return;
  std::string lines;
  lines.swap(run.held_log);
  // Whole lines in one write: other programs' lines still fall between ours, never into one.
  if (dos_append_file(run.settings.log_file, lines, true, DosAppendCheck::once_a_second)) return;
  dos_print_error("Error writing " + run.settings.log_file + " (" + dos_error_text() +
                  "): the lines above are not in it !");
}

void release_log(Run& run) {
  flush_log(run);
  run.log_held = false;
}
