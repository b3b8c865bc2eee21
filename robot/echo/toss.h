// Tossing: the TIC files of the inbound and the files they bring.
#pragma once

#include <string>

struct EchoRun;

/// Processes every TIC file of the inbound directory, in batches: the accepted TICs of a batch
/// get their records, then their files are stored, sent on and described, then everything is
/// flushed and only then are their inbound TICs deleted. Records that an earlier run left are
/// taken up first. A stop signal ends the toss after the TIC in hand.
void toss_inbound(EchoRun& run);
