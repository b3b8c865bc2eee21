// The robot commands: what each request command does to the link lists and what it replies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "robot/core/address.h"
#include "robot/core/settings.h"
#include "robot/core/text.h"

struct NetmailRun;

/// Room of the reply buffer: no reply message carries a longer text.
constexpr std::size_t reply_buffer_size = 65000;
/// Most of the help file that goes into the help reply.
constexpr std::size_t help_file_limit = 32000;

/// Most answers of %HELP, %LIST and %QUERY written for one request.
constexpr int answers_per_request = 8;
/// Most answers (violation reports and final replies included) one address gets in a run.
constexpr int answers_per_address = 16;

/// Most %HELP answers given in one run to requests without a right password (one each).
constexpr int helps_without_password_per_run = 32;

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
  bool changed = false;          ///< a command of this request set areas_changed
  bool reply_lost = false;       ///< a reply could not be written: the request stays
  bool password_right = false;   ///< its subject is its password (looked at without a report)
  int helps_without_password = 0;  ///< %HELP answers it had without a right password
  bool help_capped = false;      ///< a %HELP went unanswered: the run's cap was reached
  int answer_room = answers_per_request;  ///< %HELP, %LIST and %QUERY answers it may write
  int answers_sent = 0;       ///< %HELP, %LIST and %QUERY answers written (or tried)
  int answers_left_out = 0;   ///< %HELP, %LIST and %QUERY answers beyond answer_room
};

/// Fills the request's texts from its addresses and header fields.
RobotRequest make_request(const FidoAddress& destination, const FidoAddress& requester,
                          const std::string& from_name, const std::string& to_name,
                          const std::string& subject);

/// Checks the request's password (a report goes out when it fails); false ends the request.
bool request_password_ok(NetmailRun& run, RobotRequest& request);

/// True when `text` begins with the area's name, compared without regard to case over the
/// length of the name.
bool area_name_matches(const AreaRecord& area, std::string_view text);

/// The reply texts cut into messages of at most `limit` bytes: each begins with `head`, the
/// body is split only at line ends (a single longer line is cut), nothing is dropped.
std::vector<std::string> split_reply(const std::string& head, const std::string& body,
                                     std::size_t limit = reply_buffer_size);

/// Writes a reply (in several messages when it is too long) from program_name at the
/// request's destination to the requester. A part that cannot be written ends the reply and
/// sets reply_lost, so that the request stays for the next run.
void send_reply(NetmailRun& run, RobotRequest& request, const std::string& subject,
                const std::string& head, const std::string& body);

/// The subject of every reply but the help reply: "Brindlex reply".
std::string reply_subject();

// Link rules on one area; each returns what its reply depends on.

/// True when the requester may see and connect the area.
bool access_allowed(const RobotRequest& request, const AreaRecord& area, bool friend_);
/// Connects the requester; true when it went to rw_links.
bool connect_rule(NetmailRun& run, const RobotRequest& request, AreaRecord& area);
void disconnect_rule(const RobotRequest& request, AreaRecord& area);
/// Makes the requester passive; true when it is passive between the rule's two steps.
bool passive_rule(const RobotRequest& request, AreaRecord& area);
/// Makes the requester active again; true when it is connected between the rule's two steps.
bool active_rule(const RobotRequest& request, AreaRecord& area);
void mail_on_rule(const RobotRequest& request, AreaRecord& area);
void mail_off_rule(const RobotRequest& request, AreaRecord& area);

// The commands. Each returns false when a password check failed and the request must end.

/// %HELP: the help file and an example request, sent at once.
bool command_help(NetmailRun& run, RobotRequest& request);
/// %LIST: the areas the requester may see, sent at once.
bool command_list(NetmailRun& run, RobotRequest& request);
/// %QUERY: the areas the requester is connected to or passive in, sent at once.
bool command_query(NetmailRun& run, RobotRequest& request);
/// %ACTIVE: passive standings become connected again.
bool command_active(NetmailRun& run, RobotRequest& request);
/// %PASSIVE (and *ALL): connected standings become passive.
bool command_passive(NetmailRun& run, RobotRequest& request);
/// %+ALL: connect every area that access allows; in mail mode, mail on everywhere.
bool command_plus_all(NetmailRun& run, RobotRequest& request);
/// %-ALL: disconnect from every area; in mail mode, mail off everywhere.
bool command_minus_all(NetmailRun& run, RobotRequest& request);
/// Connect by name (LF or "+"); in mail mode, mail on for every matching area.
bool command_connect(NetmailRun& run, RobotRequest& request, std::string_view text);
/// Disconnect by name ("-") from every matching area; in mail mode, mail off for them.
bool command_disconnect(NetmailRun& run, RobotRequest& request, std::string_view text);
/// Passive by name ("*"): the first matching area only, and only when the requester is
/// connected to it; later matching areas are not looked at.
bool command_passive_by_name(NetmailRun& run, RobotRequest& request, std::string_view text);
