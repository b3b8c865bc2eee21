#include "converter/lisdor_convert.h"

#include <unistd.h>

#include <cerrno>

namespace {

/// The zero-terminated text at `offset`; one that is not terminated ends at the record's end.
std::string record_text(const unsigned char* record, std::size_t offset) {
  std::string text;
  for (std::size_t i = offset; i < filecfg_record_size && record[i] != 0; ++i)
    text += static_cast<char>(record[i]);
  return text;
}

/// Reads up to one record; returns the number of bytes read, or -1 on a read error.
long read_record(int fd, unsigned char* record) {
  std::size_t got = 0;
  while (got < filecfg_record_size) {
    ssize_t n = read(fd, record + got, filecfg_record_size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long>(got);
}

/// Writes all of `bytes`; false when the file took less (a full disk, a size limit).
bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

/// A line as a DOS text-mode write puts it on disk: every LF becomes CR LF.
std::string text_mode_bytes(const std::string& line) {
  std::string bytes;
  for (char c : line) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

}  // namespace

bool convert_records(int input, int output, const std::function<void(const std::string&)>& say) {
  bool written_whole = true;
  unsigned char record[filecfg_record_size];
  for (;;) {
    long got = read_record(input, record);
    if (got == 0) break;
    if (got < static_cast<long>(filecfg_record_size)) {
      // A short rest at the end (or a failed read) is not used; nothing follows it.
      say("Error in 'filecfg.pro'");
      break;
    }
    std::string name = record_text(record, filecfg_name_offset);
    std::string directory = record_text(record, filecfg_directory_offset);
    if (name.empty() || directory.empty()) {
      say("- undefined area skipped -");
      continue;
    }
    say(name);
    if (record[filecfg_topfiles_offset] != 0) {
      say("In Topfiles=NO ->skipped");
      continue;
    }
    // A directory ends at the top-files flag at the latest, so it always fits a line of 256.
    if (written_whole && !write_all(output, text_mode_bytes(directory + "\n")))
      written_whole = false;
  }
  return written_whole;
}
