// Taking in an inbound TIC: reading it and checking it, its sender and its file, up to the
// record that joins it to the batch.
#pragma once

#include <string>
#include <vector>

#include "robot/echo/toss_work.h"

struct TicRecord;

/// The refusal of a file whose CRC matches neither kind of the TIC's Crc (not 0), or "".
std::string damaged_file(const TicRecord& tic, const TossItem& item, const FileCrcs& crcs);

/// The refusal of a File that is no regular file of its own (a link, a pipe, a device).
std::string not_regular_text(const TicRecord& tic, const TossItem& item);

/// Checks one inbound TIC. An accepted one gets its record written and joins the batch; a TIC
/// whose file another TIC of the batch brings waits for the next batch.
Intake take_in_tic(EchoRun& run, TossState& state, const std::string& tic_name,
                   std::vector<TossWork>& batch);
