// The password file and the directory list: DOS text files, one entry per line.
#pragma once

#include <string>

#include "robot/core/address.h"
#include "robot/core/config.h"
#include "robot/core/settings.h"

/// Reads the password file into settings.passwords: read, unreadable or too_long.
FileRead read_password_list(GlobalSettings& settings, const std::string& path,
                            const FidoAddress& base);

/// Reads a list file, one entry per line (cut at the first blank when asked), as above.
FileRead read_list_file(const std::string& path, TextList& list, bool cut_at_blank);
