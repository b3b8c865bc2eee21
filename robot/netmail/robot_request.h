// One request to the robot as it is answered: who asked, where, and what it has collected.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "robot/core/address.h"
#include "robot/core/text.h"

/// Most answers of %HELP, %LIST, %QUERY, %UNLINKED and %INFO written for one request.
constexpr int answers_per_request = 8;
/// Most answers (violation reports and final replies included) one address gets in a run.
constexpr int answers_per_address = 16;

/// Most reply lines of one request that name an area a mask took; beyond them a mask's reply
/// says only how many more areas it took.
constexpr int mask_lines_per_request = 2000;

/// Most %HELP answers given in one run to requests without a right password (one each).
constexpr int helps_without_password_per_run = 32;

/// One reply as it would go out: its subject and its text.
struct ReplyText {
  std::string subject;
  std::string text;
};

/// One request being answered: who asked, where, and what it has collected so far.
struct RobotRequest {
  FidoAddress destination;      ///< the own address the request was sent to
  FidoAddress requester;
  std::string requester_name;   ///< fromUserName of the request
  std::string to_name;          ///< toUserName, upper-cased
  std::string password;         ///< the subject; never logged, never repeated
  std::string requester_text;   ///< "%d:%d/%d.%d" of the requester
  std::string own_text;         ///< "%d:%d/%d.%d" of the destination
  bool mail_mode = false;
  TextList reply_lines;
  bool password_passed = false;  ///< a check has passed (the answer cannot change in one request)
  bool refused = false;          ///< a check failed: the request ends without a reply
  bool changed = false;          ///< a command of this request changed an area's lists
  bool reply_lost = false;       ///< a reply could not be written: the request stays
  bool password_right = false;   ///< its subject is its password (looked at without a report)
  int helps_without_password = 0;  ///< %HELP answers it had without a right password
  bool help_capped = false;      ///< a %HELP went unanswered: the run's cap was reached
  int answer_room = answers_per_request;  ///< %HELP, %LIST, %QUERY, %UNLINKED and %INFO answers it may write
  int answers_sent = 0;       ///< %HELP, %LIST, %QUERY, %UNLINKED and %INFO answers written (or tried)
  int answers_left_out = 0;   ///< %HELP, %LIST, %QUERY, %UNLINKED and %INFO answers beyond answer_room
  /// Run by the sysop from the shell: the replies are kept in shell_replies, not written.
  bool from_shell = false;
  std::vector<ReplyText> shell_replies;
  int mask_lines = 0;         ///< reply lines naming an area that a mask took
  /// Areas this request had created and passed on: its uplink list and the tag, in order.
  std::vector<std::pair<std::size_t, std::string>> passed_on;
};

/// Fills the request's texts from its addresses and header fields.
RobotRequest make_request(const FidoAddress& destination, const FidoAddress& requester,
                          const std::string& from_name, const std::string& to_name,
                          const std::string& subject);
