// The robot commands: what each request command does to the link lists and what it replies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "robot/core/settings.h"
#include "robot/netmail/link_rules.h"
#include "robot/netmail/reply.h"
#include "robot/netmail/robot_request.h"

struct NetmailRun;
struct RobotPass;

/// Most of the help file that goes into the help reply.
constexpr std::size_t help_file_limit = 32000;

/// Checks the request's password (a report goes out when it fails); false ends the request.
bool request_password_ok(NetmailRun& run, RobotRequest& request);

/// True when `text` begins with the area's name, compared without regard to case over the
/// length of the name.
bool area_name_matches(const AreaRecord& area, std::string_view text);

/// Takes one of the request's answers of %HELP, %LIST, %QUERY and %AVAIL; false (the answer
/// counted as left out) when none is left.
bool take_answer(RobotRequest& request);

/// "%-16s": the name left-aligned in 16 columns, a longer name whole.
std::string padded_name(const std::string& name);

/// The kind column of %LIST: the kind's name left-aligned in 9 columns.
const char* kind_text(AreaKind kind);

// The commands. Each returns false when a password check failed and the request must end.

/// %HELP: the help file and an example request, sent at once.
bool command_help(NetmailRun& run, RobotPass& pass, RobotRequest& request);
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
/// Connect by name (LF or "+"): the area whose tag the text's word is, else the first whose tag
/// the text begins with; in mail mode, mail on for that area, or for every area it begins with.
bool command_connect(NetmailRun& run, RobotRequest& request, std::string_view text);
/// Disconnect by name ("-"): from the area whose tag the text's word is, else from every area
/// whose tag the text begins with; in mail mode, mail off for them.
bool command_disconnect(NetmailRun& run, RobotRequest& request, std::string_view text);
/// Passive by name ("*"): the area connect by name would take, and only when the requester is
/// connected to it; other matching areas are not looked at.
bool command_passive_by_name(NetmailRun& run, RobotRequest& request, std::string_view text);
/// +MASK: connects every area open to the requester whose tag matches the mask, one reply line
/// per area; in mail mode, notes on in those of them the requester stands in.
bool command_connect_mask(NetmailRun& run, RobotRequest& request, std::string_view mask);
/// -MASK: disconnects from every area open to the requester whose tag matches and where it
/// stands, one reply line per area; in mail mode, notes off there.
bool command_disconnect_mask(NetmailRun& run, RobotRequest& request, std::string_view mask);
/// The command of a "+", "-" or "*" (`command`) and the text behind it: ALL, a mask (not for
/// "*"; "-*" is -ALL) or a tag. `used` is how much of the text the command took beyond what the
/// scan passes anyway: the whole of a mask, nothing of a tag.
bool command_by_tag(NetmailRun& run, RobotRequest& request, char command, std::string_view text,
                    std::size_t& used);
/// %UNLINKED: the areas open to the requester that it stands in none of, sent at once.
bool command_unlinked(NetmailRun& run, RobotRequest& request);
/// %INFO: the requester's address, the address files come to it from, its areas, its covering
/// notes and the way files reach it, sent at once.
bool command_info(NetmailRun& run, RobotRequest& request);
