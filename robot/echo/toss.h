// Tossing: the TIC files of the inbound and the files they bring.
#pragma once

#include <string>

struct EchoRun;

/// Processes every TIC file of the inbound directory, in batches: the accepted TICs of a batch
/// get their records, then their files are stored, sent on and described, then everything is
/// flushed and only then are their inbound TICs deleted. Records that an earlier run left are
/// taken up first. A stop signal ends the toss after the TIC in hand.
void toss_inbound(EchoRun& run);

/// After a run that did not end in order: removes the temporary files it left in the
/// directories where brindlex writes (node, netmail, inbound, TICS, BADTICS, area directories).
void remove_stale_temps(EchoRun& run);

/// Why a TIC's File cannot be taken as the name of a file to look up, store and send on, or ""
/// when it can: 1 to 255 bytes, no drive or directory, no blank or control byte, none of
/// * ? < > | & ^ " ' $ ; and the backquote, not beginning with '-' or '.', not a TIC's name.
std::string tic_file_name_problem(const std::string& file);

/// True when tic_file_name_problem finds nothing.
bool plain_tic_file_name(const std::string& file);

/// True when a TIC's Replaces may be searched for inside an area directory: not empty, no drive
/// and no separator (the wildcards * and ? are allowed).
bool plain_replaces_pattern(const std::string& pattern);
