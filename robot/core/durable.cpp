/*
 * Skips the flush when no change is pending; on failure the system's error text is taken before
 * log_text itself writes to disk.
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
