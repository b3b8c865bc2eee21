// What the netmail layer keeps through a run.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "robot/core/run.h"

/// Where the next stored message number comes from: one scan of the netmail directory per run,
/// then counting on.
struct NetmailNumbering {
  bool scanned = false;
  int next_number = 2;
  unsigned long last_msgid = 0;      ///< the last MSGID serial given
  unsigned long reserved_msgid = 0;  ///< the top of the block the state file holds
  bool msgid_loaded = false;
};

struct NetmailRun : Run {
  /// The names the robot answers to, '/' between them; mail to them is never written.
  std::string robot_names = "brindlex/zodidi/filemgr";
  NetmailNumbering numbering;
  /// The reply template as the run read it first (nothing before the first use).
  std::optional<std::string> reply_template;
  /// Requests (netmail paths) whose changes wait for the write-back of brindlex.ctl.
  std::vector<std::string> pending_requests;
  /// Requests answered without a change, deleted once their replies are on disk.
  std::vector<std::string> answered_requests;
  /// Answers the robot pass gave in this run, per requester (its full address text).
  std::map<std::string, int> answers_to;
};
