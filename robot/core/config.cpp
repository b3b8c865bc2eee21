#include "robot/core/config.h"

#include <array>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "robot/core/address.h"
#include "robot/core/catalogue.h"
#include "robot/core/run.h"
#include "robot/platform/dos.h"

namespace {

/// Only this many characters of a setting line count.
constexpr std::size_t keyword_line_width = 80;

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

/// The visible text of one configuration line: it ends at a carriage return or a NUL, and a
/// ";" ends it too, taking the blanks and TABs before it along (never the line's first one).
std::string line_text(std::string_view raw) {
  std::string text;
  for (char c : raw) {
    if (c == '\r' || c == '\0') return text;
    if (c == ';') {
      while (text.size() > 1 && is_blank_or_tab(text.back())) text.pop_back();
      return text;
    }
    text += c;
  }
  return text;
}

/// True for a line that holds nothing to understand: empty, a comment, only blanks and TABs
/// (a DOS end-of-file mark counts as blank).
bool nothing_to_say(std::string_view text) {
  for (char c : text)
    if (!is_blank_or_tab(c) && c != '\x1A') return false;
  return true;
}

/// The line as a warning shows it: without its CR, control bytes as '?', cut to a field.
std::string shown_line(std::string_view raw) {
  std::string text(raw);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return log_safe(cut_text(text, field_capacity));
}

/// The warning for a line that was not understood; among the areas the write-back drops it.
std::string not_understood(std::size_t number, std::string_view raw, bool in_areas) {
  return "brindlex.ctl line " + std::to_string(number) +
         (in_areas ? " is not understood; the next write-back of the areas drops it: "
                   : " is not understood and is ignored: ") +
         shown_line(raw);
}

/// The warning for a link line whose address is not one: the write-back keeps it as written.
std::string not_understood_link(std::size_t number, std::string_view raw) {
  return "brindlex.ctl line " + std::to_string(number) +
         " is not understood: its address is not one, so nobody is linked by it (the "
         "write-back keeps it as written): " +
         shown_line(raw);
}

/// match_keyword as the readers use it: true only for a non-empty value.
bool keyword_value(std::string_view line, std::string_view keyword, std::string& value) {
  value.clear();
  match_keyword(line, keyword, value);
  return !value.empty();
}

enum class GlobalMatch {
  none, stored, bad_value, bad_number, bad_count, bad_address, bad_drive, bad_answer, bad_words,
  bad_announce
};

/// A value of up to five decimal digits, as DUPEDAYS, AUTOSLEEP and MAXNEWAREAS take.
bool small_number(const std::string& v) {
  return v.size() <= 5 && v.find_first_not_of("0123456789") == std::string::npos;
}

/// Global keywords: whether one matched, and whether its value was stored or refused.
/// The global keywords whose value is checked (TICCRC, DUPEDAYS, AUTOSLEEP, MAXNEWAREAS) or is
/// one letter.
GlobalMatch apply_value_keyword(GlobalSettings& s, std::string_view line) {
  std::string v;
  if (keyword_value(line, "TICCRC", v)) {
    // Any other value changes nothing.
    const std::string kind = upper_ascii(v);
    if (kind != "ZIP" && kind != "BRINDLEX") return GlobalMatch::bad_value;
    s.tic_crc_zip = kind == "ZIP";
    return GlobalMatch::stored;
  }
  if (keyword_value(line, "DUPEDAYS", v)) {
    if (!small_number(v)) return GlobalMatch::bad_number;
    s.dupe_days = std::stoi(v);
    return GlobalMatch::stored;
  }
  if (keyword_value(line, "LEDGERDAYS", v)) {
    if (!small_number(v)) return GlobalMatch::bad_number;
    s.ledger_days = std::stoi(v);
    return GlobalMatch::stored;
  }
  if (keyword_value(line, "AUTOSLEEP", v)) {
    if (!small_number(v)) return GlobalMatch::bad_number;
    s.auto_sleep_days = std::stoi(v);
    return GlobalMatch::stored;
  }
  if (keyword_value(line, "MAXNEWAREAS", v)) {
    if (!small_number(v)) return GlobalMatch::bad_count;
    s.max_new_areas = std::stoi(v);
    return GlobalMatch::stored;
  }
  if (keyword_value(line, "NEWAREATYPE", v)) {
    s.new_area_type = area_kind_of_letter(v[0]);
    return GlobalMatch::stored;
  }
  if (keyword_value(line, "CREATEPATH", v)) {
    s.create_path = create_path_of_letter(v[0]);
    return GlobalMatch::stored;
  }
  return GlobalMatch::none;
}

/// "C /srv/fido" (or "C: /srv/fido"): the letter and an absolute host directory.
GlobalMatch apply_drive(GlobalSettings& s, const std::string& v) {
  if (v.empty() || !std::isalpha(static_cast<unsigned char>(v[0]))) return GlobalMatch::bad_drive;
  std::size_t at = 1;
  if (at < v.size() && v[at] == ':') ++at;
  if (at >= v.size() || !is_blank_or_tab(v[at])) return GlobalMatch::bad_drive;
  while (at < v.size() && is_blank_or_tab(v[at])) ++at;
  std::string dir = v.substr(at);
  while (!dir.empty() && is_blank_or_tab(dir.back())) dir.pop_back();
  if (dir.empty() || dir[0] != '/') return GlobalMatch::bad_drive;
  s.drives[static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])))] = dir;
  return GlobalMatch::stored;
}

/// UPLINKAREAS <address> <file> [<robot name>]: words apart by blanks or TABs.
GlobalMatch apply_uplink_areas(GlobalSettings& s, const std::string& value) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < value.size()) {
    const std::size_t start = value.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    std::size_t end = value.find_first_of(" \t", start);
    if (end == std::string::npos) end = value.size();
    words.push_back(value.substr(start, end - start));
    at = end;
  }
  if (words.size() < 2 || words.size() > 3) return GlobalMatch::bad_words;
  if (!whole_address_text(words[0])) return GlobalMatch::bad_address;
  UplinkAreaList list;
  list.uplink = words[0];
  list.file = words[1];
  if (words.size() == 3) list.robot_name = words[2];
  s.uplink_area_lists.push_back(std::move(list));
  return GlobalMatch::stored;
}

/// The first blank-separated word of `text` from `at` on; `at` moves past it.
std::string take_word(const std::string& text, std::size_t& at) {
  const std::size_t start = text.find_first_not_of(" \t", at);
  if (start == std::string::npos) {
    at = text.size();
    return std::string();
  }
  std::size_t end = text.find_first_of(" \t", start);
  if (end == std::string::npos) end = text.size();
  at = end;
  return text.substr(start, end - start);
}

/// What is left of `text` from `at` on, without the blanks around it.
std::string rest_of(const std::string& text, std::size_t at) {
  const std::size_t start = text.find_first_not_of(" \t", at);
  if (start == std::string::npos) return std::string();
  std::string rest = text.substr(start);
  while (!rest.empty() && is_blank_or_tab(rest.back())) rest.pop_back();
  return rest;
}

/// ANNOUNCE <mask> Netmail <address> <name> | Echo <tag> | File <path>.
GlobalMatch apply_announce(GlobalSettings& s, const std::string& value) {
  std::size_t at = 0;
  AnnounceRule rule;
  rule.mask = take_word(value, at);
  const std::string kind = upper_ascii(take_word(value, at));
  if (kind == "NETMAIL") {
    rule.kind = AnnounceKind::netmail;
    rule.address = take_word(value, at);
    rule.name = rest_of(value, at);
    if (!whole_address_text(rule.address) || rule.name.empty()) return GlobalMatch::bad_announce;
  } else if (kind == "ECHO") {
    rule.kind = AnnounceKind::echo;
    rule.name = upper_ascii(take_word(value, at));
    if (rule.name.empty() || !rest_of(value, at).empty()) return GlobalMatch::bad_announce;
  } else if (kind == "FILE") {
    rule.kind = AnnounceKind::file;
    rule.name = rest_of(value, at);
    if (rule.name.empty()) return GlobalMatch::bad_announce;
  } else {
    return GlobalMatch::bad_announce;
  }
  s.announce_rules.push_back(std::move(rule));
  return GlobalMatch::stored;
}

GlobalMatch apply_global_keyword(GlobalSettings& s, std::string_view line) {
  std::string v;
  const std::array<std::string_view, 3> aka_words = {"ADRESS", "ADDRESS", "AKA"};
  for (auto w : aka_words)
    if (keyword_value(line, w, v)) {
      // An address with more after it is another system's: never taken for our own.
      if (!whole_address_text(v)) return GlobalMatch::bad_address;
      append_text_line(s.aka_texts, v);
      return GlobalMatch::stored;
    }

  if (keyword_value(line, "UPLINKAREAS", v)) return apply_uplink_areas(s, v);
  if (keyword_value(line, "ANNOUNCE", v)) return apply_announce(s, v);

  const std::array<std::pair<std::string_view, TextList*>, 6> lists = {{
      {"FREESTRING", &s.free_patterns},
      {"ECHOSTRING", &s.echo_patterns},
      {"TRANSITSTRING", &s.transit_patterns},
      {"PRIVATESTRING", &s.private_patterns},
      {"UPLINK", &s.uplinks},
      {"FRIEND", &s.friends},
  }};
  for (const auto& [w, list] : lists)
    if (keyword_value(line, w, v)) {
      append_text_line(*list, v);
      return GlobalMatch::stored;
    }

  const std::array<std::pair<std::string_view, std::string*>, 12> fields = {{
      {"DIRECTORIES", &s.directories_file},
      {"LOGFILE", &s.log_file},
      {"UPDATEFRQ", &s.update_frq_file},
      {"PASSWORDS", &s.passwords_file},
      {"INBOUND", &s.inbound_dir},
      {"NETMAIL", &s.netmail_dir},
      {"NEW", &s.new_areas_dir},
      {"SYSOP", &s.sysop_name},
      {"COMMENTFILES", &s.comment_sources},
      {"OUTBOUND", &s.outbound_dir},
      {"FILELISTS", &s.file_lists_dir},
      {"ANNOUNCEPACKETS", &s.announce_packets_dir},
  }};
  for (const auto& [w, field] : fields)
    if (keyword_value(line, w, v)) {
      *field = v;
      return GlobalMatch::stored;
    }

  if (keyword_value(line, "DRIVE", v)) return apply_drive(s, v);
  if (keyword_value(line, "LOWERCASE", v)) {
    const std::string answer = upper_ascii(v);
    if (answer != "YES" && answer != "NO") return GlobalMatch::bad_answer;
    s.lower_case = answer == "YES";
    return GlobalMatch::stored;
  }
  return apply_value_keyword(s, line);
}

/// Area definition lines; true when one matched and `kind`/`name` are set.
bool match_area_definition(std::string_view line, AreaKind& kind, std::string& name) {
  const std::array<std::pair<std::string_view, AreaKind>, 4> kinds = {{
      {"FREE", AreaKind::Free},
      {"ECHO", AreaKind::Echo},
      {"TRANSIT", AreaKind::Transit},
      {"PRIVATE", AreaKind::Private},
  }};
  for (const auto& [w, k] : kinds)
    if (keyword_value(line, w, name)) {
      kind = k;
      return true;
    }
  return false;
}

enum class AreaMatch { none, stored, bad_address };

/// Area keywords: whether one matched. Applied to `area` when there is one. A link line whose
/// address has more after it is kept as written for the write-back, and nobody is linked by it.
AreaMatch apply_area_keyword(AreaRecord* area, std::string_view line, std::string_view raw) {
  std::string v;
  AreaRecord dummy;
  AreaRecord& a = area ? *area : dummy;
  const std::array<std::pair<std::string_view, std::string*>, 6> fields = {{
      {"PATH", &a.path},
      {"DESC", &a.description},
      {"USEAKA", &a.use_aka},
      {"EXEC", &a.exec_command},
      {"FILESBBS", &a.files_bbs},
      {"ADDCOMMENT", &a.add_comment},
  }};
  for (const auto& [w, field] : fields)
    if (keyword_value(line, w, v)) {
      *field = v;
      return AreaMatch::stored;
    }
  const std::array<std::pair<std::string_view, TextList*>, 6> links = {{
      {"GUEST", &a.guest_links},
      {"NOMAIL", &a.nomail_links},
      {"RW", &a.rw_links},
      {"RO", &a.ro_links},
      {"SLEEPING", &a.sleeping_links},
      {"INACTIVE", &a.inactive_links},
  }};
  for (const auto& [w, list] : links)
    if (keyword_value(line, w, v)) {
      if (!whole_address_text(v)) {
        std::string kept(raw.substr(0, raw.find_first_of("\r\n")));
        append_text_line(a.kept_lines, kept);
        return AreaMatch::bad_address;
      }
      append_text_line(*list, v);
      return AreaMatch::stored;
    }
  return AreaMatch::none;
}

}  // namespace

std::string config_limit_text(std::size_t limit) {
  const std::string digits = std::to_string(limit);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

bool match_keyword(std::string_view line, std::string_view keyword, std::string& value) {
  if (!begins_with_ignore_case(line, keyword) || line.size() == keyword.size() ||
      !is_blank_or_tab(line[keyword.size()]))
    return false;
  std::size_t start = keyword.size();
  while (start < line.size() && is_blank_or_tab(line[start])) ++start;
  std::string_view rest = line.substr(start);
  value.assign(rest.substr(0, rest.find('\0')));
  return true;
}

AreaKind area_kind_of_letter(char letter) {
  switch (letter) {
    case 'F': case 'f': return AreaKind::Free;
    case 'P': case 'p': return AreaKind::Private;
    case 'T': case 't': return AreaKind::Transit;
    default: return AreaKind::Echo;
  }
}

CreatePath create_path_of_letter(char letter) {
  switch (letter) {
    case 'A': case 'a': return CreatePath::dos_name;
    case 'C': case 'c': return CreatePath::without_pattern;
    case 'T': case 't': return CreatePath::truncated;
    default: return CreatePath::none;
  }
}

const std::vector<std::string_view>& config_keywords() {
  // The keywords that apply_global_keyword, match_area_definition and apply_area_keyword know.
  static const std::vector<std::string_view> words = {
      "Address", "Adress", "Aka", "FreeString", "EchoString", "TransitString", "PrivateString",
      "Uplink", "Friend", "Directories", "LogFile", "UpdateFrq", "Passwords", "Inbound",
      "Netmail", "New", "Sysop", "CommentFiles", "Outbound", "Drive", "LowerCase", "TicCrc",
      "UplinkAreas", "Announce", "AnnouncePackets", "FileLists",
      "DupeDays", "LedgerDays", "AutoSleep", "MaxNewAreas", "NewAreaType", "CreatePath", "Free", "Echo",
      "Transit", "Private", "Path", "Desc", "UseAka", "Exec", "FilesBbs", "AddComment",
      "Guest", "NoMail", "RW", "RO", "Sleeping", "Inactive"};
  return words;
}

void default_node_directories(GlobalSettings& s, bool with_new) {
  const std::string cwd = dos_current_directory();
  std::string root = std::string(1, dos_current_drive()) + ":\\";
  if (!cwd.empty()) root += cwd + "\\";
  if (with_new) s.new_areas_dir = root + "NEWAREAS\\";
  s.tics_dir = root + "TICS";
  s.bad_path_dir = root + "BADPATH\\";
  s.transit_dir = root + "TRANSIT\\";
}

AreaRecord& new_area_record(GlobalSettings& settings) {
  settings.areas.emplace_back();
  return settings.areas.back();
}

namespace {

/// A global keyword whose value is not understood draws its warning.
void warn_of_bad_value(ConfigDiagnostics& d, GlobalMatch global, std::size_t line_number,
                       std::string_view raw) {
  const std::string at = "brindlex.ctl line " + std::to_string(line_number);
  if (global == GlobalMatch::bad_value)
    d.config_warnings.push_back(at + " names no known CRC kind (ZIP or BRINDLEX) and is ignored: " +
                                shown_line(raw));
  if (global == GlobalMatch::bad_number)
    d.config_warnings.push_back(at + " does not give a number of days and is ignored: " +
                                shown_line(raw));
  if (global == GlobalMatch::bad_drive)
    d.config_warnings.push_back(at + " does not give a drive letter and an absolute host "
                                "directory and is ignored: " + shown_line(raw));
  if (global == GlobalMatch::bad_answer)
    d.config_warnings.push_back(at + " does not say Yes or No and is ignored: " +
                                shown_line(raw));
  if (global == GlobalMatch::bad_words)
    d.config_warnings.push_back(at + " does not give an uplink address, a list file and at most "
                                     "a robot name, and is ignored: " +
                                shown_line(raw));
  if (global == GlobalMatch::bad_announce)
    d.config_warnings.push_back(at + " does not give an area mask and a target (Netmail <address> "
                                     "<name>, Echo <tag> or File <path>) and is ignored: " +
                                shown_line(raw));
  if (global == GlobalMatch::bad_count)
    d.config_warnings.push_back(at + " does not give a number of areas and is ignored: " +
                                shown_line(raw));
}

}  // namespace

FileRead read_configuration(Run& run) {
  GlobalSettings& s = run.settings;
  ConfigSource& c = run.source;
  std::string bytes;
  // A file known to be too long is refused unread; one of the right size is read into room
  // made for it once.
  DosFileStamp stamp;
  if (dos_file_stamp("brindlex.ctl", stamp) && stamp.size >= 0) {
    if (static_cast<unsigned long long>(stamp.size) > c.config_limit) return FileRead::too_long;
    bytes.reserve(static_cast<std::size_t>(stamp.size));
  }
  bool more = false;
  if (!dos_read_file("brindlex.ctl", false, c.config_limit, bytes, &more))
    return FileRead::unreadable;
  if (more) return FileRead::too_long;

  ConfigDiagnostics& d = run.diagnostics;
  bool in_areas = false;
  bool new_given = false;
  // The head's drive map and letter case hold from its end on: the default directories
  // follow the map.
  const auto end_of_head = [&s, &new_given] {
    const auto here = [] { return dos_current_drive() + dos_current_directory(); };
    const std::string before = here();
    dos_set_node_settings(s.drives, s.lower_case);
    if (here() != before) default_node_directories(s, !new_given);
  };
  AreaRecord* current = nullptr;  // the area the lines belong to
  FileRead result = FileRead::read;
  std::size_t line_start = 0;
  std::size_t line_number = 0;
  while (line_start < bytes.size()) {
    std::size_t line_end = bytes.find('\n', line_start);
    if (line_end == std::string::npos) line_end = bytes.size();  // a last line without LF
    ++line_number;
    std::string_view raw(bytes.data() + line_start, line_end - line_start);
    std::string line = line_text(raw);
    const std::string counted = cut_text(line, keyword_line_width);

    const GlobalMatch global = apply_global_keyword(s, counted);
    if (global != GlobalMatch::none) {
      if (in_areas) {
        d.config_error_line = cut_text(line, field_capacity);
        result = FileRead::global_among_areas;
        break;
      }
      if (global == GlobalMatch::bad_address)
        d.config_warnings.push_back(not_understood(line_number, raw, false));
      warn_of_bad_value(d, global, line_number, raw);
      std::string value;
      if (global == GlobalMatch::stored && keyword_value(counted, "NEW", value)) new_given = true;
      if (d.keep_lines) d.lines.push_back({line_number, 0, counted});
    } else {
      AreaKind kind = AreaKind::Echo;
      std::string name;
      if (match_area_definition(counted, kind, name)) {
        if (!in_areas) {
          c.config_head_length = line_start;
          end_of_head();
        }
        in_areas = true;
        AreaRecord& area = new_area_record(s);
        current = &area;
        area.kind = kind;
        area.name = name;
        area.description = cut_text(message_text(run, "NEWAREA"), field_capacity);
        area.path = s.new_areas_dir;
        if (d.keep_lines) d.lines.push_back({line_number, s.areas.size(), counted});
      } else if (const AreaMatch area_line = apply_area_keyword(current, counted, raw);
                 area_line != AreaMatch::none) {
        if (!in_areas) {
          d.config_error_line = cut_text(line, field_capacity);
          result = FileRead::area_before_areas;
          break;
        }
        if (area_line == AreaMatch::bad_address)
          d.config_warnings.push_back(not_understood_link(line_number, raw));
        if (d.keep_lines) d.lines.push_back({line_number, s.areas.size(), counted});
      } else if (!nothing_to_say(line)) {
        d.config_warnings.push_back(not_understood(line_number, raw, in_areas));
        const std::size_t word_end = line.find_first_of(" \t");
        d.unknown_keywords.emplace_back(line_number, line.substr(0, word_end));
      }
    }
    line_start = line_end + 1;
  }
  if (!in_areas) {
    c.config_head_length = bytes.size();
    end_of_head();
  }
  // Only the head is written back as read: the areas are kept as records, not twice.
  c.config_text.assign(bytes, 0, c.config_head_length);
  return result;
}
