#include "robot/echo/tic_file_name.h"

#include <string_view>

#include "robot/echo/tic.h"
#include "robot/platform/dos.h"

std::string tic_file_name_problem(const std::string& file) {
  if (file.empty()) return "it is empty";
  if (file.size() > tic_name_capacity) return "it is longer than 255 bytes";
  if (file.find_first_of("\\/:") != std::string::npos) return "it holds a drive or a directory";
  for (char c : file)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return "it holds a control character";
  if (file.find(' ') != std::string::npos) return "it holds a blank";
  constexpr std::string_view refused = "*?<>|&^\"'$;`";
  const std::size_t bad = file.find_first_of(refused);
  if (bad != std::string::npos)
    return std::string("it holds the character ") + file[bad] +
           ", which a command or a search would take for more than a name";
  if (file[0] == '-' || file[0] == '.') return "it begins with '-' or '.'";
  // A File that the TIC search matches would be another TIC of the inbound (another link's,
  // or HATCH.TIC with the main password): taken as a file, it would be lost unread and its
  // Pw stored in the area and sent to every link.
  if (dos_match_pattern(tic_search_pattern, file)) return "it is the name of a TIC";
  return "";
}

bool plain_tic_file_name(const std::string& file) { return tic_file_name_problem(file).empty(); }

bool plain_replaces_pattern(const std::string& pattern) {
  return !pattern.empty() && pattern.find_first_of(":\\/") == std::string::npos;
}
