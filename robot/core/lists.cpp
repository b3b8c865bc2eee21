// The password file and the directory list: DOS text files, one entry per line.
#include "robot/core/lists.h"

#include <functional>

#include "robot/core/config.h"
#include "robot/platform/dos.h"

namespace {

/// Reads a side list in text mode and hands each complete line, comment removed, to `handle`:
/// FileRead::too_long when longer than the limit (then nothing is handed on).
FileRead read_side_list(const std::string& path, bool cut_at_blank,
                   const std::function<void(const std::string&)>& handle) {
  std::string text;
  bool more = false;
  if (!dos_read_file(path, true, side_list_limit, text, &more)) return FileRead::unreadable;
  if (more) return FileRead::too_long;

  std::string line;
  bool ended = false;  // the visible text of this line has ended already
  for (char c : text) {
    if (c == '\n') {
      handle(line);
      line.clear();
      ended = false;
      continue;
    }
    if (ended) continue;
    if (c == '\0' || (cut_at_blank && c == ' ')) {
      ended = true;
    } else if (c == ';') {
      trim_trailing_blanks(line, line.size(), 0);
      ended = true;
    } else {
      line += c;
    }
  }
  // A last line without a line end is not read.
  return FileRead::read;
}

}  // namespace

FileRead read_password_list(GlobalSettings& settings, const std::string& path,
                            const FidoAddress& base) {
  std::vector<PasswordEntry> entries;
  const FileRead result = read_side_list(path, false, [&](const std::string& line) {
    // A line of blanks only (say, blanks before a comment) is no entry: it would give the
    // base net's host an empty password.
    if (line.find_first_not_of(' ') == std::string::npos) return;
    PasswordEntry entry;
    std::size_t blank = line.find(' ');
    if (blank != std::string::npos) {
      std::size_t pw = line.find_first_not_of(' ', blank);
      if (pw != std::string::npos) entry.password = cut_text(line.substr(pw), field_capacity);
    }
    entry.address = parse_address(line.substr(0, blank), base);
    entries.push_back(std::move(entry));
  });
  if (result == FileRead::read)
    settings.passwords.insert(settings.passwords.end(), entries.begin(), entries.end());
  return result;
}

FileRead read_list_file(const std::string& path, TextList& list, bool cut_at_blank) {
  TextList lines;
  const FileRead result = read_side_list(
      path, cut_at_blank, [&](const std::string& line) { append_text_line(lines, line); });
  if (result == FileRead::read) list.insert(list.end(), lines.begin(), lines.end());
  return result;
}
