// What the netmail layer keeps through a run.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "robot/core/run.h"

/// One address's security-violation report as the run collects it.
struct ViolationReport {
  std::string name;  ///< the To name (control bytes shown as '?')
  FidoAddress requester;
  FidoAddress own;   ///< the own address it is sent from
  std::string text;  ///< what it says about each refusal, one after the other
  int refusals = 0;
};

/// The areas' names in upper case and the lengths they have, for lookups by a text's start.
struct AreaNameIndex {
  bool built = false;
  std::set<std::string> names;
  std::set<std::size_t> lengths;
};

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
  /// Security-violation reports to send at the run's end, per address text.
  std::map<std::string, ViolationReport> violation_reports;
  /// Built at the first use in the run.
  AreaNameIndex area_name_index;
  /// Line starts that mark a robot's reply (upper case), built at the first use.
  std::vector<std::string> robot_reply_starts;
  /// %HELP answers given to requests without a right password in this run.
  int helps_without_password = 0;
  /// Requests without a right password deleted unanswered because of the caps.
  int unanswered_without_password = 0;
};
