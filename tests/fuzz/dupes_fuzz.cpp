// The dupe list: any bytes after its lines never upset the check; a file remembered within
// DUPEDAYS is known, one remembered before is not (unless the bytes name it again); what a
// run appends is known to the next, also after a cut line; compaction keeps what is within
// DUPEDAYS.
#include <set>
#include <vector>

#include "robot/core/text.h"
#include "robot/echo/dupes.h"
#include "robot/echo/echo_run.h"
#include "robot/echo/file_crc.h"
#include "robot/platform/dos.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr long long day = 86400;

/// A name as areas and files have them: letters, digits and a few marks, in either case.
std::string name(FuzzInput& in) {
  static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";
  std::string text;
  const int length = 1 + in.byte() % 12;
  for (int i = 0; i < length; ++i) text += chars[in.byte() % (sizeof chars - 1)];
  return text;
}

/// A number of `bytes` bytes of the input, the first the highest.
long long number(FuzzInput& in, int bytes) {
  long long value = 0;
  for (int i = 0; i < bytes; ++i) value = value * 256 + in.byte();
  return value;
}

DupeKey key(FuzzInput& in) {
  DupeKey k;
  k.area = name(in);
  k.file = name(in);
  k.size = number(in, 3);
  k.crc = static_cast<std::uint32_t>(number(in, 4));
  return k;
}

/// The key as the list's lines hold it.
std::string key_text(const DupeKey& k) {
  return std::to_string(k.size) + " " + crc_text(k.crc) + " " + upper_ascii(k.area) + " " +
         upper_ascii(k.file);
}

/// The same key in the other letter case.
DupeKey other_case(DupeKey k) {
  for (std::string* text : {&k.area, &k.file})
    for (char& c : *text) {
      if (c >= 'a' && c <= 'z')
        c = upper_char(c);
      else if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    }
  return k;
}

std::string file_bytes(const std::string& path) {
  std::string bytes;
  dos_read_file(path, false, 1u << 24, bytes);
  return bytes;
}

}  // namespace

int fuzz_dupes(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  RunRecords run_records;
  EchoRun& run = run_records.echo;
  run.base.settings.tics_dir = fuzz_path("TICS") + "\\";
  run.base.settings.log_file = fuzz_path("brindlex.log");
  run.base.settings.dupe_days = in.byte() % 40;
  const std::string path = dupe_record_path(run);
  dos_append_done(path);
  fuzz_empty_dir("TICS");

  // Lines of files taken some hours ago (never within half an hour of DUPEDAYS), then any bytes.
  const long long now = dos_seconds();
  const long long days = run.base.settings.dupe_days;
  std::vector<DupeKey> fresh, old;
  std::set<std::string> fresh_texts;
  std::string bytes;
  for (int lines = in.byte() % 8; lines > 0; --lines) {
    const DupeKey k = key(in);
    const long long age = number(in, 2) * 3600 + 1800;
    bytes += std::to_string(now - age) + " " + key_text(k) + "\n";
    if (age < days * day) {
      fresh.push_back(k);
      fresh_texts.insert(key_text(k));
    } else {
      old.push_back(k);
    }
  }
  const std::string tail = in.text(static_cast<std::size_t>(number(in, 2)));
  bytes += tail;
  fuzz_write("TICS/tossed.bxd", reinterpret_cast<const std::uint8_t*>(bytes.data()),
             bytes.size());

  DupeStore dupes;
  for (const DupeKey& k : fresh) FUZZ_CHECK(dupe_known(run, dupes, k) == (days > 0));
  for (const DupeKey& k : old)
    if (!fresh_texts.count(key_text(k)) && tail.find(key_text(k)) == std::string::npos)
      FUZZ_CHECK(!dupe_known(run, dupes, k));
  std::vector<DupeKey> taken;
  for (int n = in.byte() % 6; n > 0; --n) taken.push_back(key(in));
  for (const DupeKey& k : taken) {
    dupe_known(run, dupes, k);
    dupe_remember(run, dupes, k);
    FUZZ_CHECK(dupe_known(run, dupes, k) == (days > 0));
  }
  std::string lines;
  for (const std::string& line : dupes.pending) lines += line + "\n";
  FUZZ_CHECK(dupe_append(run, dupes));
  FUZZ_CHECK(dupes.pending.empty());
  // The new lines start on a line of their own.
  const std::string appended = file_bytes(path);
  if (lines.empty())
    FUZZ_CHECK(appended == bytes);
  else
    FUZZ_CHECK(appended == bytes + (ends_mid_line(bytes) ? cut_line_end : "") + lines);

  for (const bool compacted : {false, true}) {
    if (compacted) {
      const bool expired = dupes.expired;
      dupe_compact(run, dupes);
      std::string kept;
      for (const std::string& line : dupes.lines) kept += line + "\n";
      FUZZ_CHECK(file_bytes(path) == (expired ? kept : appended));
      FUZZ_CHECK(!dupes.expired);
      // The lines older than DUPEDAYS are gone.
      for (const DupeKey& k : old) {
        const std::string text = key_text(k);
        bool again = fresh_texts.count(text) || tail.find(text) != std::string::npos;
        for (const DupeKey& t : taken) again = again || key_text(t) == text;
        if (expired && !again) FUZZ_CHECK(kept.find(" " + text + "\n") == std::string::npos);
      }
    }
    // The next run knows what this one knew and took.
    DupeStore next;
    dupe_known(run, next, DupeKey{});
    for (const std::vector<DupeKey>* list : {&fresh, &taken})
      for (const DupeKey& k : *list) {
        FUZZ_CHECK(dupe_known(run, next, k) == (days > 0));
        FUZZ_CHECK(dupe_known(run, next, other_case(k)) == (days > 0));
      }
    if (days > 0) FUZZ_CHECK(next.cut == ends_mid_line(file_bytes(path)));
  }
  return 0;
}

FUZZ_TARGET(fuzz_dupes)
