// What the echo layer keeps through a run.
#pragma once

#include <map>
#include <set>
#include <string>

#include "robot/netmail/netmail_run.h"

struct EchoRun : NetmailRun {
  /// Next BRDX number to try, per directory (host path), after the first random start.
  std::map<std::string, unsigned> tic_name_next;
  /// The missing OUTBOUND directory was logged once.
  bool outbound_missing_told = false;
  /// Unpack scripts found missing, each said once a run.
  std::set<std::string> unpack_scripts_missing;
  /// Areas created in this run, for MaxNewAreas.
  int new_areas_made = 0;
};
