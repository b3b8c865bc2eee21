// What the netmail layer keeps through a run.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "robot/core/address.h"
#include "robot/core/run.h"
#include "robot/netmail/area_tags.h"

/// One address's security-violation report as the run collects it.
struct ViolationReport {
  std::string name;  ///< the To name (control bytes shown as '?')
  FidoAddress requester;
  FidoAddress own;   ///< the own address it is sent from
  std::string text;  ///< what it says about each refusal, one after the other
  int refusals = 0;
};

/// Where the next stored message number comes from: one scan of the netmail directory per run,
/// then counting on.
struct NetmailNumbering {
  bool scanned = false;
  int next_number = 2;
  unsigned long last_msgid = 0;      ///< the last MSGID serial given
  unsigned long reserved_msgid = 0;  ///< the top of the block the state file holds
  bool msgid_loaded = false;
  /// Every number was taken: nothing more is written into the netmail directory in this run.
  bool gone = false;
};

/// What the netmail layer keeps through a run for every writer of netmail (the robot pass keeps
/// its request bookkeeping apart, in RobotPass); what every layer shares it takes from `base`.
struct NetmailRun {
  /// Takes what every layer shares from `shared`, which outlives it.
  explicit NetmailRun(Run& shared) : base(shared) {}
  NetmailRun(const NetmailRun&) = delete;
  NetmailRun& operator=(const NetmailRun&) = delete;
  Run& base;
  /// The names the robot answers to, '/' between them; mail to them is never written.
  std::string robot_names = "brindlex/zodidi/filemgr";
  NetmailNumbering numbering;
  /// The reply template as the run read it first (nothing before the first use).
  std::optional<std::string> reply_template;
  /// Security-violation reports to send at the run's end, per address text.
  std::map<std::string, ViolationReport> violation_reports;
  /// What the run has to tell the sysop, in order, for its one note at the end; the note is
  /// sent from `sysop_note_from`, the own address of the first report.
  std::vector<std::string> sysop_reports;
  FidoAddress sysop_note_from;
  /// The areas by their exact tags, for the robot's commands.
  AreaTagIndex area_tags;
};

/// A run's records up to the netmail layer, each beside the other (for tests and tools that need
/// no more; not copyable, as the netmail record refers to the base).
struct NetmailRecords {
  Run base;
  NetmailRun netmail{base};
  NetmailRecords() = default;
  NetmailRecords(const NetmailRecords&) = delete;
  NetmailRecords& operator=(const NetmailRecords&) = delete;
};
