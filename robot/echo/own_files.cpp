/*
 * Tests a bare file name, ignoring letter case, against names the program keeps for itself: first
 * a fixed list, then the name parts of four configured paths, and last the extensions of numbered
 * or per-link files.
 */
#include "robot/echo/own_files.h"

#include "robot/core/constants.h"
#include "robot/core/settings.h"
#include "robot/core/text.h"
#include "robot/platform/dos.h"

namespace {

/// The name part of a DOS path.
std::string name_of(const std::string& path) {
  const DosPathParts parts = dos_split_path(path);
  return parts.name + parts.ext;
}

}  // namespace

bool own_file_name(const GlobalSettings& settings, const std::string& name) {
  const std::string fixed[] = {"brindlex.ctl", "BRINDLEX.SID", "tossed.bxd",
                               program_name + ".msg", program_name + ".HLP",
                               program_name + ".TPL", "FIX_ID.BAT", "HATCH_ID.BAT"};
  for (const std::string& own : fixed)
    if (equal_ignore_case(name, own)) return true;
  // Directories play no part: a log set to C:\LOGS\X.LOG reserves X.LOG wherever it turns up. An
  // unset path reserves nothing.
  for (const std::string* path : {&settings.log_file, &settings.passwords_file,
                                  &settings.directories_file, &settings.update_frq_file})
    if (!path->empty() && equal_ignore_case(name, name_of(*path))) return true;
  // Toss records and outbound queues, whatever their number or link.
  const std::string upper = upper_ascii(name);
  // The size test demands a stem: "A.BXQ" matches, a bare ".BXQ" does not.
  for (const char* extension : {".BXR", ".BXQ"})
    if (upper.size() > 4 && upper.ends_with(extension)) return true;
  return false;
}
