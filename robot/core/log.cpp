#include "robot/core/log.h"

#include "robot/core/run.h"
#include "robot/platform/dos.h"

void log_line(const std::string& path, const std::string& text) {
  // One write per line: other programs may append to the same file between our lines.
  dos_append_file(path, text + "\n", true);
  dos_print(text + "\n");
}

void log_text(Run& run, const std::string& text) { log_line(run.settings.log_file, text); }
