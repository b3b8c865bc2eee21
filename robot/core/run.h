// Run data: what every layer of one run of brindlex shares, from start-up to its end.
#pragma once

#include <string>
#include <vector>

#include "robot/core/address.h"
#include "robot/core/catalogue.h"
#include "robot/core/config.h"
#include "robot/core/config_write.h"
#include "robot/core/run_settings.h"
#include "robot/core/settings.h"

/// What every layer of a run shares: the configuration, the own addresses and the catalogue.
/// NetmailRun and EchoRun hold it by reference; the driver keeps its own state apart (AppRun).
struct Run {
  GlobalSettings settings;
  /// brindlex.ctl as read, for its write-back.
  ConfigSource source;
  /// What start-up found wrong in brindlex.ctl.
  ConfigDiagnostics diagnostics;
  /// Own addresses in configuration order; the first is the main address.
  std::vector<FidoAddress> aka_list;
  MessageCatalogue catalogue;
  /// What the environment set, read once when the run is set up.
  RunSettings env;
  /// Log lines waiting for one write (hold_log), and whether lines are held now.
  std::string held_log;
  bool log_held = false;
};

/// Reports that memory ran out ("MEMERR", logged) and ends the process with exit code 2.
[[noreturn]] void fatal_out_of_memory(Run& run);

/// The local time as "%2d:%02d:%02d %d/%d/%d" (hour, minute, second, day, month, year).
std::string time_stamp();
