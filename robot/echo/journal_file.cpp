/*
 * Reads and appends line-based journals, where a write cut short by a kill or a full disk must not
 * spoil the lines after it. The `cut` flag carries that state from the read to each append.
 */
#include "robot/echo/journal_file.h"

#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/platform/dos.h"

bool read_journal_file(Run& base, const std::string& path, std::string& bytes, bool& cut) {
  bytes.clear();
  cut = false;
  if (!dos_file_exists(path)) return true;
  if (!dos_read_chunks(path, 65536, [&](const char* data, std::size_t size) {
        bytes.append(data, size);
        return true;
      })) {
    log_text(base, "Error reading " + log_safe(path) + " !");
    // Drops what was read before the failure, so no caller works on half a journal.
    bytes.clear();
    return false;
  }
  cut = ends_mid_line(bytes);
  return true;
}

void append_journal_line(std::string& out, std::string_view value) {
  // Only the new value is cleaned; lines already in `out` keep their ends.
  const std::size_t start = out.size();
  out += value;
  for (std::size_t i = start; i < out.size(); ++i)
    if (out[i] == '\r' || out[i] == '\n') out[i] = ' ';
  if (out.size() > start && out.back() == cut_line_end[0]) out += ' ';
  out += '\n';
}

std::string next_journal_word(const std::string& line, std::size_t& pos) {
  const std::size_t blank = line.find(' ', pos);
  std::string word = line.substr(pos, blank == std::string::npos ? std::string::npos : blank - pos);
  // On "a b" from 0 this gives "a" and 2, then "b" and 3.
  pos = blank == std::string::npos ? line.size() : blank + 1;
  return word;
}

bool append_journal_file(const std::string& path, const std::string& text, bool& cut) {
  const std::string data = cut ? cut_line_end + text : text;
  // Our own file in our own directory: looked at again once a second.
  cut = !dos_append_file(path, data, false, DosAppendCheck::once_a_second);
  return !cut;
}
