#include "robot/app/node_lock.h"

#include <string>

#include "robot/core/log.h"
#include "robot/core/run.h"
#include "robot/platform/dos.h"

namespace {

/// The lock of the node, in the node directory; a hidden name, so no search of ours sees it.
const std::string lock_file_name = ".brindlex.lock";

}  // namespace

bool hold_node_lock(Run& run, AppRun& app) {
  if (app.lock_held) return true;
  // From here on a stop signal ends the run in order (also while it waits for the lock).
  dos_catch_stop_signals();
  const int wait = run.env.lock_wait_seconds;
  const DosLockResult result = dos_lock_file(lock_file_name, wait, [&] {
    dos_print("Another brindlex run is working in this node; waiting up to " +
              std::to_string(wait) + " seconds for it to end...\n");
  });
  switch (result) {
    case DosLockResult::held:
      break;
    case DosLockResult::timed_out:
      if (dos_stop_requested())
        log_failure(run, "Interrupted while waiting for another brindlex run of this node: "
                      "nothing was done.");
      else
        log_failure(run, "Another brindlex run still works in this node after " +
                          std::to_string(wait) + " seconds: this run ends and changes nothing.");
      return false;
    case DosLockResult::failed:
      log_failure(run, "The lock file " + lock_file_name + " cannot be taken (" + dos_error_text() +
                        "): this run ends and changes nothing.");
      return false;
  }
  // A run that ends in order empties the lock file; one that still names a run was killed.
  std::string last;
  if (dos_read_file(lock_file_name, false, 64, last) && !last.empty())
    app.last_run_unfinished = true;
  dos_lock_note("brindlex " + std::to_string(dos_process_id()) + "\n");
  app.lock_held = true;
  return true;
}

void release_node_lock(AppRun& app) {
  if (!app.lock_held) return;
  dos_lock_note("");
}
