// Robot commands that the sysop runs for a link from the shell: the lines of one request,
// answered as the robot answers them, the replies handed back as texts instead of netmail.
#pragma once

#include <string>
#include <vector>

#include "robot/core/address.h"
#include "robot/netmail/robot_request.h"

struct NetmailRun;
struct RobotPass;

/// What the sysop's commands for a link answered.
struct ShellRequest {
  std::string link_text;          ///< "%d:%d/%d.%d" of the link
  std::vector<ReplyText> replies;  ///< in the order the robot would send them
  /// The link has no password entry, and a line needs a password: that line and the rest
  /// were not run (the robot would answer such an address %HELP only).
  bool refused = false;
  bool changed = false;  ///< a line changed an area's lists
};

/// Reads the link's address as the sysop gives it: [zone:]net/node[.point], each part a number
/// of at most 32767 and the zone at least 1; a zone left out is that of `main`. False for
/// anything else (a name, a domain, a blank, a part out of range).
bool parse_shell_address(const std::string& text, const FidoAddress& main, FidoAddress& link);

/// The own address that answers `link`: the first in its zone and net, else the first in its
/// zone, else the main address (the first). `aka_list` is not empty.
FidoAddress own_address_toward(const std::vector<FidoAddress>& aka_list, const FidoAddress& link);

/// Runs `lines`, one request line each and in that order, for `link` as the robot runs a
/// request of it that gives its right password (no password is asked for and no report
/// written), with the same answer caps and the same final reply; a link without a password
/// entry gets what a stranger gets. The list changes wait in memory for the write-back.
ShellRequest run_shell_request(NetmailRun& run, RobotPass& pass, const FidoAddress& link,
                               const std::vector<std::string>& lines);

/// The replies as the console shows them: each between a line "==== Reply n of m: <subject>
/// ====" and a line "==== End of reply n of m ====", or one line saying there is none.
std::string shell_replies_text(const ShellRequest& shell);
