// Tossing: the TIC files of the inbound and the files they bring.
#pragma once

#include <string>

struct Run;
struct TicRecord;

/// Processes every TIC file of the inbound directory, in batches: the accepted TICs of a batch
/// get their records, then their files are stored, sent on and described, then everything is
/// flushed and only then are their inbound TICs deleted. Records that an earlier run left are
/// taken up first. A stop signal ends the toss after the TIC in hand.
void toss_inbound(Run& run, TicRecord& tic);

/// After a run that did not end in order: removes the temporary files it left in the
/// directories where brindlex writes (node, netmail, inbound, TICS, BADTICS, area directories).
void remove_stale_temps(Run& run);

/// True when a TIC's File is a plain name that may be looked up and moved: 1 to 12 characters,
/// no drive, separator, wildcard, blank, quote, redirection sign or control byte.
bool plain_tic_file_name(const std::string& file);

/// True when a TIC's Replaces may be searched for inside an area directory: not empty, no drive
/// and no separator (the wildcards * and ? are allowed).
bool plain_replaces_pattern(const std::string& pattern);
