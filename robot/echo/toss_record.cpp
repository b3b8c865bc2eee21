#include "robot/echo/toss_record.h"


#include "robot/core/text.h"
#include "robot/echo/file_crc.h"
#include "robot/platform/dos.h"

const std::string toss_record_extension = ".bxr";

namespace {

const std::string record_magic = "BRINDLEX-TOSS 1";
/// Ends the part written at once; a record without it is not whole.
const std::string record_ready = "Ready";

/// Largest record read back: the TIC it holds is at most 16,000 bytes and links add little.
constexpr std::size_t record_read_limit = 1 << 20;

std::string hex8(std::uint32_t value) {
  std::string text;
  append_hex(text, value, true, 8);
  return text;
}

/// A value as one line of the record: a line end inside it would start a line of its own.
std::string one_line(const std::string& value) {
  std::string out = value;
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

void add(std::string& out, const std::string& key, const std::string& value) {
  out += key;
  out += ' ';
  out += one_line(value);
  out += '\n';
}

std::string record_text(const TossRecord& r) {
  std::string out = record_magic + "\n";
  add(out, "Tic", r.tic_path);
  add(out, "Bytes", std::to_string(r.tic_size) + " " + hex8(r.tic_crc));
  add(out, "Area", r.area);
  add(out, "Receiving", r.receiving);
  add(out, "Sender", r.sender);
  add(out, "Dir", r.area_dir);
  add(out, "Target", r.target);
  if (r.file_size >= 0) add(out, "File", std::to_string(r.file_size) + " " + hex8(r.file_crc));
  // The TIC without its password: the record has no need of it.
  TicRecord tic = r.tic;
  tic.pw.clear();
  // Every line of a written TIC ends in CR LF.
  for (std::string line : complete_lines(tic_file_text(tic))) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    add(out, "T", line);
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

bool parse_number(const std::string& text, long long& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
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

bool write_toss_record(TossRecord& record, const std::string& tics_dir) {
  // Made in place: until the batch is flushed nothing of its TIC is touched, and a record that
  // a killed run left half-written lacks its Ready line, so the next run removes it and takes
  // the TIC anew.
  const std::string text = record_text(record);
  const DosPathParts parts = dos_split_path(record.tic_path);
  const std::string stem = tics_dir + parts.name + parts.ext;
  // A record of an earlier TIC of the same name may still wait for owed links.
  for (int n = 0; n < 1000; ++n) {
    const std::string path = dos_made_name(
        stem + (n == 0 ? std::string() : "." + std::to_string(n)) + toss_record_extension);
    switch (dos_create_exclusive(path, text)) {
      case DosResult::ok:
        record.record_path = path;
        return true;
      case DosResult::exists:
        continue;
      case DosResult::failed:
        return false;
    }
  }
  return false;
}

bool add_toss_step(TossRecord& record, const std::string& step) {
  defer_toss_step(record, step);
  if (record.record_path.empty()) return false;
  const bool written = dos_append_file(record.record_path, record.pending_steps, false,
                                       DosAppendCheck::once_a_second);
  record.pending_steps.clear();
  return written;
}

void defer_toss_step(TossRecord& record, const std::string& step) {
  record.pending_steps += one_line(step);
  record.pending_steps += '\n';
}

void end_toss_steps(TossRecord& record) {
  if (record.record_path.empty()) return;
  if (!record.pending_steps.empty())
    dos_append_file(record.record_path, record.pending_steps, false,
                    DosAppendCheck::once_a_second);
  record.pending_steps.clear();
  dos_append_done(record.record_path);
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
    if (!parse_number(size, record.tic_size) || !parse_hex8(crc, record.tic_crc)) return false;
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
    if (!parse_number(size, record.file_size) || !parse_hex8(crc, record.file_crc))
      record.file_size = -1;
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
  }
}

}  // namespace

bool read_toss_record(const std::string& path, const GlobalSettings& settings,
                      TossRecord& record) {
  std::string bytes;
  if (!dos_read_file(path, false, record_read_limit, bytes)) return false;
  record = TossRecord{};
  record.record_path = path;
  std::string tic_text;
  bool magic = false, ready = false;
  for (const std::string& line : complete_lines(bytes)) {
    if (!magic) {
      if (line != record_magic) return false;
      magic = true;
      continue;
    }
    std::string key, value;
    split_line(line, key, value);
    if (ready) {
      take_step_line(key, value, record);
    } else if (line == record_ready) {
      ready = true;
    } else if (!take_record_line(key, value, record, tic_text)) {
      return false;
    }
  }
  if (!ready || record.tic_path.empty() || record.area.empty() || record.target.empty())
    return false;
  clear_tic(record.tic, settings);
  parse_tic_text(record.tic, tic_text);
  return true;
}

std::vector<std::string> find_toss_records(const std::string& tics_dir) {
  return dos_find_files(tics_dir + "*" + toss_record_extension);
}
