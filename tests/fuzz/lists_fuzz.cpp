// The password file and the list files: any bytes are read (or too long), entries without
// line ends or comments, within their capacities.
#include "robot/core/config.h"
#include "robot/core/lists.h"
#include "tests/fuzz/fuzz_support.h"

// The bytes go to disk once and are then read three times: once as a password file, twice as a
// list file.
int fuzz_lists(const std::uint8_t* data, std::size_t size) {
  fuzz_write("LIST.TXT", data, size);
  const std::string path = fuzz_path("LIST.TXT");

  GlobalSettings settings;
  FidoAddress base;
  base.zone = 2;
  base.net = 5020;
  base.node = 100;
  FileRead result = read_password_list(settings, path, base);
  // The input's size has no bound here, so too_long is as good a result as read, and the checks
  // below run on whatever was stored.
  FUZZ_CHECK(result == FileRead::read || result == FileRead::too_long);
  for (const PasswordEntry& entry : settings.passwords) {
    FUZZ_CHECK(entry.password.size() <= field_capacity);
    // The explicit length 3 makes the NUL part of the searched set; without it the set would end
    // at the semicolon.
    FUZZ_CHECK(entry.password.find_first_of("\n;\0", 0, 3) == std::string::npos);
  }

  for (bool cut_at_blank : {false, true}) {
    // The list starts with an entry of its own, so the check on front() shows that reading adds
    // behind existing entries instead of replacing them.
    TextList list{"kept"};
    result = read_list_file(path, list, cut_at_blank);
    FUZZ_CHECK(result == FileRead::read || result == FileRead::too_long);
    FUZZ_CHECK(!list.empty() && list.front() == "kept");
    for (const std::string& line : list) {
      FUZZ_CHECK(line.size() <= text_line_capacity);
      FUZZ_CHECK(line.find_first_of("\n\r;\0", 0, 4) == std::string::npos);
      if (cut_at_blank) FUZZ_CHECK(line.find(' ') == std::string::npos);
    }
  }
  return 0;
}

FUZZ_TARGET(fuzz_lists)
