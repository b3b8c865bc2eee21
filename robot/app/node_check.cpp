/*
 * Reads the configuration and its side lists into the run data and prints what is wrong with them,
 * with line numbers where one is known. check_node drives the work: the reader fills run.base, the
 * check functions compare those settings with the kept configuration lines and the file system,
 * and each adds its texts to one shared Check. The order matters, since the side lists need the
 * own addresses as a base and the area checks need the side lists. When the configuration cannot
 * be read, only the owner check can still follow.
 */
#include "robot/app/node_check.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "robot/core/address.h"
#include "robot/core/config.h"
#include "robot/core/lists.h"
#include "robot/core/text.h"
#include "robot/echo/area_dir.h"
#include "robot/echo/echo_run.h"
#include "robot/echo/tics_dir.h"
#include "robot/platform/dos.h"

namespace {

// The state shared by the check functions. Problems are printed in the order they were added, and
// an empty list at the end means exit code 0.
struct Check {
  EchoRun& run;
  std::vector<std::string> problems;
};

void problem(Check& c, const std::string& text) { c.problems.push_back(text); }

std::string at_line(std::size_t number) {
  return "brindlex.ctl line " + std::to_string(number) + ": ";
}

// Counts the single-letter inserts, deletes and changes that turn `a` into `b`, keeping one row of
// the usual table. After round i, row[j] is the distance between the first i letters of `a` and
// the first j of `b`; "LOGFLE" and "LOGFILE" give 1.
std::size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old value is saved before row[j] is overwritten, because the next column needs it as
      // its diagonal.
      const std::size_t above = row[j];
      const std::size_t change = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({change, above + 1, row[j - 1] + 1});
      diagonal = above;
    }
  }
  return row[b.size()];
}

/// The known keyword nearest to `word` (letter case aside), "" when none is near.
std::string nearest_keyword(const std::string& word) {
  const std::string wanted = upper_ascii(word);
  std::string best;
  // One more than the distance allowed, as the comparison below is strict. A word of nine letters
  // may differ by 3, and a word of up to five letters by 1.
  std::size_t best_distance = std::max<std::size_t>(1, wanted.size() / 3) + 1;
  for (std::string_view keyword : config_keywords()) {
    const std::size_t d = edit_distance(wanted, upper_ascii(std::string(keyword)));
    // On a tie the keyword listed first stays.
    if (d < best_distance) {
      best_distance = d;
      best = keyword;
    }
  }
  return best;
}

// Separates a known keyword that the reader turned down from a misspelt one, for which check_lines
// looks for a suggestion.
bool is_keyword(const std::string& word) {
  const std::string wanted = upper_ascii(word);
  for (std::string_view keyword : config_keywords())
    if (upper_ascii(std::string(keyword)) == wanted) return true;
  return false;
}

/// The lines the reader did not understand: unknown keywords with the nearest known one, the
/// reader's own warnings for the rest.
void check_lines(Check& c) {
  const ConfigDiagnostics& d = c.run.base.diagnostics;
  std::set<std::string> said;
  for (const auto& [number, word] : d.unknown_keywords) {
    // Noted before the two cases part, so that the reader's own warning about the same line is
    // left out in both of them.
    said.insert("brindlex.ctl line " + std::to_string(number) + " is not understood");
    if (is_keyword(word)) {
      problem(c, at_line(number) + log_safe(word) + " gives no value (or is out of its place)");
      continue;
    }
    const std::string near = nearest_keyword(word);
    problem(c, at_line(number) + "unknown keyword " + log_safe(word) +
                   (near.empty() ? std::string() : " (did you mean " + near + "?)"));
  }
  for (const std::string& warning : d.config_warnings) {
    const std::size_t cut = warning.find(" is not understood");
    // 18 is the length of " is not understood", so the comparison ends with that phrase and
    // ignores what follows it. Warnings without the phrase, or about a line not noted above, are
    // still reported.
    if (cut != std::string::npos && said.count(warning.substr(0, cut + 18)) != 0) continue;
    problem(c, warning);
  }
}

/// The line of a head keyword (the last one, which holds), 0 when there is none.
std::size_t head_line(const Check& c, const char* keyword) {
  // Each later match overwrites this. It stays 0 when the setting has only its default, and
  // where() then leaves out the line number.
  std::size_t found = 0;
  std::string value;
  for (const ConfigLine& line : c.run.base.diagnostics.lines)
    if (line.area == 0 && match_keyword(line.text, keyword, value) && !value.empty())
      found = line.number;
  return found;
}

std::string where(std::size_t number) {
  return number == 0 ? std::string("brindlex.ctl: ") : at_line(number);
}

/// A directory that must be there and writable. `made_on_demand`: the run makes it when
/// missing, so only a parent it cannot write is a problem then.
void check_directory(Check& c, std::size_t number, const std::string& what,
                     const std::string& dir, bool made_on_demand) {
  const std::string shown = log_safe(dir);
  // This test comes before any look at the disk, so that a drive without a mapping is not reported
  // as a missing directory.
  if (!dos_drive_mapped(dir)) {
    problem(c, where(number) + what + " " + shown + " is on a drive that the drive map "
                   "(Drive lines, BRINDLEX_DRIVES) does not map");
    return;
  }
  // Without its final separator "C:\FIDO\NEWAREAS\" splits into the parent "C:\FIDO\" and a last
  // name; with it, the split would give the directory itself as its own parent.
  const std::string bare = dos_without_final_separator(dir);
  if (!dos_is_directory(bare)) {
    if (made_on_demand) {
      const DosPathParts parts = dos_split_path(bare);
      const std::string parent = parts.drive + parts.dir;
      // An empty parent means a bare name such as "TICS", which lies in the current directory. If
      // the parent cannot be written, the directory is reported as missing below.
      if (parent.empty() ? dos_writable(".") : dos_writable(parent)) return;
    }
    problem(c, where(number) + what + " " + shown + " is missing");
    return;
  }
  if (!dos_writable(bare)) problem(c, where(number) + what + " " + shown + " cannot be written");
}

/// A file that runs write: when it is there it must be writable, else its directory.
void check_written_file(Check& c, std::size_t number, const std::string& what,
                        const std::string& file) {
  // An empty name means that the file is not configured, which is no problem.
  if (file.empty()) return;
  if (!dos_drive_mapped(file)) {
    problem(c, where(number) + what + " " + log_safe(file) + " is on a drive that the drive "
                   "map (Drive lines, BRINDLEX_DRIVES) does not map");
    return;
  }
  // For a file that exists only its own permission counts; the directory matters just for making a
  // new one.
  if (dos_file_exists(file)) {
    if (!dos_writable(file)) problem(c, where(number) + what + " " + log_safe(file) +
                                            " cannot be written");
    return;
  }
  const DosPathParts parts = dos_split_path(file);
  const std::string dir = parts.drive + parts.dir;
  if (!(dir.empty() ? dos_writable(".") : dos_writable(dir)))
    problem(c, where(number) + what + " " + log_safe(file) + " cannot be made: its directory "
                   "cannot be written");
}

void check_head(Check& c) {
  GlobalSettings& s = c.run.base.settings;
  if (s.aka_texts.empty()) problem(c, "brindlex.ctl: no own address (Address or Aka line)");
  // Uplink and Friend lines are kept as texts; one that is no address names nobody.
  std::string value;
  // The settings hold these texts without line numbers, so the kept lines are gone through again.
  // Area 0 stands for the lines before the first area.
  for (const ConfigLine& line : c.run.base.diagnostics.lines)
    for (const char* keyword : {"UPLINK", "FRIEND"})
      if (line.area == 0 && match_keyword(line.text, keyword, value) && !value.empty() &&
          !whole_address_text(value))
        problem(c, at_line(line.number) + log_safe(value) + " is not an address");
  // Inbound and Netmail have defaults and are checked in every case, while Outbound and FileLists
  // are checked only when set.
  check_directory(c, head_line(c, "INBOUND"), "Inbound", s.inbound_dir, false);
  check_directory(c, head_line(c, "NETMAIL"), "Netmail", s.netmail_dir, false);
  if (!s.outbound_dir.empty())
    check_directory(c, head_line(c, "OUTBOUND"), "Outbound", s.outbound_dir, false);
  if (!s.file_lists_dir.empty())
    check_directory(c, head_line(c, "FILELISTS"), "FileLists", s.file_lists_dir, false);
  // No line number goes with this directory, hence the 0, and it may be missing as long as it can
  // be made.
  check_directory(c, 0, "The TICS directory", tics_directory(s), true);
  check_written_file(c, 0, "The configuration", "brindlex.ctl");
  check_written_file(c, head_line(c, "LOGFILE"), "LogFile", s.log_file);
  check_written_file(c, head_line(c, "UPDATEFRQ"), "UpdateFrq", s.update_frq_file);
  if (!dos_writable(".")) problem(c, "The node directory cannot be written (its lock and log)");
}

/// The side lists as a run reads them; false when one cannot be read.
bool read_side_files(Check& c) {
  GlobalSettings& s = c.run.base.settings;
  // Short addresses in the password list are completed from the first own address: with 2:5020/1
  // as base, "7" means 2:5020/7. With no own address the base is 2:0/0.
  const FidoAddress base = c.run.base.aka_list.empty() ? FidoAddress{2, 0, 0, 0}
                                                        : c.run.base.aka_list.front();
  bool read = true;
  const std::pair<const char*, std::string*> files[] = {{"PASSWORDS", &s.passwords_file},
                                                        {"DIRECTORIES", &s.directories_file}};
  for (const auto& [keyword, file] : files) {
    // A list that is not configured counts as read and leaves the result true.
    if (file->empty()) continue;
    if (!dos_drive_mapped(*file)) {
      problem(c, where(head_line(c, keyword)) + log_safe(*file) + " is on a drive that the drive "
                     "map (Drive lines, BRINDLEX_DRIVES) does not map");
      read = false;
      // Goes on to the other list, so that one call can report both.
      continue;
    }
    // Comparing the pointers tells which of the two settings this is, and so which reader fits.
    const FileRead r = file == &s.passwords_file
                           ? read_password_list(s, *file, base)
                           : read_list_file(*file, s.directory_list, true);
    if (r == FileRead::unreadable)
      problem(c, where(head_line(c, keyword)) + log_safe(*file) + " cannot be read");
    else if (r == FileRead::too_long)
      problem(c, where(head_line(c, keyword)) + log_safe(*file) + " is too long");
    if (r != FileRead::read) read = false;
  }
  return read;
}

bool is_link_keyword(const std::string& text, std::string& value) {
  // On true, `value` holds what follows the keyword, which check_areas then takes as the link's
  // address.
  for (const char* keyword : {"RW", "RO", "SLEEPING", "INACTIVE", "GUEST", "NOMAIL"})
    if (match_keyword(text, keyword, value) && !value.empty()) return true;
  return false;
}

/// Where the area's Path sends its files, when that is no directory of dirs.lst.
std::string path_problem(const GlobalSettings& s, const std::string& path) {
  if (path.empty()) return std::string();
  // A Path of digits alone is a line number in the directory list. One that only starts with a
  // digit gets no complaint here and is left to the directory check.
  if (path[0] >= '0' && path[0] <= '9') {
    if (path.find_first_not_of("0123456789") != std::string::npos) return std::string();
    // At most ten digits reach stoull, so a very long number cannot make it throw out_of_range.
    const std::size_t digits = std::min<std::size_t>(path.size(), 10);
    const unsigned long long n = std::stoull(path.substr(0, digits));
    // Lines count from 1, so 0 is refused here too, which also keeps n - 1 below from wrapping
    // round.
    if (n == 0 || n > s.directory_list.size())
      return "Path " + log_safe(path) + " is beyond the " +
             std::to_string(s.directory_list.size()) + " lines of the directory list";
    // Empty lines are kept in the list to hold the numbering: with "C:\FILES\A", "" and
    // "C:\FILES\C", Path 3 is the last one and Path 2 is reported.
    if (s.directory_list[n - 1].empty())
      return "Path " + log_safe(path) + " names an empty line of the directory list";
    return std::string();
  }
  // The text after the star may stand anywhere in a line, letter case aside: "*files\c" finds
  // "C:\FILES\C". A star alone matches the first line that is not empty.
  if (path[0] == '*') {
    const std::string wanted = upper_ascii(path.substr(1));
    for (const std::string& line : s.directory_list)
      if (!line.empty() && upper_ascii(line).find(wanted) != std::string::npos)
        return std::string();
    return "Path " + log_safe(path) + " matches no line of the directory list";
  }
  return std::string();
}

void check_areas(Check& c, bool lists_read) {
  GlobalSettings& s = c.run.base.settings;
  const FidoAddress base = c.run.base.aka_list.empty() ? FidoAddress{2, 0, 0, 0}
                                                        : c.run.base.aka_list.front();
  std::set<std::string> with_password;
  // Entries and links are compared as full addresses, so that a link written "7" finds an entry
  // written "2:5020/7" when the base is 2:5020/1.
  for (const PasswordEntry& entry : s.passwords)
    with_password.insert(full_address_text(entry.address));
  // Said once for the whole configuration; the test of single links below is skipped in this case,
  // or it would report every link.
  if (s.passwords_file.empty() && !s.areas.empty())
    problem(c, "brindlex.ctl: no Passwords file, so no link has a password entry");

  // Each area: its first line and its Path line, from the lines kept in one pass.
  std::vector<std::size_t> first_line(s.areas.size() + 1, 0);
  std::vector<std::size_t> path_line(s.areas.size() + 1, 0);
  std::string value;
  for (const ConfigLine& line : c.run.base.diagnostics.lines) {
    if (line.area == 0 || line.area > s.areas.size()) continue;
    // The first line is set once, whereas a later Path line replaces an earlier one.
    if (first_line[line.area] == 0) first_line[line.area] = line.number;
    if (match_keyword(line.text, "PATH", value) && !value.empty()) path_line[line.area] = line.number;
    // The order of the conditions matters: is_link_keyword fills `value` before whole_address_text
    // and parse_address read it. Without a list that was read, every link would seem to lack a
    // password.
    if (!s.passwords_file.empty() && lists_read && is_link_keyword(line.text, value) &&
        whole_address_text(value) &&
        with_password.count(full_address_text(parse_address(value, base))) == 0)
      problem(c, at_line(line.number) + "the link " + log_safe(value) + " of area " +
                     log_safe(s.areas[line.area - 1].name) + " has no password entry");
  }
  for (std::size_t i = 0; i < s.areas.size(); ++i) {
    const AreaRecord& area = s.areas[i];
    // Problems with the directory point at the Path line, or at the area's first line when it has
    // none.
    const std::size_t number = path_line[i + 1] != 0 ? path_line[i + 1] : first_line[i + 1];
    if (area.rw_links.empty() && area.ro_links.empty() && area.sleeping_links.empty() &&
        area.inactive_links.empty() && area.guest_links.empty() && area.nomail_links.empty())
      problem(c, at_line(first_line[i + 1]) + "area " + log_safe(area.name) + " has no links");
    // A Path may refer to the directory list, so without the lists neither it nor the directory
    // can be judged.
    if (!lists_read) continue;
    if (area.kind != AreaKind::Transit) {
      if (const std::string why = path_problem(s, area.path); !why.empty()) {
        problem(c, at_line(number) + "area " + log_safe(area.name) + ": " + why +
                       ", so its files go to BADPATH");
        // The Path leads to no directory of the list, so a directory check would only add a second
        // message for the same cause.
        continue;
      }
    }
    // Only transit areas and those in the directory for new areas may have a missing directory;
    // elsewhere that is a problem.
    const bool made_on_demand = area.kind == AreaKind::Transit || area.path == s.new_areas_dir;
    check_directory(c, number, "The directory of area " + log_safe(area.name),
                    area_directory(s, area), made_on_demand);
  }
}

void check_owner(Check& c) {
  DosUser owner;
  if (!dos_current_directory_owner(owner)) {
    problem(c, "The node directory cannot be looked at (" + dos_error_text() + ")");
    return;
  }
  const DosUser me = dos_effective_user();
  // The ids are compared, not the names, which serve only for the message.
  if (owner.id != me.id)
    problem(c, "The node directory belongs to " + log_safe(owner.name) + ", not to " +
                   log_safe(me.name) + ": runs of " + log_safe(me.name) +
                   " refuse to start without --any-user");
}

}  // namespace

// Expects fresh run data, because the own addresses are appended to aka_list. `any_user` leaves
// out the owner check and nothing else.
int check_node(EchoRun& run, bool any_user) {
  Check c{run, {}};
  run.base.source.config_limit = dos_read_limit(config_file_limit);
  // Has to be set before the reading, as the checks go back to diagnostics.lines for their line
  // numbers.
  run.base.diagnostics.keep_lines = true;
  switch (read_configuration(run.base)) {
    case FileRead::read:
      break;
    case FileRead::unreadable:
      problem(c, "brindlex.ctl cannot be read");
      break;
    case FileRead::too_long:
      problem(c, "brindlex.ctl is longer than " +
                     config_limit_text(run.base.source.config_limit) + " bytes");
      break;
    case FileRead::global_among_areas:
      problem(c, "brindlex.ctl: a global keyword stands among the areas: " +
                     log_safe(run.base.diagnostics.config_error_line));
      break;
    case FileRead::area_before_areas:
      problem(c, "brindlex.ctl: an area keyword stands before the first area: " +
                     log_safe(run.base.diagnostics.config_error_line));
      break;
  }
  // At this point only a failed reading can have added a problem; the settings may then be
  // incomplete, so the checks that rest on them are skipped.
  if (c.problems.empty()) {
    GlobalSettings& s = run.base.settings;
    // Brings both directories to the form that start-up leaves them in, so "IN" is checked as
    // "IN\".
    if (!dos_ends_in_separator(s.inbound_dir)) s.inbound_dir += '\\';
    if (!dos_ends_in_separator(s.netmail_dir)) s.netmail_dir += '\\';
    // Each address is completed from the fixed base 2:0/0 and not from the one before it, so "7"
    // after "2:5020/1" becomes 2:0/7. This must come before the side lists, which use the first
    // entry.
    for (const std::string& text : s.aka_texts)
      run.base.aka_list.push_back(parse_address(text, FidoAddress{2, 0, 0, 0}));
    check_lines(c);
    check_head(c);
    const bool lists_read = read_side_files(c);
    check_areas(c, lists_read);
  }
  // Does not depend on the configuration, so it also runs after a failed reading.
  if (!any_user) check_owner(c);
  for (const std::string& text : c.problems) dos_print(text + "\n");
  if (c.problems.empty()) {
    dos_print("brindlex.ctl and its side files: no problem found.\n");
    return 0;
  }
  dos_print(std::to_string(c.problems.size()) + " problem(s) found; nothing was changed.\n");
  return 1;
}
