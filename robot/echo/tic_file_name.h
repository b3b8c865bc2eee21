// Which names a TIC's File and Replaces may hold to be looked up, stored and sent on.
#pragma once

#include <string>

/// Why a TIC's File cannot be taken as the name of a file to look up, store and send on, or ""
/// when it can: 1 to 255 bytes, no drive or directory, no blank or control byte, none of
/// * ? < > | & ^ " ' $ ; and the backquote, not beginning with '-' or '.', not a TIC's name.
std::string tic_file_name_problem(const std::string& file);

/// True when tic_file_name_problem finds nothing.
bool plain_tic_file_name(const std::string& file);

/// True when a TIC's Replaces may be searched for inside an area directory: not empty, no drive
/// and no separator (the wildcards * and ? are allowed).
bool plain_replaces_pattern(const std::string& pattern);
