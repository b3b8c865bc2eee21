// Tossing: the TIC files of the inbound and the files they bring.
#pragma once

#include <string>

struct Run;
struct TicRecord;

/// Processes every TIC file of the inbound directory.
void toss_inbound(Run& run, TicRecord& tic);

/// True when a TIC's File is a plain name that may be looked up and moved: 1 to 12 characters,
/// no drive, separator, wildcard, blank, quote, redirection sign or control byte.
bool plain_tic_file_name(const std::string& file);

/// True when a TIC's Replaces may be searched for inside an area directory: not empty, no drive
/// and no separator (the wildcards * and ? are allowed).
bool plain_replaces_pattern(const std::string& pattern);
