// Notes to the sysop by netmail: what a run has to report is collected and sent as one note at
// its end.
#pragma once

#include <cstddef>
#include <string>

#include "robot/core/address.h"

struct NetmailRun;

/// The run's note stops short of this many bytes; the log holds every report.
constexpr std::size_t sysop_note_limit = 32000;

/// Adds `text` to the run's note to the sysop, after what it holds already; the note is sent
/// from `own` when this is its first report.
void notify_sysop(NetmailRun& run, const FidoAddress& own, const std::string& text);

/// At the run's end: writes the reports collected as one note to the sysop, one after the other
/// (one report alone is the whole text). False, and logged, when it could not be written.
bool send_sysop_note(NetmailRun& run);
