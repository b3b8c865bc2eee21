// The drive map (BRINDLEX_DRIVES): DOS drive letters to host directories and host paths back to
// DOS texts.
#include <cctype>
#include <map>
#include <string>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

using namespace dos_detail;

namespace {

// The map together with the inputs it was built from, so that a change of either input can be
// noticed by comparison.
struct DriveMap {
  std::string source;                 // the BRINDLEX_DRIVES text it was built from ("" : Drive lines)
  std::map<char, std::string> node;   // brindlex.ctl's Drive lines it was built from
  bool built = false;
  std::map<char, std::string> roots;  // 'C' -> "/" or "/srv/fido" (no trailing '/')
};

DriveMap g_drives;

// A lone "/" stays, since the matching in drive_of_host treats it as a case of its own.
std::string clean_root(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

namespace dos_detail {

// Rebuilds the map when its input has changed. While the variable is set, a change in the Drive
// lines alone does not count. The reference is to the shared map, which a later rebuild alters in
// place, so don't hold it across changes.
const std::map<char, std::string>& drives() {
  const std::string& text = layer_environment().drives;
  const std::map<char, std::string>& node = node_drives();
  if (g_drives.built && g_drives.source == text && (!text.empty() || g_drives.node == node))
    return g_drives.roots;
  g_drives.roots.clear();
  forget_resolved();
  g_drives.source = text;
  g_drives.node = node;
  g_drives.built = true;
  // The variable, when set, wins over brindlex.ctl's Drive lines.
  if (text.empty()) {
    for (const auto& [letter, dir] : node) g_drives.roots[letter] = clean_root(dir);
    // With neither source giving a drive, C covers the whole host tree.
    if (g_drives.roots.empty()) g_drives.roots['C'] = "/";
    return g_drives.roots;
  }
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    // Items of another form are skipped silently. "d=/srv/fido/" gives D the root "/srv/fido"; a
    // letter given twice keeps its last root.
    if (item.size() >= 3 && item[1] == '=' && std::isalpha(static_cast<unsigned char>(item[0])) &&
        item[2] == '/') {
      char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
      g_drives.roots[letter] = clean_root(item.substr(2));
    }
    start = end + 1;
  }
  return g_drives.roots;
}

// `root` is left untouched when the letter has no drive.
bool drive_root(char letter, std::string& root) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const auto& m = drives();
  auto it = m.find(letter);
  if (it == m.end()) return false;
  root = it->second;
  return true;
}

// The longest root that covers the path wins. With C=/ and D=/srv/fido, "/srv/fido/in" scores 1
// for C and 10 for D, giving D and "in"; "/srv/fidox" stays with C because a root must end at a
// slash. On a tie the lower letter wins, and without a match the answer is C.
void drive_of_host(const std::string& host, char& letter, std::string& rest) {
  letter = 'C';
  std::size_t best = 0;
  bool found = false;
  for (const auto& [l, root] : drives()) {
    std::size_t len = 0;
    if (root == "/") {
      len = 1;
    } else if (host.compare(0, root.size(), root) == 0 &&
               (host.size() == root.size() || host[root.size()] == '/')) {
      len = root.size() + 1;
    } else {
      continue;
    }
    if (!found || len > best) {
      best = len;
      letter = l;
      found = true;
    }
  }
  if (!found) {
    rest = host;
  } else if (best > host.size()) {
    // The path is the root itself: "/srv/fido" has 9 characters and `best` is 10, where substr
    // would throw.
    rest = "";
  } else {
    rest = host.substr(best);
  }
  while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
}

// Clearing `built` makes the next drives() call build anew.
void drives_reset() { g_drives = DriveMap{}; }

}  // namespace dos_detail

std::string dos_from_host(const std::string& host_path) {
  std::string h = host_path;
  if (h.empty() || h[0] != '/') h = host_cwd() + "/" + h;
  bool trailing = h.size() > 1 && h.back() == '/';
  char letter;
  std::string rest;
  drive_of_host(h, letter, rest);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  std::string out = std::string(1, letter) + ":\\";
  for (char c : rest) out += c == '/' ? '\\' : c;
  // A drive root already ends in a backslash and must not get a second.
  if (trailing && out.back() != '\\') out += '\\';
  return out;
}

char dos_current_drive() {
  char letter;
  std::string rest;
  drive_of_host(host_cwd(), letter, rest);
  return letter;
}

// Gives neither drive letter nor leading backslash, so a drive's root is the empty text.
std::string dos_current_directory() {
  char letter;
  std::string rest;
  drive_of_host(host_cwd(), letter, rest);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  for (char& c : rest)
    if (c == '/') c = '\\';
  return rest;
}
