/*
 * Turns each decision about a file and a link into one tab-separated line, appends the lines to
 * ledger.bxl in batches, drops those past their age and answers the W command from the rest.
 * During a run, ledger_line puts lines in run.ledger.pending and ledger_append writes them out.
 * ledger_compact does nothing while lines are pending, so it belongs after a successful append.
 * The flags in Ledger carry what is known of the file's end from one call to the next. W goes its
 * own way: it reads the configuration, parses the stored lines and prints a report by file or by
 * link.
 */
#include "robot/echo/ledger.h"

#include <cstdlib>
#include <map>

#include "robot/core/address.h"
#include "robot/core/config.h"
#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/echo/echo_run.h"
#include "robot/echo/tics_dir.h"
#include "robot/netmail/shell_request.h"
#include "robot/platform/dos.h"

namespace {

const std::string ledger_name = "ledger.bxl";

constexpr long long seconds_per_day = 86400;

/// The longest text a field keeps: a link's report cannot make a line long.
constexpr std::size_t field_capacity = 160;

/// The most of the ledger that is read.
constexpr std::size_t ledger_read_limit = std::size_t{256} << 20;

std::string ledger_path(const EchoRun& run) {
  return dos_made_name(tics_directory(run.base.settings) + ledger_name);
}

/// A field of a line: no control byte (so no TAB, which parts the fields), cut short.
std::string field(const std::string& text) { return cut_text(log_safe(text), field_capacity); }

/// One line as read: "<seconds> TAB <what> TAB <area> TAB <file> TAB <link> TAB <detail>".
struct LedgerEntry {
  long long when = 0;
  std::string what;
  std::string area;
  std::string file;
  std::string link;
  std::string detail;
};

// Splits at every TAB and keeps empty fields, so a line needs exactly five TABs; an area or link
// may be empty. A line cut before its last TAB has too few fields and is refused. `entry` is
// untouched when the result is false.
bool parse_entry(const std::string& line, LedgerEntry& entry) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // Without a further TAB, npos as the length takes the rest of the line as the last field.
    fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  // std::atoll gives 0 for text that is no number, which would pass as a time in 1970, so only
  // digits get through.
  if (fields.size() != 6 || fields[0].empty() ||
      fields[0].find_first_not_of("0123456789") != std::string::npos)
    return false;
  entry = {std::atoll(fields[0].c_str()), fields[1], fields[2], fields[3], fields[4], fields[5]};
  return true;
}

/// The seconds of the first line, read alone; false when the ledger has no whole first line.
bool first_line_seconds(const std::string& path, long long& when) {
  std::string head;
  // The callback asks for more until a line end has come or 4096 bytes are gathered. Five fields
  // of up to 160, the seconds and the TABs make about 815 characters, so a line from ledger_line
  // fits well within that.
  if (!dos_read_chunks(path, 64, [&head](const char* data, std::size_t size) {
        head.append(data, size);
        return head.find('\n') == std::string::npos && head.size() < 4096;
      }))
    return false;
  const std::size_t end = head.find('\n');
  if (end == std::string::npos) return false;
  LedgerEntry entry;
  if (!parse_entry(head.substr(0, end), entry)) return false;
  when = entry.when;
  return true;
}

/// Day and time in UTC of Unix seconds, "2027-01-05 06:10".
std::string utc_text(long long seconds) {
  // Rounds down for times before 1970 too: -1 gives day -1, and the rest below becomes 86399,
  // which is 23:59. Plain division would give day 0 and a negative time of day.
  const long long days = seconds >= 0 ? seconds / seconds_per_day
                                      : -((-seconds + seconds_per_day - 1) / seconds_per_day);
  const long long rest = seconds - days * seconds_per_day;
  // Days since 1970-01-01 to a civil date (proleptic Gregorian).
  const long long z = days + 719468;
  // The day count now starts at 1 March of year 0, which puts a leap day at the end of its year.
  // An era is 400 years, or 146097 days, after which the calendar repeats. For 1970-01-01, z is
  // 719468, era is 4 and doe is 135080.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // Takes the leap days out before dividing by 365: (135080 - 92 + 3 - 0) / 365 gives year 369 of
  // the era, and doy below becomes 306.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Counts months from March as 0; every five months from there have 153 days. Day 306 gives mp
  // 10, which is January, and day 1.
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year before in a count from March, hence the extra one: 369
  // + 1600 + 1 = 1970.
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  auto two = [](long long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  return std::to_string(year) + "-" + two(month) + "-" + two(day) + " " + two(rest / 3600) + ":" +
         two(rest % 3600 / 60) + " UTC";
}

/// What a line says, as W shows it.
std::string shown(const LedgerEntry& e) {
  const std::string at = utc_text(e.when);
  if (e.what == "sent") {
    // The detail of a send is the road, a blank and the TIC: "outbound A.TIC" becomes "by
    // OUTBOUND, TIC A.TIC". Without a blank the whole detail is the road and no TIC is shown.
    const std::size_t blank = e.detail.find(' ');
    const std::string road = e.detail.substr(0, blank);
    const std::string tic = blank == std::string::npos ? "" : e.detail.substr(blank + 1);
    // A road other than "outbound" is shown as a file attach.
    return "sent " + at + " by " + (road == "outbound" ? "OUTBOUND" : "file attach") +
           (tic.empty() ? "" : ", TIC " + tic);
  }
  if (e.what == "queued") return "queued " + at + ": the link was busy (TIC " + e.detail + ")";
  if (e.what == "from") return "not sent: the file came from it (" + at + ")";
  if (e.what == "seenby") return "not sent: SeenBy names it (" + at + ")";
  if (e.what == "passive") return "not sent: passive in the area (" + at + ")";
  if (e.what == "sleeping") return "not sent: sleeping in the area (" + at + ")";
  if (e.what == "refused") return "refused its TIC " + at + ": " + e.detail;
  if (e.what == "loop") return "refused its TIC " + at + " as a loop: " + e.detail;
  if (e.what == "dupe") return "refused its TIC " + at + " as a dupe: " + e.detail;
  if (e.what == "unsendable") return "not sent: it cannot be sent by this road (" + at + ")";
  if (e.what == "owed") return "owed: a write failed " + at + "; a later run sends it";
  // A word not known above is shown as it stands, so its line still appears in the report.
  return e.what + " " + at + " " + e.detail;
}

// A queued file counts as a send: link_report lists it, and file_report lets it hide the link's
// other decisions.
bool is_send(const LedgerEntry& e) { return e.what == "sent" || e.what == "queued"; }

/// What W prints for a file: per area, per link its sends, or else its last decision; then the
/// links the area lists now that the ledger does not name.
std::string file_report(const Run& base, const std::vector<LedgerEntry>& entries,
                        const std::string& file) {
  // Every send is kept, but of the other decisions only the latest, which is shown only when there
  // is no send.
  struct LinkLines {
    std::vector<std::string> sends;
    std::string last;
  };
  // The map sorts by text, so `order` remembers the links as the ledger first names them.
  struct AreaLines {
    std::vector<std::string> order;
    std::map<std::string, LinkLines> links;
  };
  std::vector<std::string> area_order;
  std::map<std::string, AreaLines> areas;
  std::string name = file;
  for (const LedgerEntry& e : entries) {
    if (!equal_ignore_case(e.file, file)) continue;
    // The report shows the file name as the last matching line spells it, not as it was typed.
    name = e.file;
    // Areas are keyed in upper case, so lines that spell a tag differently fall under one heading.
    const std::string tag = upper_ascii(e.area);
    if (areas.count(tag) == 0) area_order.push_back(tag);
    AreaLines& area = areas[tag];
    // A line without a link still makes its area appear, but adds nothing below the heading.
    if (e.link.empty()) continue;
    if (area.links.count(e.link) == 0) area.order.push_back(e.link);
    LinkLines& link = area.links[e.link];
    if (is_send(e))
      link.sends.push_back(shown(e));
    else
      link.last = shown(e);
  }
  if (area_order.empty()) return "The ledger names no file " + log_safe(file) + ".\n";
  std::string text;
  for (const std::string& tag : area_order) {
    AreaLines& area = areas[tag];
    text += log_safe(name) + " in " + tag + ":\n";
    for (const std::string& link : area.order) {
      const LinkLines& lines = area.links[link];
      for (const std::string& send : lines.sends) text += "  " + link + "  " + send + "\n";
      if (lines.sends.empty()) text += "  " + link + "  " + lines.last + "\n";
    }
    // Links of the area as brindlex.ctl lists it now, of which the ledger says nothing.
    const AreaRecord* record = nullptr;
    // The search runs to the end, so of several areas with the same name the last one counts.
    for (const AreaRecord& a : base.settings.areas)
      if (equal_ignore_case(a.name, tag)) record = &a;
    // An area no longer configured shows only what the ledger says. The address list is tested
    // because front() below needs an entry.
    if (record == nullptr || base.aka_list.empty()) continue;
    for (const TextList* list : {&record->rw_links, &record->ro_links, &record->sleeping_links,
                                 &record->inactive_links}) {
      for (const std::string& entry : *list) {
        // Brought to the full form, since it is compared as text with the links in the ledger.
        const std::string link = full_address_text(parse_address(entry, base.aka_list.front()));
        if (area.links.count(link) != 0) continue;
        // Marks the link as shown, so one that stands in two of the lists is printed once.
        area.links[link];
        text += "  " + link + "  not sent: the ledger holds nothing of it for this file\n";
      }
    }
  }
  return text;
}

/// What W prints for a link: what it got within LedgerDays.
std::string link_report(const Run& base, const std::vector<LedgerEntry>& entries,
                        const std::string& link) {
  // The limit itself still counts: with 30 days, a line exactly 2592000 seconds old is listed.
  // Links are compared as text, so `link` must come in the full form that the ledger holds.
  const long long oldest = dos_seconds() - base.settings.ledger_days * seconds_per_day;
  std::string text;
  for (const LedgerEntry& e : entries)
    if (e.link == link && is_send(e) && e.when >= oldest)
      text += "  " + e.file + " in " + e.area + "  " + shown(e) + "\n";
  if (text.empty())
    return link + " got nothing in the last " + std::to_string(base.settings.ledger_days) +
           " days.\n";
  return link + " got in the last " + std::to_string(base.settings.ledger_days) + " days:\n" +
         text;
}

}  // namespace

void ledger_line(EchoRun& run, const std::string& what, const std::string& area,
                 const std::string& file, const std::string& link, const std::string& detail) {
  // The time is that of the decision, not of the later write.
  std::string line = std::to_string(dos_seconds());
  for (const std::string* text : {&what, &area, &file, &link, &detail}) {
    line += '\t';
    // field() leaves no TAB inside a text, which keeps the count at the six fields parse_entry
    // demands.
    line += field(*text);
  }
  run.ledger.pending.push_back(line);
}

bool ledger_append(EchoRun& run) {
  Ledger& l = run.ledger;
  if (l.pending.empty()) return true;
  const std::string path = ledger_path(run);
  // The file's end is looked at before the first append and again after a compaction. A last byte
  // that cannot be read, as with no ledger yet, counts as no cut line.
  if (!l.end_looked_at) {
    char last = '\n';
    l.cut = dos_read_last_byte(path, last) && last != '\n';
    l.end_looked_at = true;
  }
  // Closes the cut line first; otherwise the first new line would run on from it and neither could
  // be read.
  std::string data = l.cut ? cut_line_end : std::string();
  for (const std::string& line : l.pending) data += line + "\n";
  // Our own file in our own directory: looked at again once a second, not before every line.
  if (!dos_append_file(path, data, false, DosAppendCheck::once_a_second)) {
    log_text(run.base, "Error writing " + log_safe(path) +
                           " ! The ledger lines of this batch are written with the next one.");
    return false;
  }
  // Reached only after a successful write. After a failure `pending` and `cut` stay as they are,
  // so the next call writes the same lines along with the newer ones.
  l.pending.clear();
  l.cut = false;
  return true;
}

void ledger_compact(EchoRun& run) {
  Ledger& l = run.ledger;
  // With lines pending it returns before setting the flag, so a later call can still compact. Once
  // the flag is set, a failure below is not tried again in this run.
  if (l.compacted || !l.pending.empty()) return;
  l.compacted = true;
  const std::string path = ledger_path(run);
  const long long oldest = dos_seconds() - run.base.settings.ledger_days * seconds_per_day;
  // Lines are appended in time order: the first tells whether any is old.
  long long first = 0;
  // Saves reading the whole ledger when nothing is old. A missing ledger, or a first line that
  // does not parse, also ends here.
  if (!first_line_seconds(path, first) || first >= oldest) return;
  std::string bytes;
  if (!dos_read_file(path, false, ledger_read_limit, bytes)) return;
  dos_append_done(path);
  std::string kept;
  for (const std::string& line : complete_lines(bytes)) {
    LedgerEntry entry;
    // Lines that do not parse are dropped together with the old ones.
    if (parse_entry(line, entry) && entry.when >= oldest) kept += line + "\n";
  }
  if (!dos_write_file_safely(path, kept))
    log_text(run.base, "Error writing " + log_safe(path) + " ! Its old lines stay for now.");
  // What was known of the file's end no longer holds after the rewrite, so the next append looks
  // again.
  l.end_looked_at = false;
}

// Gives 2 for wrong usage, an unreadable file or a bad address, and 0 once a report is printed,
// even one that says nothing was found.
int ledger_verb(EchoRun& run, const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].empty()) {
    dos_print_error("Usage: brindlex W <file>|<address>\n"
                    "  prints who got the file and why the other links of its area did not,\n"
                    "  or what the link at <address> got in the last LedgerDays days.\n");
    return 2;
  }
  Run& base = run.base;
  base.source.config_limit = dos_read_limit(config_file_limit);
  if (read_configuration(base) != FileRead::read) {
    dos_print_error("brindlex W: brindlex.ctl cannot be read; nothing is shown.\n");
    return 2;
  }
  // The own addresses must be in place before the reports, which complete shortened link addresses
  // from the first of them.
  for (const std::string& text : base.settings.aka_texts)
    base.aka_list.push_back(parse_address(text, FidoAddress{2, 0, 0, 0}));
  if (base.aka_list.empty()) {
    dos_print_error("brindlex W: brindlex.ctl gives no address; nothing is shown.\n");
    return 2;
  }
  // W makes nothing, not even TICS: the directory is only named.
  if (!base.settings.tics_dir.empty() && !dos_ends_in_separator(base.settings.tics_dir))
    base.settings.tics_dir += '\\';
  std::string bytes;
  const std::string path = ledger_path(run);
  // A ledger that does not exist is no error: the entries stay empty and the report says that
  // nothing is known.
  if (dos_file_exists(path) && !dos_read_file(path, false, ledger_read_limit, bytes)) {
    dos_print_error("brindlex W: " + log_safe(path) + " cannot be read.\n");
    return 2;
  }
  std::vector<LedgerEntry> entries;
  for (const std::string& line : complete_lines(bytes)) {
    LedgerEntry entry;
    if (parse_entry(line, entry)) entries.push_back(entry);
  }
  // No DOS file name holds ':' or '/': such a word is an address.
  const std::string& word = args[0];
  if (word.find_first_of(":/") != std::string::npos) {
    FidoAddress link;
    if (!parse_shell_address(word, base.aka_list.front(), link)) {
      dos_print_error("brindlex W: " + log_safe(word) + " is not the address of a link.\n");
      return 2;
    }
    // The typed address goes in as full text because link_report compares it with the ledger
    // letter by letter.
    dos_print(link_report(base, entries, full_address_text(link)));
    return 0;
  }
  dos_print(file_report(base, entries, word));
  return 0;
}
