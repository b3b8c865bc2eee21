// Tossing: the TIC files of the inbound and the files they bring.
#pragma once

struct Run;
struct TicRecord;

/// Processes every TIC file of the inbound directory.
void toss_inbound(Run& run, TicRecord& tic);
