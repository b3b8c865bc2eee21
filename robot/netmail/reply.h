// The robot's replies: their subject, splitting a long reply into messages, and sending them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "robot/netmail/robot_request.h"

struct NetmailRun;

/// Room of the reply buffer: no reply message carries a longer text.
constexpr std::size_t reply_buffer_size = 65000;

/// The reply texts cut into messages of at most `limit` bytes: each begins with `head`, the
/// body is split only at line ends (a single longer line is cut), nothing is dropped.
std::vector<std::string> split_reply(const std::string& head, const std::string& body,
                                     std::size_t limit = reply_buffer_size);

/// Writes a reply (in several messages when it is too long) from program_name at the
/// request's destination to the requester. A part that cannot be written ends the reply and
/// sets reply_lost, so that the request stays for the next run. A request from the shell keeps
/// the reply whole in its shell_replies instead.
void send_reply(NetmailRun& run, RobotRequest& request, const std::string& subject,
                const std::string& head, const std::string& body);

/// The subject of every reply but the help reply: "Brindlex reply".
std::string reply_subject();
