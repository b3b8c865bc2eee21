#include "robot/echo/toss_record.h"

#include <string_view>

#include "robot/core/free_name.h"
#include "robot/core/text.h"
#include "robot/echo/file_crc.h"
#include "robot/echo/journal_file.h"
#include "robot/platform/dos.h"

const std::string toss_record_extension = ".bxr";

namespace {

/// The first line of a file of one record, steps without a number: read, never written.
const std::string single_magic = "BRINDLEX-TOSS 1";
/// The first line of a file of numbered records: "Record <n>" begins one, "<n> <step>" is a step
/// of record n, "<n> Done" ends its work.
const std::string shared_magic = "BRINDLEX-TOSS 2";
const std::string record_begins = "Record ";
/// Ends the part written at once; a record without it is not whole.
const std::string record_ready = "Ready";
const std::string record_done = "Done";

/// Largest record file read back: a batch's 64 records of TICs of up to 1 MiB each (a record's
/// lines take an eighth more than the TIC's at most), with the steps of hundreds of links.
constexpr std::size_t record_read_limit = 2 * 64 * tic_file_limit;

void add(std::string& out, const char* key, std::string_view value) {
  out += key;
  out += ' ';
  append_journal_line(out, value);
}

/// The part of a record written at once, from its "Record" line to its "Ready" line.
std::string record_text(const TossRecord& r, int entry) {
  std::string out;
  out.reserve(1024);
  out += record_begins;
  append_decimal(out, entry);
  out += '\n';
  add(out, "Tic", r.tic_path);
  add(out, "Bytes", std::to_string(r.tic_size) + " " + crc_text(r.tic_crc));
  add(out, "Area", r.area);
  add(out, "Receiving", r.receiving);
  add(out, "Sender", r.sender);
  add(out, "Dir", r.area_dir);
  add(out, "Target", r.target);
  if (r.file_size >= 0) add(out, "File", std::to_string(r.file_size) + " " + crc_text(r.file_crc));
  if (r.hatched) add(out, "Hatched", "");
  if (!r.resend_to.empty()) add(out, "Resend", r.resend_to);
  // The TIC without its password: the record has no need of it.
  TicRecord tic = r.tic;
  tic.pw.clear();
  // Every line of a written TIC ends in CR LF.
  const std::string text = tic_file_text(tic);
  std::size_t start = 0;
  for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
    std::string_view line(text.data() + start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    add(out, "T", line);
    start = lf + 1;
  }
  out += record_ready + "\n";
  return out;
}

/// Splits "Key value" at the first blank.
void split_line(const std::string& line, std::string& key, std::string& value) {
  const std::size_t blank = line.find(' ');
  key = line.substr(0, blank);
  value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
}


bool parse_hex8(const std::string& text, std::uint32_t& value) {
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (char c : text) {
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                     : -1;
    if (d < 0) return false;
    value = (value << 4) | static_cast<std::uint32_t>(d);
  }
  return true;
}

/// Makes the record file named after the record's TIC, holding `text`; its path goes to `path`.
bool create_record_file(const TossRecord& record, const std::string& text,
                        const std::string& tics_dir, std::string& path) {
  const DosPathParts parts = dos_split_path(record.tic_path);
  const std::string stem = tics_dir + parts.name + parts.ext;
  // A record file of an earlier TIC of the same name may still wait for owed links.
  std::size_t n = 0;
  return claim_free_name(
      1000,
      [&](std::size_t i) {
        return dos_made_name(stem + (i == 0 ? std::string() : "." + std::to_string(i)) +
                             toss_record_extension);
      },
      [&](const std::string& name) { return dos_create_exclusive(name, text); }, n, path);
}

}  // namespace

bool toss_tic_identity(const std::string& tic_path, long long& size, std::uint32_t& crc) {
  size = 0;
  crc = 0;
  return dos_read_chunks(tic_path, 65536, [&](const char* data, std::size_t n) {
    crc = crc32_update(crc, reinterpret_cast<const unsigned char*>(data), n);
    size += static_cast<long long>(n);
    return true;
  });
}

bool write_toss_record(TossRecord& record, TossRecordFile& file, const std::string& tics_dir) {
  // Until the batch is flushed nothing of its TICs is touched, and a record that a killed run
  // left half-written lacks its Ready line, so the next run takes its TIC anew.
  const int entry = file.path.empty() ? 1 : file.entries + 1;
  const std::string text = record_text(record, entry);
  if (!file.path.empty()) {
    if (!dos_append_file(file.path, text, false, DosAppendCheck::once_a_second)) {
      file = TossRecordFile{};
      return false;
    }
  } else if (!create_record_file(record, shared_magic + "\n" + text, tics_dir, file.path)) {
    return false;
  }
  file.entries = entry;
  record.record_path = file.path;
  record.entry = entry;
  return true;
}

void defer_toss_step(TossRecord& record, const std::string& step) {
  if (record.entry > 0) {
    append_decimal(record.pending_steps, record.entry);
    record.pending_steps += ' ';
  }
  append_journal_line(record.pending_steps, step);
}

bool add_toss_step(TossRecord& record, const std::string& step) {
  defer_toss_step(record, step);
  if (record.record_path.empty()) return false;
  const bool written = dos_append_file(record.record_path, record.pending_steps, false,
                                       DosAppendCheck::once_a_second);
  record.pending_steps.clear();
  return written;
}

void end_toss_steps(TossRecord& record) {
  if (!record.record_path.empty() && !record.pending_steps.empty())
    dos_append_file(record.record_path, record.pending_steps, false,
                    DosAppendCheck::once_a_second);
  record.pending_steps.clear();
}

bool mark_toss_records_done(const std::string& path, const std::vector<int>& entries) {
  std::string text;
  for (int entry : entries) {
    append_decimal(text, entry);
    text += ' ';
    text += record_done;
    text += '\n';
  }
  return text.empty() || dos_append_file(path, text, false, DosAppendCheck::once_a_second);
}

namespace {

/// Takes one line of the part written at once; false when the line makes the record unfit.
bool take_record_line(const std::string& key, const std::string& value, TossRecord& record,
                      std::string& tic_text) {
  if (key == "Tic") {
    record.tic_path = value;
  } else if (key == "Bytes") {
    std::string size, crc;
    split_line(value, size, crc);
    if (!parse_decimal(size, record.tic_size) || !parse_hex8(crc, record.tic_crc)) return false;
  } else if (key == "Area") {
    record.area = value;
  } else if (key == "Receiving") {
    record.receiving = value;
  } else if (key == "Sender") {
    record.sender = value;
  } else if (key == "Dir") {
    record.area_dir = value;
  } else if (key == "Target") {
    record.target = value;
  } else if (key == "File") {
    std::string size, crc;
    split_line(value, size, crc);
    if (!parse_decimal(size, record.file_size) || !parse_hex8(crc, record.file_crc))
      record.file_size = -1;
  } else if (key == "Hatched") {
    record.hatched = true;
  } else if (key == "Resend") {
    record.resend_to = value;
    record.moved = record.described = true;
  } else if (key == "T") {
    tic_text += value + "\r\n";
  }
  return true;
}

/// Takes one step line appended after the record was written.
void take_step_line(const std::string& key, const std::string& value, TossRecord& record) {
  if (key == "Moved") {
    record.moved = true;
    record.old_file = value;
  } else if (key == "Wrote") {
    std::string link, file;
    split_line(value, link, file);
    if (!link.empty() && !file.empty()) record.link_files.emplace_back(link, file);
  } else if (key == "Served" || key == "Dropped") {
    record.done_links.insert(value);
  } else if (key == "Described") {
    record.described = true;
  } else if (key == "Announced") {
    record.announced = true;
  }
}

/// One record of a file while it is read.
struct ReadEntry {
  TossRecord record;
  std::string tic_text;
  bool ready = false;   // its Ready line came
  bool unfit = false;   // a line of it could not be taken
  bool done = false;
};

/// Reads the lines after the first: records and their numbered steps (`shared`), or the one
/// record and its steps.
void take_record_lines(const TextList& lines, bool shared, std::vector<ReadEntry>& entries) {
  ReadEntry* open = nullptr;  // the record whose lines come, before its Ready line
  if (!shared) {
    entries.emplace_back();
    open = &entries.back();
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::string key, value;
    split_line(line, key, value);
    if (shared && line.compare(0, record_begins.size(), record_begins) == 0) {
      entries.emplace_back();  // a record before it that never got its Ready line stays unfit
      open = &entries.back();
      continue;
    }
    // No key of a record begins with a digit: such a line is a step, wherever it stands.
    const bool step = shared && !line.empty() && line[0] >= '0' && line[0] <= '9';
    if (open != nullptr && !step) {
      if (line == record_ready)
        open->ready = true;
      else if (!take_record_line(key, value, open->record, open->tic_text))
        open->unfit = true;
      if (open->ready) open = nullptr;
      continue;
    }
    open = nullptr;
    ReadEntry* owner = shared ? nullptr : &entries.front();
    if (shared) {
      long long n = 0;
      if (!parse_decimal(key, n) || n < 1 || n > static_cast<long long>(entries.size())) continue;
      owner = &entries[static_cast<std::size_t>(n - 1)];
      split_line(value, key, value);
    }
    if (key == record_done)
      owner->done = true;
    else
      take_step_line(key, value, owner->record);
  }
}

}  // namespace

bool read_toss_records(const std::string& path, const GlobalSettings& settings,
                       std::vector<TossRecord>& records, int& not_whole, bool mend) {
  records.clear();
  not_whole = 0;
  std::string bytes;
  if (!dos_read_file(path, false, record_read_limit, bytes)) return false;
  // The steps appended from now on must not join the line that a killed run left cut.
  if (mend && ends_mid_line(bytes) && !dos_append_file(path, cut_line_end, false)) return false;
  const TextList lines = complete_lines(bytes);
  if (lines.empty() || (lines[0] != single_magic && lines[0] != shared_magic)) {
    not_whole = 1;
    return true;
  }
  const bool shared = lines[0] == shared_magic;
  std::vector<ReadEntry> entries;
  take_record_lines(lines, shared, entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ReadEntry& e = entries[i];
    TossRecord& r = e.record;
    if (!e.ready || e.unfit || r.tic_path.empty() || r.area.empty() || r.target.empty()) {
      ++not_whole;
      continue;
    }
    if (e.done) continue;
    r.record_path = path;
    r.entry = shared ? static_cast<int>(i + 1) : 0;
    clear_tic(r.tic, settings);
    parse_tic_text(r.tic, e.tic_text);
    records.push_back(std::move(r));
  }
  return true;
}

std::vector<std::string> find_toss_records(const std::string& tics_dir) {
  return dos_find_files(tics_dir + "*" + toss_record_extension);
}
