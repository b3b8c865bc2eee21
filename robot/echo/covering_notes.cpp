#include "robot/echo/covering_notes.h"

#include <deque>
#include <string_view>
#include <utility>

#include "robot/core/catalogue.h"
#include "robot/core/constants.h"
#include "robot/core/durable.h"
#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/echo/describe.h"
#include "robot/echo/echo_run.h"
#include "robot/echo/journal_file.h"
#include "robot/echo/tic.h"
#include "robot/echo/tics_dir.h"
#include "robot/netmail/netmail.h"
#include "robot/netmail/reply.h"
#include "robot/netmail/reply_template.h"
#include "robot/platform/dos.h"

// The journal's lines: a file's entry ("File <n> <size>", then "Area", "Name", "Desc" and
// "LDesc" lines "<key> <n> <text>") goes out with its first "Link <n> <from> <link>"; every
// later link of the file adds its own Link line; a written note adds "Done <from> <link> <n>...".

namespace {

/// Longest subject a stored message can carry.
constexpr std::size_t subject_capacity = 71;

/// Appends "<key> <n> <value>" as one line: a line end inside the value becomes a blank, and
/// a value ending in CAN gets a blank after it (a line ending in CAN reads as cut).
void add_line(std::string& out, const char* key, int file, std::string_view value) {
  out += key;
  out += ' ';
  append_decimal(out, file);
  out += ' ';
  append_journal_line(out, value);
}

/// The blank-separated word of `line` that starts at `pos`; `pos` moves past it and one blank.


std::string note_key(const std::string& link, const std::string& area, const std::string& file) {
  return link + " " + area + " " + file;
}

std::string line_key(int file, const std::string& from, const std::string& link) {
  return std::to_string(file) + " " + from + " " + link;
}

/// Reads the journal's lines into `notes`.
void take_journal(CoveringNotes& notes, const std::string& bytes) {
  // Lines not yet noted done, by file, sender and link: a Done line takes the first of them.
  std::map<std::string, std::deque<std::size_t>> open;
  int top = 0;
  for (const std::string& line : complete_lines(bytes)) {
    std::size_t pos = 0;
    const std::string key = next_journal_word(line, pos);
    if (key == "Done") {
      const std::string from = next_journal_word(line, pos);
      const std::string link = next_journal_word(line, pos);
      while (pos < line.size()) {
        long long n = 0;
        if (!parse_decimal(next_journal_word(line, pos), n) || n > 1000000000) continue;
        const auto it = open.find(line_key(static_cast<int>(n), from, link));
        if (it == open.end() || it->second.empty()) continue;
        notes.lines[it->second.front()].done = true;
        it->second.pop_front();
      }
      continue;
    }
    long long n = 0;
    if (!parse_decimal(next_journal_word(line, pos), n) || n < 1 || n > 1000000000) continue;
    const int file = static_cast<int>(n);
    if (file > top) top = file;
    const std::string value = pos <= line.size() ? line.substr(pos) : std::string();
    if (key == "File") {
      NoteFile& f = notes.files[file];
      f = NoteFile{};
      if (!parse_decimal(value, f.size)) f.size = -1;
      continue;
    }
    const auto it = notes.files.find(file);
    if (it == notes.files.end()) continue;
    NoteFile& f = it->second;
    if (key == "Area") {
      f.area = value;
    } else if (key == "Name") {
      f.name = value;
    } else if (key == "Desc") {
      f.desc = value;
    } else if (key == "LDesc") {
      f.ldesc.push_back(value);
    } else if (key == "Link") {
      std::size_t at = 0;
      NoteLine l;
      l.file = file;
      l.from = next_journal_word(value, at);
      l.link = next_journal_word(value, at);
      if (f.name.empty() || l.from.empty() || l.link.empty()) continue;
      open[line_key(file, l.from, l.link)].push_back(notes.lines.size());
      notes.noted.insert(note_key(l.link, f.area, f.name));
      notes.lines.push_back(std::move(l));
    }
  }
  notes.next_file = top + 1;
}

CoveringNotes& loaded_notes(EchoRun& run) {
  CoveringNotes& notes = run.covering_notes;
  if (notes.loaded) return notes;
  notes.loaded = true;
  std::string bytes;
  if (read_journal_file(run.base, covering_notes_path(run), bytes, notes.cut) && !bytes.empty())
    take_journal(notes, bytes);
  return notes;
}

/// Appends `text` to the journal in one write.
bool append_journal(EchoRun& run, CoveringNotes& notes, const std::string& text) {
  return append_journal_file(covering_notes_path(run), text, notes.cut);
}

/// One file's part of a note: today's texts of a covering note (MAILTEXT and the long
/// description), with the size. Texts from the TIC are shown with control bytes (but TAB in
/// descriptions) as '?', so none can start a kludge line.
std::string file_block(EchoRun& run, const NoteFile& f) {
  std::string block = message_text(
      run.base, "MAILTEXT",
      {log_safe(f.name), log_safe(f.area), shown_description(f.desc), separator_line});
  if (f.size >= 0) {
    block += "Size: ";
    append_decimal(block, f.size);
    block += " bytes\n";
  }
  for (const std::string& line : f.ldesc) {
    block += shown_description(cut_text(line, text_line_capacity));
    block += '\n';
  }
  return block;
}

/// The subject of a note listing `files`: "Area File" for one, as covering notes always had.
std::string note_subject(const std::vector<const NoteFile*>& files) {
  std::string subject;
  if (files.size() == 1) {
    subject = log_safe(files.front()->area + " " + files.front()->name);
  } else {
    std::set<std::string> areas;
    for (const NoteFile* f : files) areas.insert(f->area);
    subject = std::to_string(files.size()) + " files in ";
    subject += areas.size() == 1 ? log_safe(*areas.begin())
                                 : std::to_string(areas.size()) + " areas";
  }
  return cut_text(subject, subject_capacity);
}

/// The journal holding only what is still owed.
std::string owed_journal(const CoveringNotes& notes) {
  std::string out;
  std::set<int> written;
  for (const NoteLine& l : notes.lines) {
    if (l.done) continue;
    const NoteFile& f = notes.files.at(l.file);
    if (written.insert(l.file).second) {
      out += "File ";
      append_decimal(out, l.file);
      out += ' ';
      append_decimal(out, f.size);
      out += '\n';
      add_line(out, "Area", l.file, f.area);
      add_line(out, "Name", l.file, f.name);
      add_line(out, "Desc", l.file, f.desc);
      for (const std::string& line : f.ldesc) add_line(out, "LDesc", l.file, line);
    }
    add_line(out, "Link", l.file, l.from + " " + l.link);
  }
  return out;
}

/// After a pass: the journal goes when nothing is owed, else keeps only what is owed. Either
/// waits until the notes it noted written are on the disk.
void tidy_journal(EchoRun& run, CoveringNotes& notes) {
  bool any_done = false, any_owed = false;
  for (const NoteLine& l : notes.lines) (l.done ? any_done : any_owed) = true;
  if (!any_done) return;
  const std::string path = covering_notes_path(run);
  dos_append_done(path);
  if (!flush_before_deleting(run.base)) return;
  if (!any_owed) {
    if (!dos_delete(path) && dos_file_exists(path))
      log_text(run.base, "Error deleting " + log_safe(path) + " !");
    return;
  }
  const DosPathParts parts = dos_split_path(path);
  DosTempFile tmp;
  if (dos_temp_create(parts.drive + parts.dir, owed_journal(notes), tmp))
    dos_temp_commit(tmp, path, true);
  dos_temp_discard(tmp);
  notes.cut = false;
}

}  // namespace

std::string covering_notes_path(EchoRun& run) {
  return dos_made_name(tics_directory(run.base.settings) + "notes.bxn");
}

void begin_note_file(EchoRun& run) { run.covering_notes.current_file = 0; }

bool owe_covering_note(EchoRun& run, const TicRecord& tic, const std::string& file_path,
                       const FidoAddress& sender, const FidoAddress& link) {
  CoveringNotes& notes = loaded_notes(run);
  std::string text;
  int file = notes.current_file;
  const bool first = file == 0;
  if (first) {
    file = notes.next_file;
    NoteFile f;
    f.area = tic.area;
    f.name = tic.file;
    f.desc = tic.desc;
    f.ldesc = tic.ldesc;
    f.size = dos_file_length(file_path);
    text += "File ";
    append_decimal(text, file);
    text += ' ';
    append_decimal(text, f.size);
    text += '\n';
    add_line(text, "Area", file, f.area);
    add_line(text, "Name", file, f.name);
    add_line(text, "Desc", file, f.desc);
    for (const std::string& line : f.ldesc) add_line(text, "LDesc", file, line);
    notes.files[file] = std::move(f);
  }
  NoteLine l;
  l.file = file;
  l.from = format_address(sender);
  l.link = format_address(link);
  add_line(text, "Link", file, l.from + " " + l.link);
  if (!append_journal(run, notes, text)) {
    if (first) notes.files.erase(file);
    return false;
  }
  if (first) {
    notes.current_file = file;
    notes.next_file = file + 1;
  }
  notes.noted.insert(note_key(l.link, tic.area, tic.file));
  notes.lines.push_back(std::move(l));
  return true;
}

bool covering_note_noted(EchoRun& run, const FidoAddress& link, const std::string& area,
                         const std::string& file) {
  return loaded_notes(run).noted.count(note_key(format_address(link), area, file)) != 0;
}

void write_covering_notes(EchoRun& run, bool may_remove) {
  CoveringNotes& notes = loaded_notes(run);
  // The owed lines of each sender and link, links in the order they were first sent to.
  std::vector<std::vector<std::size_t>> groups;
  std::map<std::string, std::size_t> group_of;
  for (std::size_t i = 0; i < notes.lines.size(); ++i) {
    const NoteLine& l = notes.lines[i];
    if (l.done) continue;
    const auto [it, added] = group_of.try_emplace(l.from + " " + l.link, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  const FidoAddress base = run.base.aka_list.empty() ? FidoAddress{} : run.base.aka_list.front();
  const std::string head = groups.empty() ? std::string() : load_template(run.netmail);
  std::map<int, std::string> blocks;
  std::size_t left = 0;  // links whose notes could not be written
  for (std::size_t g = 0; g < groups.size() && left == 0; ++g) {
    // The files in messages of at most the size a reply may have, a file never cut.
    std::vector<std::vector<std::size_t>> parts(1);
    std::size_t size = head.size();
    for (std::size_t i : groups[g]) {
      const int file = notes.lines[i].file;
      auto [it, added] = blocks.try_emplace(file);
      if (added) it->second = file_block(run, notes.files.at(file));
      if (!parts.back().empty() && size + it->second.size() > reply_buffer_size) {
        parts.emplace_back();
        size = head.size();
      }
      parts.back().push_back(i);
      size += it->second.size();
    }
    const NoteLine& first = notes.lines[groups[g].front()];
    const FidoAddress from = parse_address(first.from, base);
    const FidoAddress link = parse_address(first.link, base);
    for (const std::vector<std::size_t>& part : parts) {
      std::string text = head;
      std::vector<const NoteFile*> files;
      std::string done = "Done " + first.from + " " + first.link;
      for (std::size_t i : part) {
        text += blocks.at(notes.lines[i].file);
        files.push_back(&notes.files.at(notes.lines[i].file));
        done += ' ';
        append_decimal(done, notes.lines[i].file);
      }
      if (!write_netmail(run.netmail, program_name, from, "Sysop", link, note_subject(files),
                         text, NetmailKind::plain)) {
        left = groups.size() - g;
        break;
      }
      for (std::size_t i : part) notes.lines[i].done = true;
      if (!append_journal(run, notes, done + "\n"))
        log_text(run.base, "Error writing " + log_safe(covering_notes_path(run)) + " !");
    }
  }
  if (left > 0)
    log_text(run.base, "Covering notes to " + std::to_string(left) +
                           (left == 1 ? " link" : " links") + " not sent: they stay owed in " +
                           log_safe(covering_notes_path(run)) + " for the next run !");
  if (may_remove) tidy_journal(run, notes);
}
