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
bool is_upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool is_letter(char c) { return is_upper_letter(c) || (c >= 'a' && c <= 'z'); }
bool is_name_sign(char c) { return std::string_view("!-$#~").find(c) != std::string_view::npos; }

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

/// The pattern of `patterns` (each upper-cased in place) that occurs in `name`, or nullptr.
const std::string* matching_pattern(TextList& patterns, const std::string& name) {
  for (std::string& pattern : patterns) {
    pattern = upper_ascii(pattern);
    if (name.find(pattern) != std::string::npos) return &pattern;
  }
  return nullptr;
}

/// An 8.3 name: safe characters only, at most one dot, kept only where it already makes 8.3.
std::string shape_dos_name(std::string name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool keep = is_letter(c) || is_digit(c) || is_name_sign(c) || (c == '.' && i > 0);
    if (!keep) name[i] = '_';
  }
  name = cut_text(name, 13);
  bool kept_dot = false;
  std::size_t dot = name.find('.');
  if (dot != std::string::npos) {
    if (name.size() - dot - 1 >= 3 || dot > 8)
      name.erase(dot, 1);
    else
      kept_dot = true;
  }
  // A name that kept its dot is 8.3 already; only a name without one is split at the ninth.
  if (!kept_dot && name.size() > 8) name[8] = '.';
  name = cut_text(name, 12);
  std::size_t last_dot = name.rfind('.');
  if (last_dot != std::string::npos) {
    std::string single;
    for (std::size_t i = 0; i < name.size(); ++i)
      if (name[i] != '.' || i == last_dot) single += name[i];
    name = single;
  }
  return name;
}

/// At most eight characters, upper-case letters, digits and "!-$#~" only.
std::string shape_truncated_name(std::string name) {
  name = cut_text(name, 8);
  for (char& c : name)
    if (!(is_upper_letter(c) || is_digit(c) || is_name_sign(c))) c = '_';
  return name;
}

/// The name without the pattern that decided the kind: removed from its start, else cut there.
std::string cut_pattern(std::string name, const std::string* pattern) {
  if (pattern == nullptr) return name;
  std::size_t at = name.find(*pattern);
  if (at == 0)
    name.erase(0, pattern->size());
  else if (at != std::string::npos)
    name.resize(at);
  return name;
}

/// The directory name for a new area by CREATEPATH; false for CreatePath::none.
bool shaped_directory_name(CreatePath rule, const std::string& name, const std::string* pattern,
                           std::string& out) {
  switch (rule) {
    case CreatePath::dos_name: out = shape_dos_name(name); break;
    case CreatePath::without_pattern: out = shape_truncated_name(cut_pattern(name, pattern)); break;
    case CreatePath::truncated: out = shape_truncated_name(name); break;
    case CreatePath::none: return false;
  }
  if (out.empty() || out == "." || out == "..") out = "_";
  return true;
}

/// The directory texts that start-up makes up itself. A text the sysop wrote stays as written,
/// so the comparison is of texts (letter case aside), not of the directories they name.
bool is_own_default_directory(const GlobalSettings& settings, const std::string& dir) {
  std::string cwd = dos_current_directory();
  std::string root = std::string(1, dos_current_drive()) + ":\\";
  if (!cwd.empty()) root += cwd + "\\";
  return equal_ignore_case(dir, settings.transit_dir) ||
         equal_ignore_case(dir, settings.bad_path_dir) ||
         equal_ignore_case(dir, root + "NEWAREAS\\");
}

}  // namespace

AreaRecord* find_area(GlobalSettings& settings, const std::string& name) {
  for (AreaRecord& area : settings.areas)
    if (equal_ignore_case(area.name, name)) return &area;
  return nullptr;
}

void make_area_directory(const GlobalSettings& settings, const std::string& dir_text) {
  const std::string dir = dos_without_final_separator(dir_text);
  if (dir.empty()) return;
  dos_make_dirs(is_own_default_directory(settings, dir_text) ? dos_made_name(dir) : dir);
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

bool area_name_creatable(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (c == ';' || static_cast<unsigned char>(c) < 32) return false;
  return true;
}

/// The kind a new area of this (upper-case) tag gets: the first *STRING list with a pattern in
/// it, else NEWAREATYPE; `pattern` gets the matching pattern or nullptr.
AreaKind new_area_kind(GlobalSettings& settings, const std::string& tag,
                       const std::string*& pattern) {
  const struct {
    TextList* patterns;
    AreaKind kind;
  } pattern_lists[] = {{&settings.private_patterns, AreaKind::Private},
                       {&settings.transit_patterns, AreaKind::Transit},
                       {&settings.echo_patterns, AreaKind::Echo},
                       {&settings.free_patterns, AreaKind::Free}};
  for (const auto& list : pattern_lists) {
    pattern = matching_pattern(*list.patterns, tag);
    if (pattern != nullptr) return list.kind;
  }
  return settings.new_area_type;
}

bool area_tag_fits(GlobalSettings& settings, const std::string& tag) {
  const std::string* pattern = nullptr;
  std::size_t keyword = 4;  // "Free", "Echo"
  switch (new_area_kind(settings, upper_ascii(tag), pattern)) {
    case AreaKind::Transit:
    case AreaKind::Private:
      keyword = 7;
      break;
    default:
      break;
  }
  return keyword + 1 + tag.size() <= config_line_width;
}

namespace {

/// An area as large as the one create_area would make for the TIC: the same name, description
/// and link, a directory and an address text at least as long as it could give them.
AreaRecord largest_new_area(EchoRun& run, const TicRecord& tic) {
  GlobalSettings& settings = run.base.settings;
  AreaRecord area;
  const std::string* pattern = nullptr;
  area.kind = new_area_kind(settings, upper_ascii(tic.area), pattern);
  area.name = cut_text(tic.area, field_capacity);
  area.description = cut_text(
      tic.areadesc.empty() ? message_text(run.base, "AUTOAREA") : tic.areadesc, field_capacity);
  // Room for the separator, a shaped 8.3 name or the whole tag, and a ".<position>" suffix.
  if (area.kind != AreaKind::Transit)
    area.path = settings.new_areas_dir + std::string(1 + std::max<std::size_t>(area.name.size(),
                                                                                12) + 7, 'x');
  for (const FidoAddress& own : run.base.aka_list) {
    const std::string text = format_address(own);
    if (text.size() > area.use_aka.size()) area.use_aka = text;
  }
  append_text_line(area.rw_links, tic.from);
  return area;
}

}  // namespace

std::string new_area_refusal(EchoRun& run, const TicRecord& tic) {
  const int most = run.base.settings.max_new_areas;
  if (most <= 0) return "MaxNewAreas is 0: no area is created here. ";
  if (run.new_areas_made >= most)
    return "This run has created " + std::to_string(most) +
           " areas, as many as MaxNewAreas allows, so it is not created. ";
  if (!configuration_fits(run.base, area_text_size(largest_new_area(run, tic))))
    return "Its lines would make brindlex.ctl longer than the " +
           config_limit_text(run.base.source.config_limit) +
           " bytes brindlex reads, so it is not created. ";
  return "";
}

AreaRecord& create_area(EchoRun& run, TicRecord& tic, const FidoAddress& receiving) {
  GlobalSettings& settings = run.base.settings;
  AreaRecord& area = new_area_record(settings);

  area.description = cut_text(message_text(run.base, "AUTOAREA"), field_capacity);

  tic.area = upper_ascii(tic.area);
  const std::string* pattern = nullptr;
  area.kind = new_area_kind(settings, tic.area, pattern);

  area.name = cut_text(tic.area, field_capacity);
  if (!tic.areadesc.empty()) area.description = cut_text(tic.areadesc, field_capacity);

  // An empty NEW stays empty: new areas then lie below the current directory.
  if (!settings.new_areas_dir.empty() && !dos_ends_in_separator(settings.new_areas_dir))
    settings.new_areas_dir += '\\';

  area.path.clear();
  area.use_aka.clear();
  if (area.kind != AreaKind::Transit) {
    area.path = settings.new_areas_dir;
    make_area_directory(settings, settings.new_areas_dir);

    std::string shaped;
    if (shaped_directory_name(settings.create_path, cut_text(area.name, field_capacity), pattern,
                              shaped)) {
      area.path += shaped;
      if (settings.create_path == CreatePath::without_pattern) {
        int position = 0;
        for (const AreaRecord& other : settings.areas) {
          ++position;
          if (&other != &area && equal_ignore_case(other.path, area.path)) {
            area.path += "." + std::to_string(position);
            break;
          }
        }
      }
      dos_make_dirs(dos_made_name(area.path));
    }

    if (!settings.update_frq_file.empty()) log_line(settings.update_frq_file, area.path);
  }

  if (!run.base.aka_list.empty() && !(receiving == run.base.aka_list.front()))
    area.use_aka = format_address(receiving);
  append_text_line(area.rw_links, tic.from);
  run.base.source.areas_changed = true;
  ++run.new_areas_made;
  configuration_resized(run.base.source, 0, area_text_size(area));
  return area;
}
