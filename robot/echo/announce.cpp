/*
 * Announces newly stored files by netmail, echomail packet or text file, and keeps in a journal
 * what is still owed, so a run that ends early leaves it to the next. owe_announcement adds a
 * file's entry to the journal and only then marks the toss record. write_announcements gathers the
 * owed files by target, writes each target, notes it with Done lines and may then shrink or delete
 * the journal. Both share run.announcements, filled from the journal on first use. Notes follow
 * the writing, so a run killed between the two announces again rather than not at all.
 */
#include "robot/echo/announce.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "robot/core/address.h"
#include "robot/core/constants.h"
#include "robot/core/durable.h"
#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/echo/describe.h"
#include "robot/echo/echo_run.h"
#include "robot/echo/journal_file.h"
#include "robot/echo/tics_dir.h"
#include "robot/echo/toss_record.h"
#include "robot/netmail/link_rules.h"
#include "robot/netmail/message_numbers.h"
#include "robot/netmail/netmail.h"
#include "robot/netmail/reply.h"
#include "robot/platform/dos.h"

// The journal's lines: a file's entry ("File <n> <size> <date>", then "Area", "ADesc", "Name",
// "Desc", "LDesc", "Origin" and "Key" lines "<key> <n> <text>") ends with "End <n>", all in one
// append; an entry without its End line is cut and not used. "Done <n> <target>" notes an
// announcement written.

namespace {

// Builds one journal line. Only End without a value stops after the number, as in "End 3"; another
// key keeps the blank after the number even when its value is empty.
void add_line(std::string& out, const char* key, int file, std::string_view value) {
  out += key;
  out += ' ';
  append_decimal(out, file);
  if (value.empty() && std::string_view(key) == "End") {
    out += '\n';
    return;
  }
  out += ' ';
  append_journal_line(out, value);
}


/// The text that names a target in Done lines.
std::string target_key(const AnnounceRule& rule) {
  switch (rule.kind) {
    case AnnounceKind::netmail: return "Netmail " + rule.address + " " + rule.name;
    case AnnounceKind::echo: return "Echo " + rule.name;
    case AnnounceKind::file: return "File " + rule.name;
  }
  return std::string();
}

// Names one toss record, so owe_announcement can tell that its entry is already in the journal.
// The blanks between the parts mean it is never empty, unlike the key of an entry that
// tidy_journal has rewritten.
std::string record_key(const TossRecord& r) {
  return r.record_path + " " + std::to_string(r.entry) + " " + r.area + " " + r.tic.file;
}

std::string entry_text(int n, const AnnouncedFile& f, const std::string& key) {
  std::string out = "File ";
  append_decimal(out, n);
  out += ' ';
  append_decimal(out, f.size);
  out += ' ';
  out += f.date;
  out += '\n';
  add_line(out, "Area", n, f.area);
  add_line(out, "ADesc", n, f.area_desc);
  add_line(out, "Name", n, f.name);
  add_line(out, "Desc", n, f.desc);
  for (const std::string& line : f.ldesc) add_line(out, "LDesc", n, line);
  add_line(out, "Origin", n, f.origin);
  add_line(out, "Key", n, key);
  add_line(out, "End", n, "");
  return out;
}

// Rebuilds the files, the keys and the next number from the journal's text. An entry is collected
// in open and moves to a.files at its End line, so an entry cut short affects nothing but the
// numbering.
void take_journal(Announcements& a, const std::string& bytes) {
  std::map<int, AnnouncedFile> open;
  std::map<int, std::string> open_keys;
  int top = 0;
  for (const std::string& line : complete_lines(bytes)) {
    std::size_t pos = 0;
    const std::string key = next_journal_word(line, pos);
    long long v = 0;
    // The upper bound keeps the number within an int, with room for the top + 1 at the end.
    if (!parse_decimal(next_journal_word(line, pos), v) || v < 1 || v > 1000000000) continue;
    const int n = static_cast<int>(v);
    // Counted before the entry is known to be whole: after a cut entry 7 the next file gets 8, so
    // it doesn't share a number with the leftover lines.
    if (n > top) top = n;
    const std::string value = pos <= line.size() ? line.substr(pos) : std::string();
    if (key == "File") {
      AnnouncedFile f;
      std::size_t at = 0;
      // A size that can't be read becomes -1, and file_block then leaves the size out.
      if (!parse_decimal(next_journal_word(value, at), f.size)) f.size = -1;
      f.date = value.substr(at);
      open[n] = std::move(f);
      continue;
    }
    if (key == "Done") {
      // The entry is in a.files only once its End line has been read, so a Done line counts only
      // after its whole entry.
      const auto it = a.files.find(n);
      if (it != a.files.end()) it->second.done.insert(value);
      continue;
    }
    const auto it = open.find(n);
    if (it == open.end()) continue;
    AnnouncedFile& f = it->second;
    if (key == "Area") f.area = value;
    else if (key == "ADesc") f.area_desc = value;
    else if (key == "Name") f.name = value;
    else if (key == "Desc") f.desc = value;
    else if (key == "LDesc") f.ldesc.push_back(value);
    else if (key == "Origin") f.origin = value;
    else if (key == "Key") open_keys[n] = value;
    else if (key == "End") {
      if (!f.name.empty()) {
        a.keys.insert(open_keys[n]);
        a.files[n] = std::move(f);
      }
      open.erase(it);
    }
  }
  a.next_file = top + 1;
}

// Gives the run's announcements, reading the journal on the first call. The flag is set before the
// read, so a missing or empty journal is not looked for again. The read fills a.cut, which
// append_journal hands on with each append.
Announcements& loaded(EchoRun& run) {
  Announcements& a = run.announcements;
  if (a.loaded) return a;
  a.loaded = true;
  std::string bytes;
  if (read_journal_file(run.base, announce_journal_path(run), bytes, a.cut) && !bytes.empty())
    take_journal(a, bytes);
  return a;
}

bool append_journal(EchoRun& run, Announcements& a, const std::string& text) {
  return append_journal_file(announce_journal_path(run), text, a.cut);
}

bool rule_matches(const GlobalSettings& s, const std::string& area) {
  for (const AnnounceRule& rule : s.announce_rules)
    if (mask_matches(rule.mask, area)) return true;
  return false;
}

std::string two_digits(int v) {
  std::string out;
  if (v < 10) out += '0';
  append_decimal(out, v);
  return out;
}

/// zone:net/node, and .point only for a point.
std::string short_address(const FidoAddress& a) {
  std::string out = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" +
                    std::to_string(a.node);
  if (a.point != 0) out += "." + std::to_string(a.point);
  return out;
}

/// The head of an area's part: its tag and description.
std::string area_block(const AnnouncedFile& f) {
  std::string out = "Area " + log_safe(f.area);
  if (!f.area_desc.empty()) out += ": " + shown_description(f.area_desc);
  out += '\n';
  out += separator_line;
  out += '\n';
  return out;
}

/// One file's part. Every line of outside text is indented, so none reads as a kludge, a tear,
/// an Origin or a SEEN-BY line.
std::string file_block(const AnnouncedFile& f) {
  std::string out = "  " + log_safe(f.name) + "  ";
  if (f.size >= 0) {
    append_decimal(out, f.size);
    out += " bytes  ";
  }
  out += f.date;
  if (!f.origin.empty()) out += "  from " + log_safe(f.origin);
  out += '\n';
  if (!f.desc.empty()) out += "    " + shown_description(cut_text(f.desc, text_line_capacity)) + '\n';
  for (const std::string& line : f.ldesc)
    out += "    " + shown_description(cut_text(line, text_line_capacity)) + '\n';
  return out;
}

/// The texts of one target's announcement: files grouped by area (areas in the order their
/// first file came, files in arrival order), cut into parts of at most a message's size.
std::vector<std::string> announcement_texts(const std::vector<const AnnouncedFile*>& files) {
  // by_area sorts by tag, so this list keeps the order in which the areas first came.
  std::vector<std::string> areas;
  std::map<std::string, std::vector<const AnnouncedFile*>> by_area;
  for (const AnnouncedFile* f : files) {
    auto [it, added] = by_area.try_emplace(f->area);
    if (added) areas.push_back(f->area);
    it->second.push_back(f);
  }
  std::vector<std::string> parts(1);
  for (const std::string& area : areas) {
    const std::vector<const AnnouncedFile*>& list = by_area.at(area);
    const std::string head = area_block(*list.front());
    bool headed = false;
    for (const AnnouncedFile* f : list) {
      const std::string block = file_block(*f);
      // The head is counted even when this part already has it, and the 1 is for the empty line
      // before a new area. With a limit of 1000, a part of 900, a head of 60 and a block of 50
      // make 1011, so the block opens a new part, which repeats the head. An empty part takes its
      // block whatever the size, so no part is left empty.
      if (parts.back().size() + head.size() + block.size() + 1 > reply_buffer_size &&
          !parts.back().empty()) {
        parts.emplace_back();
        headed = false;
      }
      if (!headed) {
        if (!parts.back().empty()) parts.back() += '\n';
        parts.back() += head;
        headed = true;
      }
      parts.back() += block;
    }
  }
  return parts;
}

// Writes the low 16 bits with the low byte first, as packet fields need: 258 becomes 02 01 and -1
// becomes FF FF.
void put16(std::string& out, long long v) {
  const auto u = static_cast<std::uint16_t>(v);
  out += static_cast<char>(u & 0xFF);
  out += static_cast<char>(u >> 8);
}

// The text ends at its NUL and isn't padded: "All" with capacity 36 takes four bytes. The capacity
// counts the NUL, so at most 35 characters of a longer text go in.
void put_text(std::string& out, const std::string& text, std::size_t capacity) {
  out += cut_text(text, capacity - 1);
  out += '\0';
}

/// A type 2+ packet from our main address to itself, holding one echomail message per text.
std::string echo_packet(EchoRun& run, const std::string& area,
                        const std::vector<std::string>& texts) {
  // Needs a main address, as front() on an empty list is undefined; write_announcements returns
  // early when there is none.
  const FidoAddress me = run.base.aka_list.front();
  const DosTime t = dos_local_time();
  std::string p;
  put16(p, me.node);
  put16(p, me.node);
  put16(p, t.year);
  // Packet months count from 0, while DosTime counts from 1.
  put16(p, t.month - 1);
  put16(p, t.day);
  put16(p, t.hour);
  put16(p, t.minute);
  put16(p, t.second);
  put16(p, 0);
  put16(p, 2);
  // For a point the net fields hold -1, and the real net goes into a field further on, as type 2+
  // has it.
  put16(p, me.point != 0 ? -1 : me.net);
  put16(p, me.point != 0 ? -1 : me.net);
  p += static_cast<char>(0xFE);
  p += static_cast<char>(std::stoi(program_version));
  p.append(8, '\0');
  put16(p, me.zone);
  put16(p, me.zone);
  put16(p, me.point != 0 ? me.net : 0);
  // A type 2+ header carries the capability word twice: here with its bytes swapped, and below as
  // 0x0001.
  put16(p, 0x0100);
  p += '\0';
  const std::size_t dot = program_version.find('.');
  p += static_cast<char>(dot == std::string::npos ? 0 : std::stoi(program_version.substr(dot + 1)));
  put16(p, 0x0001);
  put16(p, me.zone);
  put16(p, me.zone);
  put16(p, me.point);
  put16(p, me.point);
  p.append(4, '\0');

  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The index turns month 1 into 0 and month 12 into 11. Two digits for each number keep the date
  // at 19 characters, which with its NUL fill the 20 bytes a packed message has for it.
  std::string date = two_digits(t.day) + " " + months[(t.month + 11) % 12] + " " +
                     two_digits(t.year % 100) + "  " + two_digits(t.hour) + ":" +
                     two_digits(t.minute) + ":" + two_digits(t.second);
  const std::string net_node = std::to_string(me.net) + "/" + std::to_string(me.node);
  const std::string program = program_name + " " + program_version;
  for (const std::string& text : texts) {
    put16(p, 2);
    put16(p, me.node);
    put16(p, me.node);
    put16(p, me.net);
    put16(p, me.net);
    put16(p, 0);
    put16(p, 0);
    p += date;
    p += '\0';
    put_text(p, "All", 36);
    put_text(p, program_name, 36);
    put_text(p, "New files", 72);
    std::string body = "AREA:" + area + "\r";
    body += "\1MSGID: " + short_address(me) + " ";
    // Taken anew for each text, as two parts with the same MSGID could pass for duplicates.
    append_hex(body, next_msgid_serial(run.netmail), false, 8);
    body += "\r\1PID: " + program + "\r";
    // Lines in a message end with CR, so each LF of the text becomes one.
    for (char c : text) body += c == '\n' ? '\r' : c;
    body += "\r--- " + program + "\r";
    // A control byte in the name, such as a CR, would break the Origin line in two.
    body += " * Origin: " + log_safe(run.base.settings.sysop_name) + " (" +
            short_address(me) + ")\r";
    body += "SEEN-BY: " + net_node + "\r";
    body += "\1PATH: " + net_node + "\r";
    p += body;
    p += '\0';
  }
  // A zero word where the next message's type would stand ends the packet.
  p.append(2, '\0');
  return p;
}

/// Writes the packet into ANNOUNCEPACKETS under a new name of 8 hex digits.
bool write_packet(EchoRun& run, const std::string& data) {
  const std::string dir = announce_packets_directory(run.base.settings);
  if (dir.empty()) {
    log_text(run.base, "No AnnouncePackets directory is set: the echomail announcement waits.");
    return false;
  }
  DosTempFile tmp;
  if (!dos_temp_create(dir, data, tmp)) {
    log_text(run.base, "Error writing a packet into " + log_safe(dir) + " !");
    return false;
  }
  // The name starts from the clock in seconds and counts up while a packet of that name exists.
  // After ffffffff the mask goes round to 00000000, so the name keeps to eight digits. A result
  // other than ok or exists ends the loop at once.
  auto serial = static_cast<unsigned long long>(dos_seconds()) & 0xFFFFFFFFULL;
  for (int tries = 0; tries < 1000; ++tries, serial = (serial + 1) & 0xFFFFFFFFULL) {
    std::string name;
    append_hex(name, serial, false, 8);
    const DosResult r = dos_temp_commit(tmp, dir + name + ".pkt", false);
    if (r == DosResult::ok) return true;
    if (r != DosResult::exists) break;
  }
  dos_temp_discard(tmp);
  log_text(run.base, "Error writing a packet into " + log_safe(dir) + " !");
  return false;
}

/// Writes one target's announcement; false when it stays owed.
bool write_target(EchoRun& run, const AnnounceRule& rule,
                  const std::vector<const AnnouncedFile*>& files, std::string& done,
                  const std::vector<int>& numbers, Announcements& a) {
  const std::vector<std::string> texts = announcement_texts(files);
  const FidoAddress me = run.base.aka_list.front();
  const std::string key = target_key(rule);
  // Notes the target as written in two places: as Done lines for the journal, and in the entries
  // in memory, which tidy_journal goes by. The pointers in files stay valid, as no entry is added
  // or removed.
  auto note_done = [&] {
    for (int n : numbers) {
      add_line(done, "Done", n, key);
      a.files.at(n).done.insert(key);
    }
  };
  switch (rule.kind) {
    case AnnounceKind::netmail: {
      // Written part by part: a part written is never written again.
      const FidoAddress to = parse_address(rule.address, me);
      for (const std::string& text : texts)
        if (!write_netmail(run.netmail, program_name, me, rule.name, to, "New files", text,
                           NetmailKind::plain))
          return false;
      note_done();
      return true;
    }
    case AnnounceKind::echo:
      if (!write_packet(run, echo_packet(run, rule.name, texts))) return false;
      note_done();
      return true;
    case AnnounceKind::file: {
      std::string all;
      for (const std::string& text : texts) all += text;
      all += '\n';
      if (!dos_append_file(rule.name, all, true)) {
        log_text(run.base, "Error writing " + log_safe(rule.name) + " !");
        return false;
      }
      dos_append_done(rule.name);
      note_done();
      return true;
    }
  }
  return false;
}

// Rebuilds the journal from the entries in memory and the present rules, so a file whose last
// unserved rule has left the settings is no longer owed. With nothing owed the journal is deleted;
// otherwise one with just the owed entries is to take its place.
void tidy_journal(EchoRun& run, Announcements& a, bool any_done) {
  bool any_owed = false;
  std::string owed;
  for (const auto& [n, f] : a.files) {
    bool open = false;
    for (const AnnounceRule& rule : run.base.settings.announce_rules)
      if (mask_matches(rule.mask, f.area) && f.done.count(target_key(rule)) == 0) open = true;
    if (!open) continue;
    any_owed = true;
    // The key is left empty, so a later run no longer knows the toss record by it. The Done lines
    // must follow the entry, as take_journal skips one whose entry it hasn't finished.
    owed += entry_text(n, f, std::string());
    for (const std::string& t : f.done) add_line(owed, "Done", n, t);
  }
  if (!any_done && any_owed) return;
  const std::string path = announce_journal_path(run);
  if (!dos_file_exists(path)) return;
  dos_append_done(path);
  // When this fails the old journal stays, and its Done lines still keep the announced files from
  // being written again.
  if (!flush_before_deleting(run.base)) return;
  if (!any_owed) {
    if (!dos_delete(path) && dos_file_exists(path))
      log_text(run.base, "Error deleting " + log_safe(path) + " !");
    return;
  }
  const DosPathParts parts = dos_split_path(path);
  DosTempFile tmp;
  if (dos_temp_create(parts.drive + parts.dir, owed, tmp)) dos_temp_commit(tmp, path, true);
  dos_temp_discard(tmp);
  a.cut = false;
}

}  // namespace

// The backslash lets write_packet put a file name straight after it. An empty setting stays empty,
// which write_packet takes as not set.
std::string announce_packets_directory(const GlobalSettings& settings) {
  std::string dir = settings.announce_packets_dir;
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir;
}

std::string announce_journal_path(EchoRun& run) {
  return dos_made_name(tics_directory(run.base.settings) + "announce.bxa");
}

// Puts a stored file's announcement into the journal, once for each toss record. The file must
// already be in its area, as its length is taken there. When the append fails the record stays
// unmarked, so a later call can try again.
void owe_announcement(EchoRun& run, TossRecord& record, const AreaRecord& area) {
  const GlobalSettings& s = run.base.settings;
  if (record.announced) return;
  if (!record.resend_to.empty() || !rule_matches(s, record.area) ||
      area.kind == AreaKind::Transit) {
    record.announced = true;  // nothing to announce, and no step to write for it
    return;
  }
  Announcements& a = loaded(run);
  const std::string key = record_key(record);
  // The key is already known when the entry was journalled but the record never got its step; then
  // only the mark and the step are made up.
  if (a.keys.count(key) == 0) {
    AnnouncedFile f;
    f.area = record.area;
    f.area_desc = area.description;
    f.name = record.tic.file;
    f.desc = record.tic.desc;
    f.ldesc = record.tic.ldesc;
    f.origin = record.tic.origin;
    f.size = dos_file_length(record.area_dir + record.target);
    const DosTime t = dos_local_time();
    // This is the day the file is journalled, which can be earlier than the day the announcement
    // is written.
    f.date = std::to_string(t.year) + "-" + two_digits(t.month) + "-" + two_digits(t.day);
    const int n = a.next_file;
    if (!append_journal(run, a, entry_text(n, f, key))) {
      log_text(run.base, "Error writing " + log_safe(announce_journal_path(run)) + " !");
      return;
    }
    a.files[n] = std::move(f);
    a.keys.insert(key);
    a.next_file = n + 1;
  }
  record.announced = true;
  add_toss_step(record, "Announced");
}

void write_announcements(EchoRun& run, bool may_remove) {
  const GlobalSettings& s = run.base.settings;
  Announcements& a = loaded(run);
  if (a.files.empty() || run.base.aka_list.empty()) return;
  // Each target once, with every file of the areas its masks match.
  std::vector<std::string> order;
  std::map<std::string, const AnnounceRule*> rules;
  std::map<std::string, std::vector<int>> numbers;
  for (const auto& [n, f] : a.files)
    for (const AnnounceRule& rule : s.announce_rules) {
      const std::string key = target_key(rule);
      if (f.done.count(key) != 0 || !mask_matches(rule.mask, f.area)) continue;
      std::vector<int>& list = numbers[key];
      // Files come in rising number, so a second rule for the same target finds the file at the
      // end of the list: when two masks match file 5 and name one target, the list stays {5}.
      if (!list.empty() && list.back() == n) continue;
      if (list.empty()) {
        order.push_back(key);
        rules[key] = &rule;
      }
      list.push_back(n);
    }
  std::string done;
  int left = 0;
  for (const std::string& key : order) {
    std::vector<const AnnouncedFile*> files;
    for (int n : numbers.at(key)) files.push_back(&a.files.at(n));
    if (!write_target(run, *rules.at(key), files, done, numbers.at(key), a)) ++left;
    // Appended after each target and not once at the end, so a run killed later doesn't announce
    // this target again.
    if (!done.empty()) {
      if (!append_journal(run, a, done))
        log_text(run.base, "Error writing " + log_safe(announce_journal_path(run)) + " !");
      done.clear();
    }
  }
  if (left > 0)
    log_text(run.base, "Announcements to " + std::to_string(left) +
                           (left == 1 ? " target" : " targets") + " not written: they stay owed in " +
                           log_safe(announce_journal_path(run)) + " for the next run !");
  if (may_remove) tidy_journal(run, a, true);
}
