/*
 * Picks at most one old file that an arriving TIC may replace, and only names it: nothing is
 * deleted here. The sender and the pattern are checked before the directory is searched; the match
 * is then held against the description list, the number of matches, the new file's name and the
 * claims of other areas. Each check that fails ends in "", some with a TIC copy saved or a log
 * line, others silently.
 */
#include "robot/echo/toss_replaces.h"

#include "robot/core/address_list.h"
#include "robot/core/catalogue.h"
#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/echo/bad_tics.h"
#include "robot/echo/describe.h"
#include "robot/echo/needed_files.h"
#include "robot/echo/own_files.h"
#include "robot/echo/tic.h"
#include "robot/echo/tic_file_name.h"
#include "robot/platform/dos.h"

namespace {

/// True when a file of the area directory is the area's own: the directory is the area's
/// alone, or the area still needs the file, or tossed these very bytes under that name.
bool own_area_file(EchoRun& run, TossState& state, const AreaRecord& area,
                   const std::string& area_dir, const std::string& name) {
  // The cheap answers come first; the file's bytes are read for their CRC only when the directory
  // is shared and this area does not need the file.
  if (!directory_shared(run, state.needed, area_dir)) return true;
  if (needed_by_area(run, state.needed, area_dir, name, area.name)) return true;
  const long long size = dos_file_length(area_dir + name);
  // Without a length there is nothing to compare, so the file counts as not the area's own and
  // stays.
  if (size < 0) return false;
  return dupe_known(run, state.dupes,
                    DupeKey{area.name, name, size, file_crcs(area_dir + name).zip});
}

}  // namespace

std::string replaced_file(EchoRun& run, TossState& state, const TicRecord& tic,
                          const TossItem& item, const AreaRecord& area,
                          const std::string& area_dir) {
  if (tic.replaces.empty()) return "";
  const GlobalSettings& s = run.base.settings;
  // Needs at least one own address in aka_list, as its first one is the base for the uplink list.
  if (!address_in_list(item.sender, s.uplinks, run.base.aka_list.front())) {
    save_tic_copy(run, state, tic,
                  message_text(run.base, "NOTUPLINK",
                               {s.warning_text, log_safe(tic.from), log_safe(tic.replaces)}));
    return "";
  }
  // Must precede the search: a pattern such as "..\X.ZIP" joined to area_dir would look outside
  // it.
  if (!plain_replaces_pattern(tic.replaces)) return "";
  const std::vector<std::string> found = dos_find_files(area_dir + tic.replaces);
  if (found.empty()) return "";
  const std::string list_name = description_list_name(area);
  // Tested before the count, so a pattern whose first match is the list gets this message even if
  // it matches more files.
  if (equal_ignore_case(found.front(), list_name)) {
    save_tic_copy(run, state, tic,
                  message_text(run.base, "CANNOT", {s.warning_text, log_safe(found.front())}));
    return "";
  }
  // An ambiguous pattern deletes nothing: if A1.ZIP and A2.ZIP both match, both stay.
  if (found.size() > 1) {
    save_tic_copy(run, state, tic,
                  message_text(run.base, "REPLACES>1", {s.warning_text, log_safe(tic.replaces)}));
    return "";
  }
  // The new file under the same name takes the old one's place by the move itself.
  if (equal_ignore_case(found.front(), tic.file)) return "";
  // Kept in a variable because the log line below chooses its reason by it.
  const bool elsewhere = needed_by_other_area(run, state.needed, area_dir, found.front(), area.name);
  if (elsewhere || !own_area_file(run, state, area, area_dir, found.front())) {
    log_text(run.base, "Replaces " + log_safe(tic.replaces) + " of " + log_safe(item.tic_name) +
                           " keeps " + log_safe(area_dir + found.front()) +
                           (elsewhere ? ": another area still needs it."
                                      : ": it is not a file of area " + log_safe(area.name) + "."));
    return "";
  }
  return found.front();
}
