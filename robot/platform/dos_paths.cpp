// Drive map, DOS texts to host paths and back, and the per-directory name index.
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

namespace dos_detail {

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

void split_host(const std::string& host, std::string& dir, std::string& name) {
  std::string h = host;
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  std::size_t p = h.rfind('/');
  if (p == std::string::npos) {
    dir = ".";
    name = h;
  } else {
    dir = p == 0 ? "/" : h.substr(0, p);
    name = h.substr(p + 1);
  }
}

std::string host_cwd() {
  std::string buf(4096, '\0');
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return std::string(buf.c_str());
    if (errno != ERANGE) return "/";
    buf.resize(buf.size() * 2);
  }
}

ErrnoKeeper::ErrnoKeeper() : saved(errno) {}
ErrnoKeeper::~ErrnoKeeper() { errno = saved; }

}  // namespace dos_detail

using namespace dos_detail;

namespace {

// ----- drive map ------------------------------------------------------------------------------

struct DriveMap {
  std::string source;                 // the BRINDLEX_DRIVES text it was built from
  bool built = false;
  std::map<char, std::string> roots;  // 'C' -> "/" or "/srv/fido" (no trailing '/')
};

DriveMap g_drives;

std::string clean_root(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

const std::map<char, std::string>& drives() {
  const char* env = std::getenv("BRINDLEX_DRIVES");
  std::string text = env ? env : "";
  if (g_drives.built && g_drives.source == text) return g_drives.roots;
  g_drives.roots.clear();
  g_drives.source = text;
  g_drives.built = true;
  if (text.empty()) {
    g_drives.roots['C'] = "/";
    return g_drives.roots;
  }
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    if (item.size() >= 3 && item[1] == '=' && std::isalpha(static_cast<unsigned char>(item[0])) &&
        item[2] == '/') {
      char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
      g_drives.roots[letter] = clean_root(item.substr(2));
    }
    start = end + 1;
  }
  return g_drives.roots;
}

bool drive_root(char letter, std::string& root) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const auto& m = drives();
  auto it = m.find(letter);
  if (it == m.end()) return false;
  root = it->second;
  return true;
}

// The mapped drive whose root is the longest whole-component prefix of `host` (absolute), and
// the rest below it without leading '/'.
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
    rest = "";
  } else {
    rest = host.substr(best);
  }
  while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
}

// ----- name index -----------------------------------------------------------------------------
//
// The index only helps to find a letter-case variant of a name without reading the directory
// for each lookup. It stands for the directory as it was at the mtime `seen`: a listing taken
// after that mtime was read, plus our own changes, each made while the mtime still was `seen`
// and each taking the mtime that followed it. A change by another program moves the mtime away
// from `seen`, and the next use reads the directory again. Only a foreign change stamped with
// the same time as our last look can hide; an index whose `seen` was that recent is unsettled,
// and before it answers "no such name" it is read again once its listing is older than a
// period that is long against the listing itself, so a hidden change shows within that period
// while the listings stay a small share of the work.

struct DirIndex {
  timespec seen{};          // the directory's mtime that the names stand for
  bool settled = false;     // `seen` was read long after it was set: no later change shares it
  long long listed_at = 0;  // monotonic clock (ns) when the last listing ended
  long long list_cost = 0;  // how long (ns) the last listing took
  std::unordered_map<std::string, std::set<std::string>> names;  // lower-case -> names
};

std::unordered_map<std::string, DirIndex> g_index;
IndexCounts g_counts;

// A few clock ticks: changes further apart than this never share a timestamp.
const long long settle_ns = 50000000LL;

long long clock_ns(clockid_t id) {
  timespec t{};
  clock_gettime(id, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

long long ns_of(const timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether an mtime read at `read_at` (real clock, taken before the stat) can be shared by no
// later change. File systems that keep whole seconds only (no nanoseconds) need longer.
bool is_settled(const timespec& mtime, long long read_at) {
  long long needed = mtime.tv_nsec == 0 ? 2100000000LL : settle_ns;
  return read_at - ns_of(mtime) >= needed;
}

bool dir_mtime(const std::string& dir, timespec& t) {
  struct stat st{};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  t = st.st_mtim;
  return true;
}

bool list_host_dir(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    names.push_back(n);
  }
  closedir(d);
  return true;
}

void fill_names(DirIndex& idx, const std::vector<std::string>& names) {
  idx.names.clear();
  for (const auto& n : names) idx.names[lower(n)].insert(n);
}

DirIndex* build_index(const std::string& dir) {
  long long start = clock_ns(CLOCK_MONOTONIC);
  long long read_at = clock_ns(CLOCK_REALTIME);
  timespec before{};
  std::vector<std::string> names;
  if (!dir_mtime(dir, before) || !list_host_dir(dir, names)) {
    g_index.erase(dir);
    return nullptr;
  }
  ++g_counts.listings;
  DirIndex& idx = g_index[dir];
  fill_names(idx, names);
  idx.seen = before;
  idx.settled = is_settled(before, read_at);
  idx.listed_at = clock_ns(CLOCK_MONOTONIC);
  idx.list_cost = idx.listed_at - start;
  return &idx;
}

// The index of `dir`, read again when somebody else changed the directory since.
DirIndex* current_index(const std::string& dir) {
  auto it = g_index.find(dir);
  if (it == g_index.end()) return build_index(dir);
  timespec now{};
  if (!dir_mtime(dir, now)) {
    g_index.erase(it);
    return nullptr;
  }
  if (!same_time(now, it->second.seen)) {
    ++g_counts.moved;
    return build_index(dir);
  }
  return &it->second;
}

// An unsettled index is read again before it proves a name absent, at most once per period.
bool relist_due(const DirIndex& idx) {
  if (idx.settled) return false;
  long long waited = clock_ns(CLOCK_MONOTONIC) - idx.listed_at;
  return waited >= std::max(settle_ns, 16 * idx.list_cost);
}

bool entry_exists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

// The name of `comp` as it is on disk in `dir`, or "" when no entry matches.
std::string on_disk_name(const std::string& dir, const std::string& comp) {
  if (entry_exists(join(dir, comp))) return comp;
  DirIndex* idx = current_index(dir);
  for (int attempt = 0; idx && attempt < 2; ++attempt) {
    auto it = idx->names.find(lower(comp));
    if (it != idx->names.end()) {
      for (const auto& cand : it->second)
        if (entry_exists(join(dir, cand))) return cand;
      // The index names entries that are gone: read the directory again.
    } else if (!relist_due(*idx)) {
      return "";
    }
    if (attempt == 0) idx = build_index(dir);
  }
  return "";
}

// After own changes in `dir`: when the index was current just before them, it takes them and
// the mtime that followed; otherwise it is read again on its next use.
void own_changes(const std::string& dir, bool was_current,
                 const std::vector<std::pair<std::string, bool>>& edits) {
  auto it = g_index.find(dir);
  if (it == g_index.end()) return;
  timespec now{};
  if (!was_current || !dir_mtime(dir, now)) {
    g_index.erase(it);
    return;
  }
  DirIndex& idx = it->second;
  for (const auto& [name, added] : edits) {
    std::string key = lower(name);
    if (added) {
      idx.names[key].insert(name);
    } else {
      auto found = idx.names.find(key);
      if (found != idx.names.end()) {
        found->second.erase(name);
        if (found->second.empty()) idx.names.erase(found);
      }
    }
  }
  // Our change is as recent as can be: a foreign one could share its timestamp.
  idx.seen = now;
  idx.settled = false;
}

}  // namespace

namespace dos_detail {

IndexChange::IndexChange(const std::string& host) {
  split_host(host, dir, name);
  note_changed_dir(dir);
  auto it = g_index.find(dir);
  timespec now{};
  fresh = it != g_index.end() && dir_mtime(dir, now) && same_time(now, it->second.seen);
}
void IndexChange::added() { own_changes(dir, fresh, {{name, true}}); }
void IndexChange::removed() { own_changes(dir, fresh, {{name, false}}); }

void index_renamed(const IndexChange& from, const IndexChange& to) {
  if (from.dir == to.dir) {
    own_changes(from.dir, from.fresh && to.fresh, {{from.name, false}, {to.name, true}});
  } else {
    own_changes(from.dir, from.fresh, {{from.name, false}});
    own_changes(to.dir, to.fresh, {{to.name, true}});
  }
}

std::string host_child(const std::string& dir, const std::string& name) {
  std::string found = on_disk_name(dir, name);
  return join(dir, found.empty() ? name : found);
}

void index_replace(const std::string& dir, const std::vector<std::string>& names) {
  timespec t{};
  if (!dir_mtime(dir, t)) return;
  auto it = g_index.find(dir);
  // A settled index still current is worth more: this listing was taken before the mtime read.
  if (it != g_index.end() && it->second.settled && same_time(it->second.seen, t)) return;
  DirIndex& idx = g_index[dir];
  fill_names(idx, names);
  idx.seen = t;
  idx.settled = false;
  idx.listed_at = clock_ns(CLOCK_MONOTONIC);
  idx.list_cost = 0;
}

IndexCounts index_counts() { return g_counts; }

}  // namespace dos_detail

void dos_reset_for_tests() {
  g_index.clear();
  g_counts = IndexCounts{};
  g_drives = DriveMap{};
}

// ----- paths ----------------------------------------------------------------------------------

namespace dos_detail {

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

bool dos_host_path(const std::string& dos_text, std::string& host) {
  const std::string& text = dos_text;
  std::string base;  // host directory the components start from
  std::size_t pos = 0;
  std::vector<std::string> comps;
  if (!text_start(text, base, comps, pos)) return false;
  // Components: empty ones ignored, "." and ".." as usual (never above the base).
  std::size_t s = pos;
  while (s < text.size()) {
    std::size_t e = s;
    while (e < text.size() && !is_sep(text[e])) ++e;
    std::string c = text.substr(s, e - s);
    if (c.empty() || c == ".") {
    } else if (c == "..") {
      if (!comps.empty()) comps.pop_back();
    } else {
      comps.push_back(c);
    }
    s = e + 1;
  }
  std::string path = base;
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
  return true;
}

std::string dos_to_host(const std::string& dos_text) {
  std::string host;
  if (!dos_host_path(dos_text, host)) return "";
  return host;
}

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
  if (trailing && out.back() != '\\') out += '\\';
  return out;
}

char dos_current_drive() {
  char letter;
  std::string rest;
  drive_of_host(host_cwd(), letter, rest);
  return letter;
}

std::string dos_current_directory() {
  char letter;
  std::string rest;
  drive_of_host(host_cwd(), letter, rest);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  for (char& c : rest)
    if (c == '/') c = '\\';
  return rest;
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

std::string dos_made_name(const std::string& dos_path) {
  const char* env = std::getenv("BRINDLEX_LOWERCASE");
  if (!env || std::string(env) != "1") return dos_path;
  std::size_t end = dos_path.size();
  while (end > 0 && is_sep(dos_path[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && !is_sep(dos_path[start - 1])) --start;
  if (start == 0 && dos_path.size() >= 2 && dos_path[1] == ':' && end >= 2) start = 2;
  std::string out = dos_path;
  for (std::size_t i = start; i < end; ++i)
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  return out;
}
