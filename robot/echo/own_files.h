// The names of the files that brindlex itself keeps, which no TIC's File may take.
#pragma once

#include <string>

struct GlobalSettings;

/// True when `name` (any letter case) is the name of one of brindlex's own files: its
/// configuration, log, side lists, message file, help, template, unpack scripts, message-id
/// state, dupe list, toss records and outbound queues.
bool own_file_name(const GlobalSettings& settings, const std::string& name);
