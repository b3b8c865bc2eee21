// %RESEND and %RESCAN: files of the areas a link is connected to, sent to it again.
#pragma once

#include <cstddef>
#include <string_view>

struct NetmailRun;
struct RobotPass;
struct RobotRequest;

/// Most files one %RESEND sends (a mask counts each file it matches).
constexpr std::size_t files_per_resend = 8;
/// Most files one %RESCAN sends.
constexpr std::size_t files_per_rescan = 64;
/// Most files one system is sent again in one run, over all its requests and commands.
constexpr int resends_per_link = 64;

/// True when `text` (after a "%") starts %RESEND or %RESCAN; `resend` tells which.
bool is_resend_command(std::string_view text, bool& resend);

/// %RESEND <file> [<area>]: `args` is the rest of the command's line. False when a password
/// check failed and the request must end.
bool command_resend(NetmailRun& run, RobotPass& pass, RobotRequest& request,
                    std::string_view args);

/// %RESCAN <area> [<days>]: `args` is the rest of the command's line. False when a password
/// check failed and the request must end.
bool command_rescan(NetmailRun& run, RobotPass& pass, RobotRequest& request,
                    std::string_view args);
