// Reading brindlex.ctl, the password file and the directory list.
#pragma once

#include <string>
#include <string_view>

#include "robot/core/address.h"
#include "robot/core/settings.h"

struct Run;

/// Largest configuration, password or directory list file that is read (1 MiB).
constexpr std::size_t config_file_limit = 1048576;

/// When `line` begins with `keyword` (in any case) and one or more blanks or TABs, sets `value`
/// to what follows them up to a NUL and returns true; otherwise leaves `value` alone.
bool match_keyword(std::string_view line, std::string_view keyword, std::string& value);

/// Appends a new area to `areas`, makes it current_area and returns it.
AreaRecord& new_area_record(GlobalSettings& settings);

/// Reads brindlex.ctl of the current directory: 1 read, 2 unreadable, 4 too long, 6 global
/// keyword among the areas, 8 area keyword before the first area (config_error_line then set);
/// each other line it does not understand adds a text to config_warnings.
int read_configuration(Run& run);

/// Reads the password file into settings.passwords: 1, 2 or 4 as read_configuration.
int read_password_list(GlobalSettings& settings, const std::string& path,
                       const FidoAddress& base);

/// Reads a list file, one entry per line (cut at the first blank when asked): 1, 2 or 4.
int read_list_file(const std::string& path, TextList& list, bool cut_at_blank);

/// Writes the head of the configuration and every area back into brindlex.ctl: 1 written,
/// 2 when it could not be written (the old file then stays as it was).
int rewrite_configuration(Run& run);

/// Writes the areas back when one changed since the last write-back: true when brindlex.ctl
/// holds them (also when nothing changed), false when the write failed (logged; they stay
/// marked as changed).
bool write_back_if_changed(Run& run);
