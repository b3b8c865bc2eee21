// brindlex L: the lists of the files the areas hold (ALLFILES.TXT, NEWFILES.TXT).
#pragma once

#include <string>

struct EchoRun;

/// The days NEWFILES.TXT looks back when the verb names none.
constexpr int new_files_days_default = 7;

/// Reads the days of "brindlex L [<days>]": false (`problem` says why) for a word that is no
/// whole number of days from 0 to 36500.
bool parse_list_days(const std::string& word, int& days, std::string& problem);

/// Writes ALLFILES.TXT (every area but Transit ones: its tag and description, then each file
/// its description list names and its directory holds, with size, date and description, the
/// further lines of a long description indented) and NEWFILES.TXT (only the files changed in
/// the last `days` days) into FileLists, else the node directory, each through a temporary
/// name. One pass over each description list. False (logged) when a list could not be written.
bool write_file_lists(EchoRun& run, int days);
