#include "robot/echo/toss.h"

#include <set>
#include <string>
#include <vector>

#include "robot/core/catalogue.h"
#include "robot/core/durable.h"
#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/echo/announce.h"
#include "robot/echo/bad_tics.h"
#include "robot/echo/covering_notes.h"
#include "robot/echo/dupes.h"
#include "robot/echo/echo_run.h"
#include "robot/echo/tic.h"
#include "robot/echo/tics_dir.h"
#include "robot/echo/toss_batch.h"
#include "robot/echo/toss_intake.h"
#include "robot/echo/toss_work.h"
#include "robot/platform/dos.h"

void toss_inbound(EchoRun& run) {
  GlobalSettings& s = run.base.settings;
  make_tics_dir(s);

  dos_print(message_text(run.base, "INBOUND") + "\n");
  if (run.base.aka_list.empty()) return;

  TossState state;
  std::set<std::string> held_tics;
  std::vector<TossWork> batch = take_up_records(run, held_tics);
  // Notes that an earlier run owes go out before this run sends anything.
  write_covering_notes(run, false);

  // One listing, taken before the first TIC moves anything.
  std::vector<std::string> unusable;
  const std::vector<std::string> tics =
      dos_find_files(s.inbound_dir + tic_search_pattern, &unusable);
  for (const std::string& name : unusable)
    log_text(run.base, "Skipping " + log_safe(name) + " in " + s.inbound_dir +
                           ": no DOS name stands for it (a backslash or a control byte)");
  state.inbound.tics = &tics;
  std::size_t next = 0;
  for (;;) {
    const long long started = dos_seconds();
    while (next < tics.size() && batch.size() < batch_tic_limit &&
           dos_seconds() - started < batch_seconds && !dos_stop_requested()) {
      if (held_tics.count(upper_ascii(tics[next])) != 0) {
        ++next;
        continue;
      }
      if (take_in_tic(run, state, tics[next], batch) == Intake::later) break;
      ++next;
    }
    if (batch.empty()) {
      if (next >= tics.size() || dos_stop_requested()) break;
      continue;
    }
    // Every record is on disk before a file moves, so a run killed later can be finished.
    flush_before_deleting(run.base);
    for (TossWork& work : batch) {
      if (dos_stop_requested()) break;
      work_on_record(run, state, work);
    }
    end_batch(run, state, batch);
    if (dos_stop_requested() || next >= tics.size()) break;
  }
  // Every record worked has its steps written: the journal may go once its notes are written.
  // A run stopped early keeps it, for the records it did not take up.
  write_covering_notes(run, !dos_stop_requested());
  write_announcements(run, !dos_stop_requested());
  dupe_compact(run, state.dupes);
  tell_sysop_of_refusals(run, state);
  tell_sysop_of_repeats(run, state);
}
