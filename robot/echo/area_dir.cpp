#include "robot/echo/area_dir.h"

#include <algorithm>
#include <string_view>

#include "robot/core/catalogue.h"
#include "robot/core/config.h"
#include "robot/core/config_write.h"
#include "robot/core/log.h"
#include "robot/echo/echo_run.h"
#include "robot/platform/dos.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// The line of the directory list that a numbered path names, or bad_path_dir. An empty line
/// names no directory (it would turn into the drive's root), so it counts as missing too.
std::string numbered_directory(const GlobalSettings& settings, const std::string& path) {
  unsigned long n = 0;
  for (std::size_t i = 0; i < path.size() && is_digit(path[i]); ++i) {
    n = n * 10 + static_cast<unsigned long>(path[i] - '0');
    if (n > settings.directory_list.size()) return settings.bad_path_dir;
  }
  if (n == 0 || n > settings.directory_list.size()) return settings.bad_path_dir;
  const std::string& line = settings.directory_list[n - 1];
  return line.empty() ? settings.bad_path_dir : line;
}

/// The first line of the directory list that holds the text behind the '*' (letter case
/// aside); every line looked at is upper-cased in place. Empty lines name no directory and are
/// passed over.
std::string searched_directory(GlobalSettings& settings, const std::string& path) {
  const std::string wanted = upper_ascii(path.substr(1));
  for (std::string& line : settings.directory_list) {
    line = upper_ascii(line);
    if (!line.empty() && line.find(wanted) != std::string::npos) return line;
  }
  return settings.bad_path_dir;
}

}  // namespace

AreaRecord* find_area(GlobalSettings& settings, const std::string& name) {
  for (AreaRecord& area : settings.areas)
    if (equal_ignore_case(area.name, name)) return &area;
  return nullptr;
}

void store_area_path(const GlobalSettings& settings, AreaRecord& area) {
  if (area.path.empty())
    area.path = settings.new_areas_dir;
  else if (area.path.front() == '*')
    area.path = upper_ascii(area.path);
}

std::string area_directory(GlobalSettings& settings, const AreaRecord& area) {
  const std::string& path = area.path.empty() ? settings.new_areas_dir : area.path;
  std::string out;
  if (area.kind == AreaKind::Transit)
    out = settings.transit_dir;
  else if (!path.empty() && is_digit(path.front()))
    out = numbered_directory(settings, path);
  else if (!path.empty() && path.front() == '*')
    out = searched_directory(settings, path);
  else
    out = path;

  // An empty directory is the current one; a bare '\' would be the drive's root.
  if (out.empty()) return ".\\";
  if (!dos_ends_in_separator(out)) out += '\\';
  return out;
}

std::string new_area_refusal(EchoRun& run, const TicRecord& tic) {
  const int most = run.base.settings.max_new_areas;
  if (most <= 0) return "MaxNewAreas is 0: no area is created here. ";
  if (run.new_areas_made >= most)
    return "This run has created " + std::to_string(most) +
           " areas, as many as MaxNewAreas allows, so it is not created. ";
  if (!configuration_fits(run.base, largest_new_area_size(run.base, {tic.area, tic.areadesc,
                                                                     tic.from, {}})))
    return "Its lines would make brindlex.ctl longer than the " +
           config_limit_text(run.base.source.config_limit) +
           " bytes brindlex reads, so it is not created. ";
  return "";
}

AreaRecord& create_area(EchoRun& run, TicRecord& tic, const FidoAddress& receiving) {
  tic.area = upper_ascii(tic.area);
  AreaRecord& area = create_new_area(run.base, {tic.area, tic.areadesc, tic.from, receiving});
  ++run.new_areas_made;
  return area;
}
