// Areas made for an uplink, alike for an uplink's TIC and for a link's request passed on.
#include "robot/core/new_area.h"

#include <algorithm>
#include <string_view>

#include "robot/core/catalogue.h"
#include "robot/core/config.h"
#include "robot/core/config_write.h"
#include "robot/core/log.h"
#include "robot/core/run.h"
#include "robot/platform/dos.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool is_letter(char c) { return is_upper_letter(c) || (c >= 'a' && c <= 'z'); }
bool is_name_sign(char c) { return std::string_view("!-$#~").find(c) != std::string_view::npos; }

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

void make_area_directory(const GlobalSettings& settings, const std::string& dir_text) {
  const std::string dir = dos_without_final_separator(dir_text);
  if (dir.empty()) return;
  dos_make_dirs(is_own_default_directory(settings, dir_text) ? dos_made_name(dir) : dir);
}

bool area_name_creatable(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (c == ';' || static_cast<unsigned char>(c) < 32) return false;
  return true;
}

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

std::size_t largest_new_area_size(Run& run, const NewArea& what) {
  GlobalSettings& settings = run.settings;
  AreaRecord area;
  const std::string* pattern = nullptr;
  area.kind = new_area_kind(settings, upper_ascii(what.tag), pattern);
  area.name = cut_text(what.tag, field_capacity);
  area.description = cut_text(
      what.description.empty() ? message_text(run, "AUTOAREA") : what.description,
      field_capacity);
  // Room for the separator, a shaped 8.3 name or the whole tag, and a ".<position>" suffix.
  if (area.kind != AreaKind::Transit)
    area.path = settings.new_areas_dir + std::string(1 + std::max<std::size_t>(area.name.size(),
                                                                                12) + 7, 'x');
  for (const FidoAddress& own : run.aka_list) {
    const std::string text = format_address(own);
    if (text.size() > area.use_aka.size()) area.use_aka = text;
  }
  append_text_line(area.rw_links, what.link);
  return area_text_size(area);
}

AreaRecord& create_new_area(Run& run, const NewArea& what) {
  GlobalSettings& settings = run.settings;
  AreaRecord& area = new_area_record(settings);

  area.description = cut_text(message_text(run, "AUTOAREA"), field_capacity);

  const std::string tag = upper_ascii(what.tag);
  const std::string* pattern = nullptr;
  area.kind = new_area_kind(settings, tag, pattern);

  area.name = cut_text(tag, field_capacity);
  if (!what.description.empty()) area.description = cut_text(what.description, field_capacity);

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

  if (!run.aka_list.empty() && !(what.receiving == run.aka_list.front()))
    area.use_aka = format_address(what.receiving);
  append_text_line(area.rw_links, what.link);
  run.source.areas_changed = true;
  configuration_resized(run.source, 0, area_text_size(area));
  return area;
}
