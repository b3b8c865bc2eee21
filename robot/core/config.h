// Reading brindlex.ctl.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "robot/core/address.h"
#include "robot/core/settings.h"

struct Run;

/// Largest brindlex.ctl that is read, and written back (256 MiB: a hub's thousands of areas
/// of hundreds of links each).
constexpr std::size_t config_file_limit = 268435456;

/// Largest password or directory list file that is read (1 MiB).
constexpr std::size_t side_list_limit = 1048576;

/// A size limit as the log and the notes write it (268435456 as "268,435,456").
std::string config_limit_text(std::size_t limit);

/// When `line` begins with `keyword` (in any case) and one or more blanks or TABs, sets `value`
/// to what follows them up to a NUL and returns true; otherwise leaves `value` alone.
bool match_keyword(std::string_view line, std::string_view keyword, std::string& value);

/// NEWAREATYPE's kind by its first letter: F, P or T (any case), any other Echo.
AreaKind area_kind_of_letter(char letter);

/// CREATEPATH's rule by its first letter: A, C or T (any case), any other none.
CreatePath create_path_of_letter(char letter);

/// Appends a new area to `areas` and returns it.
AreaRecord& new_area_record(GlobalSettings& settings);

/// One understood line of brindlex.ctl, kept for the configuration check.
struct ConfigLine {
  std::size_t number = 0;  ///< its line number, from 1
  std::size_t area = 0;    ///< 0 in the head, else 1 + the index of its area in `areas`
  std::string text;        ///< the line as the keywords see it
};

/// What reading brindlex.ctl found wrong, for the log at start-up.
struct ConfigDiagnostics {
  /// Set before reading: every understood line is kept in `lines` (the check wants them).
  bool keep_lines = false;
  std::vector<ConfigLine> lines;
  /// Line number and first word of each line that starts with no known keyword.
  std::vector<std::pair<std::size_t, std::string>> unknown_keywords;
  /// The line that stopped the reading (global_among_areas, area_before_areas), cut to a field.
  std::string config_error_line;
  /// One text per brindlex.ctl line that was not understood.
  TextList config_warnings;
};

/// Every keyword brindlex.ctl knows, spelled as the manual writes them.
const std::vector<std::string_view>& config_keywords();

/// The directories of the node that brindlex.ctl does not name, below the current directory
/// as the drive map now gives it (NEWAREAS only when `with_new`, TICS, BADPATH, TRANSIT).
void default_node_directories(GlobalSettings& s, bool with_new);

/// How reading brindlex.ctl or a side list ended.
enum class FileRead {
  read,                ///< read whole
  unreadable,          ///< missing or not readable
  too_long,            ///< longer than its limit
  global_among_areas,  ///< brindlex.ctl: a global keyword after the first area
  area_before_areas,   ///< brindlex.ctl: an area keyword before the first area
};

/// Reads brindlex.ctl of the current directory (at most run.source.config_limit bytes) into
/// run.settings, the text before its first area into run.source; for
/// global_among_areas and area_before_areas run.diagnostics.config_error_line holds the line.
/// Each other line it does not understand adds a text to run.diagnostics.config_warnings.
FileRead read_configuration(Run& run);
