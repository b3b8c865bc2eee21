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

/// Appends a new area to `areas` and returns it.
AreaRecord& new_area_record(GlobalSettings& settings);

/// How reading brindlex.ctl or a side list ended (the values these reads have always had).
enum FileRead : int {
  file_read = 1,
  file_unreadable = 2,
  file_too_long = 4,
  global_among_areas = 6,  ///< brindlex.ctl: a global keyword after the first area
  area_before_areas = 8,   ///< brindlex.ctl: an area keyword before the first area
};

/// Reads brindlex.ctl of the current directory; for global_among_areas and area_before_areas
/// config_error_line holds the line. Each other line it does not understand adds a text to
/// config_warnings.
FileRead read_configuration(Run& run);

/// Reads the password file into settings.passwords: file_read, file_unreadable or file_too_long.
FileRead read_password_list(GlobalSettings& settings, const std::string& path,
                            const FidoAddress& base);

/// Reads a list file, one entry per line (cut at the first blank when asked), as above.
FileRead read_list_file(const std::string& path, TextList& list, bool cut_at_blank);

/// Writes the head of the configuration and every area back into brindlex.ctl: 1 written,
/// 2 when it could not be written (the old file then stays as it was).
int rewrite_configuration(Run& run);

/// Writes the areas back when one changed since the last write-back: true when brindlex.ctl
/// holds them (also when nothing changed), false when the write failed (logged; they stay
/// marked as changed).
bool write_back_if_changed(Run& run);
