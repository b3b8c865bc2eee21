#include "robot/echo/file_lists.h"

#include <set>
#include <vector>

#include "robot/core/address.h"
#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/echo/area_dir.h"
#include "robot/echo/describe.h"
#include "robot/echo/echo_run.h"
#include "robot/platform/dos.h"

namespace {

/// Most bytes of a description list that are read.
constexpr std::size_t list_read_limit = 16u << 20;
/// Most days a list looks back (a hundred years).
constexpr int most_days = 36500;
/// Where a description begins on a file's line: name, size and date before it.
constexpr std::size_t description_column = 37;

/// One listed file of an area.
struct ListedEntry {
  std::string name;
  long long size = 0;
  long long modified = 0;  ///< seconds since 1970
  std::string description;
  TextList more;  ///< the further lines of a long description
};

/// "2027-01-05".
std::string date_text(const DosTime& t) {
  return std::to_string(t.year) + "-" + (t.month < 10 ? "0" : "") + std::to_string(t.month) +
         "-" + (t.day < 10 ? "0" : "") + std::to_string(t.day);
}

/// A line of a long description: "+", a blank or a "|" go before its text.
bool continuation_line(const std::string& line, std::string& text) {
  if (line.empty() || (line[0] != '+' && line[0] != ' ' && line[0] != '\t' && line[0] != '|'))
    return false;
  const std::size_t begin = line.find_first_not_of(" \t", 1);
  text = begin == std::string::npos ? std::string() : line.substr(begin);
  return !text.empty();
}

/// The description without the download counter ("[00] ") the entry begins with.
std::string without_counter(const std::string& description) {
  if (description.size() < 3 || description[0] != '[') return description;
  std::size_t i = 1;
  while (i < description.size() && description[i] >= '0' && description[i] <= '9') ++i;
  if (i == 1 || i >= description.size() || description[i] != ']') return description;
  const std::size_t begin = description.find_first_not_of(" \t", i + 1);
  return begin == std::string::npos ? std::string() : description.substr(begin);
}

/// The files the area's description list names that lie in its directory, in list order;
/// a file listed twice counts once.
std::vector<ListedEntry> area_entries(EchoRun& run, const AreaRecord& area) {
  std::vector<ListedEntry> entries;
  const std::string dir = area_directory(run.base.settings, area);
  std::string text;
  if (!dos_read_file(dir + description_list_name(area), true, list_read_limit, text))
    return entries;
  std::set<std::string> seen;
  bool in_entry = false;  // continuation lines belong to the last entry taken
  std::string name, description, more;
  for (const std::string& line : complete_lines(text + "\n")) {
    if (continuation_line(line, more)) {
      if (in_entry) entries.back().more.push_back(shown_description(more));
      continue;
    }
    in_entry = false;
    if (!description_entry(line, name, description) || !plain_listed_name(name)) continue;
    if (!seen.insert(upper_ascii(name)).second) continue;
    DosFileStamp stamp;
    if (!dos_file_stamp(dir + name, stamp)) continue;
    ListedEntry entry;
    entry.name = shown_description(name);
    entry.size = stamp.size;
    entry.modified = stamp.modified_ns / 1000000000;
    entry.description = shown_description(without_counter(description));
    entries.push_back(std::move(entry));
    in_entry = true;
  }
  return entries;
}

/// The file's lines in a list.
std::string entry_text(const ListedEntry& e) {
  std::string line = e.name;
  if (line.size() < 12) line.append(12 - line.size(), ' ');
  std::string size;
  append_decimal(size, e.size);
  line += " " + std::string(size.size() < 10 ? 10 - size.size() : 0, ' ') + size + "  " +
          date_text(dos_local_time_at(e.modified)) + "  " + e.description + "\n";
  for (const std::string& more : e.more)
    line += std::string(description_column, ' ') + more + "\n";
  return line;
}

/// The head of an area in a list: its tag and description.
std::string area_head(const AreaRecord& area) {
  std::string head = "\n" + shown_description(area.name);
  if (!area.description.empty()) head += ": " + shown_description(area.description);
  return head + "\n" + std::string(head.size() - 1, '-') + "\n";
}

/// Writes one list; false (logged) when it could not be written.
bool write_list(EchoRun& run, const std::string& dir, const std::string& name,
                const std::string& text) {
  const std::string path = dir + name;
  if (dos_write_file_safely(path, dos_text_bytes(text))) return true;
  log_failure(run.base, "The file list " + log_safe(path) + " cannot be written (" +
                            dos_error_text() + ") !");
  return false;
}

}  // namespace

bool parse_list_days(const std::string& word, int& days, std::string& problem) {
  long long value = 0;
  bool digits = !word.empty() && word.size() <= 6;
  for (char c : word) {
    if (c < '0' || c > '9') digits = false;
    if (digits) value = value * 10 + (c - '0');
  }
  if (!digits || value > most_days) {
    problem = "brindlex L: " + log_safe(word) +
              " is not a number of days (0 to 36500); usage: brindlex L [<days>].";
    return false;
  }
  days = static_cast<int>(value);
  return true;
}

bool write_file_lists(EchoRun& run, int days) {
  GlobalSettings& s = run.base.settings;
  std::string dir = s.file_lists_dir;
  if (!dir.empty() && !dos_ends_in_separator(dir)) dir += '\\';
  const long long since = dos_seconds() - static_cast<long long>(days) * 86400;

  std::string who = s.sysop_name;
  if (!run.base.aka_list.empty()) who += ", " + full_address_text(run.base.aka_list.front());
  who = shown_description(who);
  const std::string today = date_text(dos_local_time());
  std::string all = "Files of " + who + ", " + today + "\n";
  std::string fresh = "New files of " + who + " in the last " + std::to_string(days) +
                      " days, " + today + "\n";
  long long all_count = 0, fresh_count = 0;
  for (const AreaRecord& area : s.areas) {
    if (area.kind == AreaKind::Transit) continue;
    const std::vector<ListedEntry> entries = area_entries(run, area);
    all += area_head(area);
    std::string fresh_area;
    for (const ListedEntry& e : entries) {
      const std::string text = entry_text(e);
      all += text;
      ++all_count;
      if (e.modified > since) {
        fresh_area += text;
        ++fresh_count;
      }
    }
    if (!fresh_area.empty()) fresh += area_head(area) + fresh_area;
  }
  all += "\n" + std::to_string(all_count) + " file(s).\n";
  fresh += "\n" + std::to_string(fresh_count) + " file(s).\n";
  const bool written = write_list(run, dir, "ALLFILES.TXT", all) &&
                       write_list(run, dir, "NEWFILES.TXT", fresh);
  if (written)
    log_text(run.base, "Wrote " + log_safe(dir) + "ALLFILES.TXT (" + std::to_string(all_count) +
                           " files) and " + log_safe(dir) + "NEWFILES.TXT (" +
                           std::to_string(fresh_count) + " files).");
  return written;
}
