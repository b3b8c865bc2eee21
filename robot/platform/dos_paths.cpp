// DOS texts to host paths: the current directory, the directories resolved once and kept, and
// the names an operation acts on.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <unordered_map>
#include <vector>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

namespace dos_detail {

// Changes ASCII letters only, whatever the locale; the bytes of other characters stay as they are.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Final slashes are ignored: "/a/b/" gives "/a" and "b", "/b" gives "/" and "b", "b" gives "." and
// "b", and "/" gives "/" with an empty name.
void split_host(const std::string& host, std::string& dir, std::string& name) {
  std::size_t end = host.size();
  while (end > 1 && host[end - 1] == '/') --end;
  const std::size_t p = end == 0 ? std::string::npos : host.rfind('/', end - 1);
  if (p == std::string::npos) {
    dir = ".";
    name.assign(host, 0, end);
  } else {
    if (p == 0)
      dir = "/";
    else
      dir.assign(host, 0, p);
    name.assign(host, p + 1, end - p - 1);
  }
}

// Gives the same directory as split_host without copying it. The view may point into `host`, so it
// must not outlive that string or a change to it.
std::string_view host_dir_view(const std::string& host) {
  std::size_t end = host.size();
  while (end > 1 && host[end - 1] == '/') --end;
  const std::size_t p = end == 0 ? std::string::npos : host.rfind('/', end - 1);
  if (p == std::string::npos) return ".";
  return p == 0 ? std::string_view("/") : std::string_view(host).substr(0, p);
}

std::string join(const std::string& dir, const std::string& name) {
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  // The root already is the slash added next, so "/" and "A" give "/A" and not "//A".
  if (dir != "/") out += dir;
  out += '/';
  out += name;
  return out;
}

bool entry_exists(const std::string& path) {
  struct stat st{};
  // lstat does not follow links, so a link whose target is missing still counts as an entry.
  return lstat(kernel_path(path), &st) == 0;
}

}  // namespace dos_detail

using namespace dos_detail;

namespace {

// ----- current directory and resolved directories ---------------------------------------------
//
// The current directory is read once and the host directory that each DOS directory text
// resolved to is kept, so that an operation is one system call on a whole path. Both are
// forgotten when the process changes its directory or the drive map changes; an operation
// that finds a kept directory gone resolves it again (target_again).

struct Resolved {
  bool cwd_known = false;
  std::string cwd;
  std::unordered_map<std::string, std::string> dirs;  // DOS directory text -> host directory
};

Resolved g_resolved;

}  // namespace

namespace dos_detail {

void forget_resolved() {
  g_resolved.cwd_known = false;
  g_resolved.dirs.clear();
  forget_appends("");
}

std::string host_cwd() {
  if (g_resolved.cwd_known) return g_resolved.cwd;
  std::string buf(4096, '\0');
  for (;;) {
    if (getcwd(buf.data(), buf.size())) {
      g_resolved.cwd = buf.c_str();
      break;
    }
    // Only ERANGE means that the buffer was too small, and it is doubled from 4096 for another
    // try. Any other failure settles on "/", which is then kept like a real answer until
    // forget_resolved.
    if (errno != ERANGE) {
      g_resolved.cwd = "/";
      break;
    }
    buf.resize(buf.size() * 2);
  }
  g_resolved.cwd_known = true;
  return g_resolved.cwd;
}

// Shortens a path below the current directory to a relative one. With "/srv/n" current, "/srv/n/A"
// becomes "A", while "/srv/nx/A" stays whole because no slash follows the matched part. The result
// may point into `host`, so that string must live as long as the pointer is used.
const char* kernel_path(const std::string& host) {
  if (!g_resolved.cwd_known) host_cwd();
  const std::string& cwd = g_resolved.cwd;
  if (cwd.size() <= 1 || host.compare(0, cwd.size(), cwd) != 0) return host.c_str();
  if (host.size() == cwd.size()) return ".";
  if (host[cwd.size()] != '/' || host.size() == cwd.size() + 1) return host.c_str();
  return host.c_str() + cwd.size() + 1;
}

}  // namespace dos_detail

void dos_current_directory_changed() { forget_resolved(); }

void dos_reset_for_tests() {
  dos_set_node_settings({}, false);
  console_reset();
  index_reset();
  drives_reset();
  forget_resolved();
}

// ----- paths ----------------------------------------------------------------------------------

namespace dos_detail {

// Splits a text into a host directory `base`, the components `comps` that the current directory
// adds, and `pos`, where the text's own components begin. With \A\B current on C, "C:NAME" gives
// C's root, {A, B} and 2. False when a drive that is needed has no root.
bool text_start(const std::string& text, std::string& base, std::vector<std::string>& comps,
                std::size_t& pos) {
  pos = 0;
  comps.clear();
  bool has_drive = text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) &&
                   text[1] == ':';
  if (has_drive) {
    if (!drive_root(text[0], base)) return false;
    pos = 2;
    if (pos >= text.size() || !is_sep(text[pos])) {
      // "C:" and "C:NAME": relative to the current directory when C is the current drive.
      char cur_letter;
      std::string rest;
      drive_of_host(host_cwd(), cur_letter, rest);
      // For a drive other than the current one `comps` stays empty, so "D:NAME" starts at the root
      // of D.
      if (std::toupper(static_cast<unsigned char>(text[0])) == cur_letter) {
        std::size_t s = 0;
        while (s < rest.size()) {
          std::size_t e = rest.find('/', s);
          if (e == std::string::npos) e = rest.size();
          if (e > s) comps.push_back(rest.substr(s, e - s));
          s = e + 1;
        }
      }
    }
  } else if (!text.empty() && is_sep(text[0])) {
    char cur_letter;
    std::string rest;
    drive_of_host(host_cwd(), cur_letter, rest);
    if (!drive_root(cur_letter, base)) return false;
  } else {
    // A relative text needs no drive: it starts at the host root with every component of the
    // current directory.
    base = "/";
    std::string cwd = host_cwd();
    std::size_t s = 0;
    while (s < cwd.size()) {
      std::size_t e = cwd.find('/', s);
      if (e == std::string::npos) e = cwd.size();
      if (e > s) comps.push_back(cwd.substr(s, e - s));
      s = e + 1;
    }
  }
  return true;
}

}  // namespace dos_detail

namespace {

// Resolves every component of a DOS text; `all_found` when each one exists on disk.
bool slow_host_path(const std::string& text, std::string& host, bool& all_found) {
  std::string base;  // host directory the components start from
  std::size_t pos = 0;
  std::vector<std::string> comps;
  all_found = false;
  if (!text_start(text, base, comps, pos)) return false;
  // Components: empty ones ignored, "." and ".." as usual (never above the base).
  std::size_t s = pos;
  while (s < text.size()) {
    std::size_t e = s;
    while (e < text.size() && !is_sep(text[e])) ++e;
    std::string c = text.substr(s, e - s);
    if (c.empty() || c == ".") {
    } else if (c == "..") {
      // Works on the text alone, before the disk is consulted, so "A\..\B" gives B whether or not
      // A exists.
      if (!comps.empty()) comps.pop_back();
    } else {
      comps.push_back(c);
    }
    s = e + 1;
  }
  std::string path = base;
  // Once one component is missing nothing below it can exist, so the rest is joined as written
  // without a lookup. The path of something yet to be made still comes out whole.
  bool parent_exists = true;
  for (const auto& c : comps) {
    std::string name = c;
    if (parent_exists) {
      std::string found = on_disk_name(path, c);
      if (found.empty())
        parent_exists = false;
      else
        name = found;
    }
    path = join(path, name);
  }
  if (dos_ends_in_separator(text) && path != "/") path += '/';
  host = path;
  all_found = parent_exists;
  return true;
}

std::string without_final_slash(std::string host) {
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return host;
}

// The host directory of a DOS directory text, from the cache when it was resolved before.
bool resolve_dir(const std::string& dir_text, Target& t) {
  drives();  // a changed drive map empties the cache first
  // Looked up only after drives(), since emptying the map would invalidate an iterator taken
  // earlier.
  auto it = g_resolved.dirs.find(dir_text);
  if (it != g_resolved.dirs.end()) {
    t.dir = it->second;
    t.cached = true;
    return true;
  }
  std::string host;
  bool all_found = false;
  if (!slow_host_path(dir_text, host, all_found)) return false;
  t.dir = without_final_slash(host);
  // `cached` tells target_again whether the directory may be out of date; one resolved just now is
  // not worth resolving again.
  t.cached = false;
  // A path with a missing part is not kept: its spelling is only what the text said, and a
  // directory made later in another letter case would be missed.
  if (all_found) g_resolved.dirs[dir_text] = t.dir;
  return true;
}

}  // namespace

namespace dos_detail {

std::string Target::path() const { return whole ? dir : join(dir, name); }

// Separates the last component from its directory text and resolves only the directory:
// "C:\A\B.TXT" gives "C:\A\" and "B.TXT", "C:B.TXT" gives "C:" and "B.TXT". True does not mean
// that the name exists.
bool target_of(const std::string& text, Target& t) {
  t = Target{};
  std::size_t end = text.size();
  while (end > 0 && is_sep(text[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && !is_sep(text[start - 1])) --start;
  if (start == 0 && end >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0])))
    start = 2;
  std::string last = start < end ? text.substr(start, end - start) : std::string();
  if (last.empty() || last == "." || last == "..") {
    // The text names a directory by itself: resolved whole, as a directory text.
    t.whole = true;
    t.dir_text = text;
    return resolve_dir(text, t);
  }
  t.dir_text = text.substr(0, start);
  t.name = last;
  return resolve_dir(t.dir_text, t);
}

bool dir_target(const std::string& dir_text, Target& t) {
  t = Target{};
  t.whole = true;
  t.dir_text = dir_text;
  return resolve_dir(dir_text, t);
}

// True only when resolving again led to a different directory, so a caller's retry has something
// new to try. The new result is not marked as cached, which makes a second call in a row return
// false.
bool target_again(Target& t) {
  if (!t.cached) return false;
  g_resolved.dirs.erase(t.dir_text);
  std::string before = t.dir;
  if (!resolve_dir(t.dir_text, t)) return false;
  return t.dir != before;
}

// The first pass takes the variants as the index has them; if none is still on disk, the second
// has the directory read again. An empty result means either no variant or, with `exact` set, that
// the name as written is known, so callers passing `exact` must look at it first.
std::string existing_variant(Target& t, bool& gone, bool* exact) {
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::string> found =
        case_variants(t, gone, pass == 1, pass == 0 ? exact : nullptr);
    if (exact && *exact) return "";
    for (const auto& v : found)
      if (entry_exists(join(t.dir, v))) return v;
    if (found.empty()) return "";
  }
  return "";
}

// Settles the name for something about to be made: an entry that differs only in letter case lends
// its spelling, so writing "FILE" reaches an existing "file" instead of adding a second entry.
bool new_name(const std::string& text, Target& t) {
  if (!target_of(text, t)) return false;
  for (int round = 0; round < 2 && !t.whole; ++round) {
    bool gone = false, exact = false;
    std::string v = existing_variant(t, gone, &exact);
    if (exact) return true;  // the index holds the name itself
    if (!v.empty()) {
      // An exact name on disk wins over what the index knows.
      if (!entry_exists(t.path())) t.name = v;
      return true;
    }
    if (!gone || !target_again(t)) return true;
  }
  return true;
}

}  // namespace dos_detail

namespace dos_detail {

// Falls back to the name as written when nothing matches, so true promises a path and not an
// existing file.
bool existing_target(const std::string& text, Target& t) {
  if (!target_of(text, t)) return false;
  for (int round = 0; round < 2 && !t.whole; ++round) {
    // The index is asked first to spare a system call. It may be out of date, which on_resolved
    // makes up for through existing_again.
    if (index_holds(t.dir, t.name) || entry_exists(t.path())) break;
    bool gone = false;
    std::string v = existing_variant(t, gone);
    if (!v.empty()) {
      t.name = v;
      break;
    }
    if (!gone || !target_again(t)) break;
  }
  return true;
}

// Called after an operation found its path gone, and keeps that operation's errno. True only when
// `t` now names another path: through a directory resolved again if the kept one is gone, else
// through another spelling in the same directory.
bool existing_again(Target& t) {
  ErrnoKeeper keep;
  const std::string before = t.path();
  struct stat st{};
  if (stat(kernel_path(t.dir), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (!target_again(t)) return false;
    if (!t.whole && !entry_exists(t.path())) {
      bool gone = false;
      std::string v = existing_variant(t, gone);
      if (!v.empty()) t.name = v;
    }
    return t.path() != before;
  }
  if (t.whole) return false;
  bool gone = false;
  for (const auto& v : case_variants(t, gone, true)) {
    // The spelling that has just failed is skipped, otherwise the caller would repeat the same
    // operation.
    if (v != t.name && entry_exists(join(t.dir, v))) {
      t.name = v;
      return true;
    }
  }
  return false;
}

}  // namespace dos_detail

bool dos_host_path(const std::string& dos_text, std::string& host) {
  Target t;
  if (!existing_target(dos_text, t)) return false;
  host = t.path();
  // Resolving drops the final separator, so it is put back here: a text ending in one gives a host
  // path ending in "/".
  if (dos_ends_in_separator(dos_text) && host != "/") host += '/';
  return true;
}

bool dos_drive_mapped(const std::string& dos_text) {
  std::string base;
  std::vector<std::string> comps;
  std::size_t pos = 0;
  // Looks only at where the text starts; whether the rest of the path exists plays no part.
  return text_start(dos_text, base, comps, pos);
}

std::string dos_to_host(const std::string& dos_text) {
  std::string host;
  if (!dos_host_path(dos_text, host)) return "";
  return host;
}

DosPathParts dos_split_path(const std::string& dos_text) {
  DosPathParts parts;
  std::string rest = dos_text;
  if (rest.size() >= 2 && rest[1] == ':') {
    parts.drive = rest.substr(0, 2);
    rest = rest.substr(2);
  }
  std::size_t last_sep = std::string::npos;
  for (std::size_t i = 0; i < rest.size(); ++i)
    if (is_sep(rest[i])) last_sep = i;
  if (last_sep != std::string::npos) {
    parts.dir = rest.substr(0, last_sep + 1);
    rest = rest.substr(last_sep + 1);
  }
  // Searched after the directory is cut off, so its dots do not count: "C:\A.B\F.TAR.GZ" gives
  // "C:", "\A.B\", "F.TAR" and ".GZ". Joined in that order, the parts give the text back.
  std::size_t dot = rest.rfind('.');
  if (dot == std::string::npos) {
    parts.name = rest;
  } else {
    parts.name = rest.substr(0, dot);
    parts.ext = rest.substr(dot);
  }
  return parts;
}

bool dos_ends_in_separator(const std::string& dos_text) {
  return !dos_text.empty() && is_sep(dos_text.back());
}

std::string dos_without_final_separator(std::string dos_text) {
  if (dos_ends_in_separator(dos_text)) dos_text.pop_back();
  return dos_text;
}

// Only the last component is changed, since the directories before it already have their spelling:
// "C:\DIR\FILE.TXT" becomes "C:\DIR\file.txt".
std::string dos_made_name(const std::string& dos_path) {
  if (!layer_environment().lowercase) return dos_path;
  std::size_t end = dos_path.size();
  while (end > 0 && is_sep(dos_path[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && !is_sep(dos_path[start - 1])) --start;
  // Keeps the drive letter out of the change: "C:FILE" becomes "C:file".
  if (start == 0 && dos_path.size() >= 2 && dos_path[1] == ':' && end >= 2) start = 2;
  std::string out = dos_path;
  for (std::size_t i = start; i < end; ++i)
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  return out;
}
