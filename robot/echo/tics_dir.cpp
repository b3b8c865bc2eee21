/*
 * Keeps the tics_dir setting usable as a prefix for file names.
 */
#include "robot/echo/tics_dir.h"

#include "robot/platform/dos.h"

std::string tics_directory(const GlobalSettings& settings) {
  std::string dir = settings.tics_dir;
  // A backslash added to an empty name would mean the root directory.
  if (!dir.empty() && !dos_ends_in_separator(dir)) dir += '\\';
  return dir;
}

void make_tics_dir(GlobalSettings& settings) {
  if (settings.tics_dir.empty()) return;
  settings.tics_dir = dos_without_final_separator(settings.tics_dir);
  dos_make_dir(dos_made_name(settings.tics_dir));
  settings.tics_dir += '\\';
}
