// Run data: everything one run of brindlex holds from start-up to its end.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "robot/core/address.h"
#include "robot/core/catalogue.h"
#include "robot/core/settings.h"

/// Where the next stored message number comes from: one scan of the netmail directory per run,
/// then counting on.
struct NetmailNumbering {
  bool scanned = false;
  int next_number = 2;
  unsigned long last_msgid = 0;      ///< the last MSGID serial given
  unsigned long reserved_msgid = 0;  ///< the top of the block the state file holds
  bool msgid_loaded = false;
};

struct Run {
  GlobalSettings settings;
  /// Own addresses in configuration order; the first is the main address.
  std::vector<FidoAddress> aka_list;
  std::string robot_names = "brindlex/zodidi/filemgr";
  MessageCatalogue catalogue;
  NetmailNumbering numbering;
  /// Next BRDX number to try, per directory (host path), after the first random start.
  std::map<std::string, unsigned> tic_name_next;
  /// Requests (netmail paths) whose changes wait for the write-back of brindlex.ctl.
  std::vector<std::string> pending_requests;
  /// Requests answered without a change, deleted once their replies are on disk.
  std::vector<std::string> answered_requests;
  /// Answers the robot pass gave in this run, per requester (its full address text).
  std::map<std::string, int> answers_to;
  /// The reply template as the run read it first.
  std::string template_text;
  bool template_read = false;
  /// The missing OUTBOUND directory was logged once.
  bool outbound_missing_told = false;
  /// This run holds the node's lock.
  bool lock_held = false;
  /// The run before this one did not end in order (its lock file still names it).
  bool last_run_unfinished = false;
};

/// Reports that memory ran out ("MEMERR", logged) and ends the process with exit code 2.
[[noreturn]] void fatal_out_of_memory(Run& run);

/// The local time as "%2d:%02d:%02d %d/%d/%d" (hour, minute, second, day, month, year).
std::string time_stamp();
