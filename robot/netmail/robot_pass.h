// The robot pass: requests to the robot found in the netmail directory.
#pragma once

#include <cstddef>
#include <string>

struct NetmailRun;
struct RobotRequest;

/// Answers every request addressed to the robot in the netmail directory. After each batch of
/// requests (and at the end) brindlex.ctl is written back if a list changed and everything is
/// flushed; only then are the batch's requests deleted. A stop signal ends the pass between two
/// requests. A request in a robot's name is deleted unanswered; once an address has had
/// answers_per_address answers in the run, its further requests wait for the next run.
void run_robot_pass(NetmailRun& run);

/// Scans a request's text (`buffer` holds the header and `count` bytes read) and runs its
/// commands; false when a password check failed and the request ended without a reply.
bool scan_request(NetmailRun& run, RobotRequest& request, const std::string& buffer,
                  std::size_t count);

/// End step, after the write-back of brindlex.ctl: deletes the pending requests when `written`;
/// otherwise keeps them for the next run, names each in the log and tells the sysop.
void settle_pending_requests(NetmailRun& run, bool written);
