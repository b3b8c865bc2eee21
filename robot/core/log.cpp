#include "robot/core/log.h"

#include "robot/core/run.h"
#include "robot/platform/dos.h"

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

void log_text(Run& run, const std::string& text) { log_line(run.settings.log_file, text); }
