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
    bytes.clear();
    return false;
  }
  cut = ends_mid_line(bytes);
  return true;
}

bool append_journal_file(const std::string& path, const std::string& text, bool& cut) {
  const std::string data = cut ? cut_line_end + text : text;
  // Our own file in our own directory: looked at again once a second.
  cut = !dos_append_file(path, data, false, DosAppendCheck::once_a_second);
  return !cut;
}
