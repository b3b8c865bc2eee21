/*
 * Gathers the directories named by the settings, the areas and their links into one set, then
 * sweeps each for temporary files and logs the total if any were removed. Collecting first means a
 * directory shared by several areas or links is swept once. Settings, areas and the address list
 * must be filled in beforehand.
 */
#include "robot/app/stale_temps.h"

#include <set>
#include <string>

#include "robot/core/address.h"
#include "robot/core/log.h"
#include "robot/echo/announce.h"
#include "robot/echo/area_dir.h"
#include "robot/echo/bad_tics.h"
#include "robot/echo/echo_run.h"
#include "robot/echo/outbound.h"
#include "robot/echo/tics_dir.h"
#include "robot/platform/dos.h"

void remove_stale_temps(EchoRun& run) {
  GlobalSettings& s = run.base.settings;
  std::set<std::string> dirs = {".\\",          s.netmail_dir,   s.inbound_dir,
                                tics_directory(s), bad_tics_dir,  s.transit_dir,
                                s.bad_path_dir,   s.new_areas_dir,
                                announce_packets_directory(s)};
  if (!s.file_lists_dir.empty())
    dirs.insert(dos_ends_in_separator(s.file_lists_dir) ? s.file_lists_dir : s.file_lists_dir + "\\");
  const DosPathParts log_parts = dos_split_path(s.log_file);
  dirs.insert(log_parts.drive + log_parts.dir);
  for (const AreaRecord& area : s.areas) {
    dirs.insert(area_directory(s, area));
    // Busy flags are made under a temporary name beside them.
    if (s.outbound_dir.empty()) continue;
    for (const TextList* list : {&area.rw_links, &area.ro_links}) {
      // An entry may leave out zone or net, which the first own address supplies: with 2:5020/1
      // first, "463/68.2" is read as 2:463/68.2.
      for (const std::string& entry : *list) {
        OutboundPlace place;
        if (!outbound_place(run, parse_address(entry, run.base.aka_list.front()), place)) continue;
        dirs.insert(place.zone_dir + "\\");
        if (!place.point_dir.empty()) dirs.insert(place.point_dir + "\\");
      }
    }
  }
  int removed = 0;
  // Settings left empty are skipped here.
  for (const std::string& dir : dirs)
    if (!dir.empty()) removed += dos_remove_stale_temps(dir);
  if (removed > 0)
    log_text(run.base, "Removed " + std::to_string(removed) +
                           " temporary files that an earlier run left behind.");
}
