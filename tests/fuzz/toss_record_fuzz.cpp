// The toss records: any record file reads into records within bounds; what the writers put
// into a file reads back as written, also after any bytes (a cut line too) that a killed run
// left at its end.
#include <vector>

#include "robot/core/text.h"
#include "robot/echo/toss_record.h"
#include "robot/platform/dos.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const std::string tics_dir = "TICS\\";
/// A record file of any bytes.
const std::string found_file = "TICS\\OLD.bxr";
/// Where the first record written names the file (its TIC is T1.TIC).
const std::string batch_file = "TICS\\T1.TIC.bxr";

/// A value as one record line holds it: line ends become blanks, and a blank follows a last CAN
/// (which would make the line look like one closed as cut).
std::string one_line(std::string value) {
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  if (!value.empty() && value.back() == cut_line_end[0]) value += ' ';
  return value;
}

std::uint64_t number(FuzzInput& in, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value * 256 + in.byte();
  return value;
}

long long length(FuzzInput& in) { return static_cast<long long>(number(in, 7)); }

std::uint32_t crc(FuzzInput& in) { return static_cast<std::uint32_t>(number(in, 4)); }

std::string address_text(FuzzInput& in) {
  const int zone = in.byte() % 8;
  const int net = in.byte();
  const int node = in.byte();
  const int point = in.byte() % 4;
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." +
         std::to_string(point);
}

/// A TIC as the toss reads one from the inbound.
TicRecord tic_from(const std::string& text) {
  TicRecord tic;
  clear_tic(tic, GlobalSettings{});
  parse_tic_text(tic, text);
  return tic;
}

/// The TIC as a record keeps it: without its password, as read back from its written text.
TicRecord tic_kept(TicRecord tic) {
  tic.pw.clear();
  return tic_from(tic_file_text(tic));
}

bool same_tic(const TicRecord& a, const TicRecord& b) {
  return a.area == b.area && a.areadesc == b.areadesc && a.origin == b.origin &&
         a.from == b.from && a.to == b.to && a.file == b.file && a.lfile == b.lfile &&
         a.desc == b.desc && a.magic == b.magic && a.replaces == b.replaces &&
         a.ldesc == b.ldesc && a.crc == b.crc && a.path == b.path && a.seenby == b.seenby &&
         a.pw == b.pw && a.has_area == b.has_area && a.has_file == b.has_file;
}

bool same_record(const TossRecord& a, const TossRecord& b) {
  return a.record_path == b.record_path && a.entry == b.entry && a.tic_path == b.tic_path &&
         a.tic_size == b.tic_size && a.tic_crc == b.tic_crc && a.area == b.area &&
         a.receiving == b.receiving && a.sender == b.sender && a.area_dir == b.area_dir &&
         a.target == b.target && a.file_size == b.file_size &&
         (a.file_size < 0 || a.file_crc == b.file_crc) && same_tic(a.tic, b.tic) &&
         a.moved == b.moved && a.old_file == b.old_file && a.done_links == b.done_links &&
         a.link_files == b.link_files && a.described == b.described;
}

std::vector<TossRecord> read_back(const std::string& path, int& not_whole) {
  std::vector<TossRecord> records;
  FUZZ_CHECK(read_toss_records(path, GlobalSettings{}, records, not_whole));
  return records;
}

/// Bounds that hold for whatever a record file held.
void check_sane(const std::vector<TossRecord>& records, int not_whole, const std::string& path,
                const std::string& bytes) {
  std::size_t lines = 0;
  for (char c : bytes) lines += c == '\n';
  FUZZ_CHECK(not_whole >= 0 && static_cast<std::size_t>(not_whole) <= lines + 1);
  FUZZ_CHECK(records.size() + static_cast<std::size_t>(not_whole) <= lines + 1);
  int last_entry = 0;
  for (const TossRecord& r : records) {
    FUZZ_CHECK(r.record_path == path);
    FUZZ_CHECK(r.entry == 0 ? records.size() == 1 : r.entry > last_entry);
    FUZZ_CHECK(static_cast<std::size_t>(r.entry) <= lines);
    last_entry = r.entry;
    FUZZ_CHECK(!r.tic_path.empty() && !r.area.empty() && !r.target.empty());
    FUZZ_CHECK(r.tic_size >= 0 && r.file_size >= -1);
    for (const std::string* text : {&r.tic_path, &r.area, &r.receiving, &r.sender, &r.area_dir,
                                    &r.target, &r.old_file})
      FUZZ_CHECK(text->find('\n') == std::string::npos);
    for (const auto& [link, file] : r.link_files) {
      FUZZ_CHECK(!link.empty() && !file.empty());
      FUZZ_CHECK(link.find(' ') == std::string::npos);
    }
    for (const std::string* field : {&r.tic.area, &r.tic.areadesc, &r.tic.origin, &r.tic.from,
                                     &r.tic.to, &r.tic.desc, &r.tic.magic, &r.tic.pw})
      FUZZ_CHECK(field->size() <= field_capacity);
    for (const std::string* name : {&r.tic.file, &r.tic.lfile, &r.tic.replaces})
      FUZZ_CHECK(name->size() <= tic_name_capacity);
    FUZZ_CHECK(r.pending_steps.empty());
  }
}

/// A step line from the input and what it does to the record read back.
std::string next_step(FuzzInput& in, TossRecord& expected) {
  const std::uint8_t kind = in.byte();
  const std::string value = in.text(in.byte() % 24);
  switch (kind % 6) {
    case 0:
      expected.moved = true;
      expected.old_file = one_line(value);
      return "Moved " + value;
    case 1: {
      const std::string link = address_text(in);
      if (!value.empty()) expected.link_files.emplace_back(link, one_line(value));
      return "Wrote " + link + " " + value;
    }
    case 2:
      expected.done_links.insert(one_line(value));
      return "Served " + value;
    case 3:
      expected.done_links.insert(one_line(value));
      return "Dropped " + value;
    case 4:
      expected.described = true;
      return "Described";
    default:
      return "Noted " + value;  // a step of no meaning to the reader
  }
}

/// Adds steps to the records, some deferred to the next step or the end, and marks some done;
/// the file then reads back as `expected`.
void add_steps(FuzzInput& in, std::vector<TossRecord>& records,
               std::vector<TossRecord>& expected) {
  std::vector<int> done;
  const int steps = in.byte() % 8;
  for (int i = 0; i < steps && !records.empty(); ++i) {
    const std::size_t n = in.byte() % records.size();
    const std::string step = next_step(in, expected[n]);
    if (in.byte() % 3 == 0)
      defer_toss_step(records[n], step);
    else
      FUZZ_CHECK(add_toss_step(records[n], step));
  }
  for (TossRecord& r : records) end_toss_steps(r);
  for (const TossRecord& r : records) FUZZ_CHECK(r.pending_steps.empty());
  if (!records.empty() && records.front().entry > 0 && in.byte() % 2 == 0) {
    for (std::size_t n = 0; n < records.size(); ++n)
      if (in.byte() % 2 == 0) done.push_back(records[n].entry);
    FUZZ_CHECK(mark_toss_records_done(records.front().record_path, done));
    std::vector<TossRecord> left;
    for (const TossRecord& r : expected) {
      bool marked = false;
      for (int entry : done) marked = marked || entry == r.entry;
      if (!marked) left.push_back(r);
    }
    expected = left;
  }
}

void check_reads_as(const std::string& path, const std::vector<TossRecord>& expected,
                    int expected_not_whole) {
  int not_whole = 0;
  const std::vector<TossRecord> back = read_back(path, not_whole);
  FUZZ_CHECK(not_whole == expected_not_whole);
  FUZZ_CHECK(back.size() == expected.size());
  for (std::size_t i = 0; i < back.size() && i < expected.size(); ++i)
    FUZZ_CHECK(same_record(back[i], expected[i]));
}

std::string host_bytes(const std::string& path) {
  std::string bytes;
  dos_read_file(path, false, 1u << 24, bytes);
  return bytes;
}

/// Any bytes as a record file; then steps added to what was read.
void read_any_file(FuzzInput& in, const std::string& bytes) {
  fuzz_write("TICS/OLD.bxr", reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  int not_whole = 0;
  std::vector<TossRecord> records = read_back(found_file, not_whole);
  check_sane(records, not_whole, found_file, bytes);
  // A cut last line is closed for what comes after it, and the file reads as before.
  const std::string closed = host_bytes(found_file);
  FUZZ_CHECK(closed == (ends_mid_line(bytes) ? bytes + cut_line_end : bytes));
  std::vector<TossRecord> expected = records;
  check_reads_as(found_file, expected, not_whole);

  add_steps(in, records, expected);
  check_reads_as(found_file, expected, not_whole);
}

/// Records and steps written by the writers, then any bytes at the file's end (as a killed run
/// leaves them), then the steps of the next run.
void write_new_file(FuzzInput& in) {
  std::vector<TossRecord> records;
  std::vector<TossRecord> expected;
  int not_whole = 0;
  TossRecordFile file;
  const int count = 1 + in.byte() % 3;
  for (int n = 1; n <= count; ++n) {
    TossRecord r;
    r.tic_path = in.text(in.byte() % 16) + "\\T" + std::to_string(n) + ".TIC";
    r.tic_size = length(in);
    r.tic_crc = crc(in);
    r.area = in.text(in.byte() % 16);
    r.receiving = address_text(in);
    r.sender = address_text(in);
    r.area_dir = in.text(in.byte() % 24);
    r.target = in.text(in.byte() % 16);
    r.file_size = in.byte() % 4 == 0 ? -1 : length(in);
    r.file_crc = crc(in);
    r.tic = tic_from(in.text(number(in, 2) % 600));
    r.tic.pw = in.text(in.byte() % 8);
    FUZZ_CHECK(write_toss_record(r, file, tics_dir));
    FUZZ_CHECK(r.record_path == batch_file && r.entry == n);
    FUZZ_CHECK(file.path == batch_file && file.entries == n);

    TossRecord e = r;
    e.tic_path = one_line(r.tic_path);
    e.area = one_line(r.area);
    e.receiving = one_line(r.receiving);
    e.sender = one_line(r.sender);
    e.area_dir = one_line(r.area_dir);
    e.target = one_line(r.target);
    e.tic = tic_kept(r.tic);
    if (e.area.empty() || e.target.empty()) {
      ++not_whole;
    } else {
      records.push_back(r);
      expected.push_back(e);
    }
  }
  add_steps(in, records, expected);
  check_reads_as(batch_file, expected, not_whole);

  const std::string before = host_bytes(batch_file);
  const std::string left = in.text(in.byte());
  FUZZ_CHECK(dos_append_file(batch_file, left, false));
  dos_append_done(batch_file);
  records = read_back(batch_file, not_whole);
  check_sane(records, not_whole, batch_file, before + left);
  expected = records;
  add_steps(in, records, expected);
  check_reads_as(batch_file, expected, not_whole);
}

}  // namespace

int fuzz_toss_record(const std::uint8_t* data, std::size_t size) {
  dos_append_done(found_file);
  dos_append_done(batch_file);
  fuzz_empty_dir("TICS");
  FuzzInput in{data, size};
  if (in.byte() % 2 == 0) {
    const std::string bytes = in.text(number(in, 2));
    read_any_file(in, bytes);
  } else {
    write_new_file(in);
  }
  return 0;
}

FUZZ_TARGET(fuzz_toss_record)
