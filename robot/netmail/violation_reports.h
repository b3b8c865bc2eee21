// Security-violation reports: collected through a run, one per address, sent at its end, and
// at most one per address a day.
#pragma once

#include <string>

#include "robot/core/address.h"

struct NetmailRun;

/// Most refusals whose texts one report holds; the rest are counted in its last line.
constexpr int refusals_per_report = 8;
/// Most reports sent in one run; the others stay owed to a later run.
constexpr int reports_per_run = 32;
/// Most addresses the day record holds; once it is full no more reports go out that day.
constexpr int reports_per_day = 1024;

/// Notes a refused password of `requester`: `text` is what the report says about it, `name`
/// and `own` whom it is sent to and from (the first refusal of an address decides them).
void collect_violation(NetmailRun& run, const std::string& name, const FidoAddress& requester,
                       const FidoAddress& own, const std::string& text);

/// At the run's end: sends one report to each address collected that has had none today,
/// keeping the day record; what is not sent is logged in one line.
void send_violation_reports(NetmailRun& run);
