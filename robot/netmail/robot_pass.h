// The robot pass: requests to the robot found in the netmail directory.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "robot/netmail/resend_wants.h"
#include "robot/netmail/uplink_areas.h"

struct NetmailRun;
struct RobotRequest;

/// The areas' names in upper case and the lengths they have, for lookups by a text's start.
struct AreaNameIndex {
  bool built = false;
  std::set<std::string> names;
  std::set<std::size_t> lengths;
};

/// What the robot pass keeps through a run about the requests it answers.
struct RobotPass {
  /// Requests (netmail paths) whose changes wait for the write-back of brindlex.ctl.
  std::vector<std::string> pending_requests;
  /// Requests answered without a change, deleted once their replies are on disk.
  std::vector<std::string> answered_requests;
  /// Answers the robot pass gave in this run, per requester (its full address text).
  std::map<std::string, int> answers_to;
  /// Built at the first use in the run.
  AreaNameIndex area_name_index;
  /// Line starts that mark a robot's reply (upper case), built at the first use.
  std::vector<std::string> robot_reply_starts;
  /// The uplinks' area lists, read at the first use.
  UplinkOffers uplink_offers;
  /// Areas created in this run for requests passed on to uplinks (MaxNewAreas at most).
  int areas_passed_on = 0;
  /// The log has said that areas_passed_on reached MaxNewAreas.
  bool passed_on_cap_told = false;
  /// %HELP answers given to requests without a right password in this run.
  int helps_without_password = 0;
  /// Requests without a right password deleted unanswered because of the caps.
  int unanswered_without_password = 0;
  /// Requests left unanswered, to a later run, because no message number was free.
  int waiting_for_numbers = 0;
  /// The files of an area for %RESEND and %RESCAN; without it no file is found.
  AreaListingLookup area_listing;
  /// Files promised by this run's replies, not yet noted for sending.
  std::vector<ResendWant> resends;
  /// Files promised in this run, per requester (its full address).
  std::map<std::string, int> resends_to;
  /// The requests that promised them: kept until the files are noted for sending.
  std::vector<ResendRequest> resend_requests;
  /// brindlex.ctl was written back at the end of the pass (or had no change to write).
  bool areas_written = true;
};

/// Answers every request addressed to the robot in the netmail directory. After each batch of
/// requests (and at the end) brindlex.ctl is written back if a list changed and everything is
/// flushed; only then are the batch's requests deleted. A stop signal ends the pass between two
/// requests. A request in a robot's name is deleted unanswered; once an address has had
/// answers_per_address answers in the run, its further requests wait for the next run.
void run_robot_pass(NetmailRun& run, RobotPass& pass);

/// Scans a request's text (`buffer` holds the header and `count` bytes read) and runs its
/// commands; false when a password check failed and the request ended without a reply.
bool scan_request(NetmailRun& run, RobotPass& pass, RobotRequest& request,
                  const std::string& buffer, std::size_t count);

/// Sends the reply that a scanned request's collected lines make, after the template, with a
/// last line for the answers the caps left out; false (nothing sent) when there is neither.
/// `name` names the request in the log.
bool send_final_reply(NetmailRun& run, RobotRequest& request, const std::string& name);

/// End step, after the write-back of brindlex.ctl: deletes the pending requests when `written`;
/// otherwise keeps them for the next run, names each in the log and tells the sysop.
void settle_pending_requests(NetmailRun& run, RobotPass& pass, bool written);

/// After the promised files were handed on for sending: deletes the requests that promised
/// them when `noted` (those that changed a list only when it was written back), everything
/// flushed first; otherwise keeps them, so that the next run answers them again.
void settle_resend_requests(NetmailRun& run, RobotPass& pass, bool noted);
