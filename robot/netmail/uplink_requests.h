// Requests passed on to uplinks: a link's +AREA for an area an uplink's list offers creates the
// area here, connects the link and asks the uplink's robot for it.
#pragma once

#include <string_view>

struct NetmailRun;
struct RobotPass;
struct RobotRequest;

/// Most areas one request may have created and requested from uplinks.
constexpr int passed_on_per_request = 8;

/// The tag a connect command names: its text up to a blank, a TAB or a line end.
std::string_view named_tag(std::string_view text);

/// For a +TAG that no area has and an uplink's list offers: creates the area as an area of that
/// uplink, connects the requester and notes the tag for the uplink's request, or says in the
/// reply why not (MaxNewAreas in the run, passed_on_per_request in the request, brindlex.ctl
/// full, a private area); the password is checked first (request.refused when it failed). False
/// when no list offers the tag or an area has it, and the command goes on as before.
bool pass_on_connect(NetmailRun& run, RobotPass& pass, RobotRequest& request, std::string_view tag);

/// At the end of a request: writes one request to each uplink's robot for the areas passed on.
/// When one cannot be written, the areas the request created are taken back and the request
/// marked to stay for the next run (reply_lost); false then.
bool send_uplink_requests(NetmailRun& run, RobotPass& pass, RobotRequest& request);
