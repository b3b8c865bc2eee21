#include "robot/echo/transit.h"

#include <set>
#include <string>
#include <vector>

#include "robot/core/catalogue.h"
#include "robot/core/log.h"
#include "robot/echo/echo_run.h"
#include "robot/core/text.h"
#include "robot/echo/tic.h"
#include "robot/echo/tics_dir.h"
#include "robot/echo/toss_record.h"
#include "robot/platform/dos.h"

void transit_cleanup(EchoRun& run) {
  GlobalSettings& s = run.base.settings;
  const std::vector<std::string> files = dos_find_files(s.transit_dir + "*.*");
  if (files.empty()) return;
  dos_print(message_text(run.base, "TRANSIT") + "\n");

  // Every TIC is read once; the File names it gives are what the transit files are held to.
  const std::string tics_dir = tics_directory(s);
  std::set<std::string> needed;
  TicRecord tic;
  for (const std::string& name : dos_find_files(tics_dir + tic_search_pattern)) {
    clear_tic(tic, s);
    if (read_tic(tic, tics_dir + name) == TicRead::read) needed.insert(upper_ascii(tic.file));
  }
  // A file still owed to a link has no TIC of that link yet: its record holds it.
  for (const std::string& name : find_toss_records(tics_dir)) {
    std::vector<TossRecord> records;
    int not_whole = 0;
    read_toss_records(tics_dir + name, s, records, not_whole);
    for (const TossRecord& record : records) needed.insert(upper_ascii(record.target));
  }

  for (const std::string& file : files) {
    if (needed.count(upper_ascii(file)) != 0) continue;
    log_text(run.base, message_text(run.base, "DELETING", {log_safe(file)}));
    dos_delete(s.transit_dir + file);
  }
}
