// Mail that another robot wrote in answer to ours: recognised so that it gets no answer.
#pragma once

#include <cstddef>
#include <string>

struct NetmailRun;
struct RobotPass;
struct RobotRequest;

/// True when the request holds no command at the start of a line and its From name, subject or
/// a line of its text is that of a robot's reply (" * ...", "Unknown password", a subject such
/// as "Reply" or "Report", the texts of brindlex's own replies). `buffer` holds the header and
/// `count` bytes read.
bool is_robot_reply(NetmailRun& run, RobotPass& pass, const RobotRequest& request,
                    const std::string& buffer, std::size_t count);
