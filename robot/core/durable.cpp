/*
 * Gives writers a flush that has to succeed before they delete what they replaced, and a strict
 * reader of seconds from the environment.
 */
#include "robot/core/durable.h"

#include "robot/core/log.h"
#include "robot/core/run.h"
#include "robot/core/text.h"
#include "robot/platform/dos.h"

bool flush_before_deleting(Run& run) {
  if (!dos_changes_pending()) return true;
  if (dos_flush_changes()) return true;
  log_text(run, "Error flushing the files written to the disk (" + dos_error_text() +
                    ") ! What they replace stays for the next run.");
  return false;
}

int seconds_from_env(const char* name, int fallback) {
  const std::string text = dos_getenv(name);
  // Seven digits give at most 9999999, so the sum below cannot overflow an int.
  if (text.empty() || text.size() > 7) return fallback;
  int seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    seconds = seconds * 10 + (c - '0');
  }
  return seconds;
}
