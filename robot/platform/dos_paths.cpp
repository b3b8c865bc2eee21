// Drive map, DOS texts to host paths and back, and the per-directory name index.
#include <dirent.h>
#include <fcntl.h>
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

ErrnoKeeper::ErrnoKeeper() : saved(errno) {}
ErrnoKeeper::~ErrnoKeeper() { errno = saved; }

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

void forget_resolved() {
  g_resolved.cwd_known = false;
  g_resolved.dirs.clear();
  forget_appends("");
}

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
  if (g_drives.built && g_drives.source == (env ? env : "")) return g_drives.roots;
  const std::string text = env ? env : "";
  g_drives.roots.clear();
  forget_resolved();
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
// for each lookup. It stands for the directory as it was at the mtime `seen`: a listing whose
// mtime was read before the names, plus our own changes. An own change is made while the
// mtime is still `seen` (looked at right before it, or in the same clock tick as the own
// change before it), and the mtime that follows is taken as ours when it lies within the clock
// times around the change. Any other mtime is a change by another program: the next lookup
// that misses reads the directory again.
//
// A change stamped with the same time as something we saw cannot be told apart by the mtime.
// So a miss is trusted only when the last listing was taken after the tick of `seen` was over.
// Otherwise the directory is read again: at once when `seen` came from another program (a
// name the mailer wrote right after our look), and for a tick of our own change once that
// tick is over and our own changes since the listing are a quarter of the names, so that
// writing N files into a directory of M costs O(N + M), never a listing per file.

struct DirIndex {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec seen{};          // the directory's mtime that the names stand for
  bool own_seen = false;    // `seen` was set by an own change
  bool pending = false;     // an own change since `seen`, its mtime not read yet
  long long own_lo = 0;     // real-clock range (ns) in which that change's mtime lies
  long long own_hi = 0;
  long long listed_at = 0;  // real clock (ns) just before the last listing read the mtime
  std::size_t own_edits = 0;  // names our own changes added or removed since that listing
  // Lower-case name -> the names on disk that it stands for, in byte order, each after a '/'
  // (which no name holds): one entry, and most often one allocation, per name.
  std::unordered_map<std::string, std::string> names;
};

std::unordered_map<std::string, DirIndex> g_index;
IndexCounts g_counts;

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

// How far apart two changes must be to get different timestamps: a few clock ticks, and more
// on file systems that keep whole seconds only.
long long resolution_ns(const timespec& mtime) {
  return mtime.tv_nsec == 0 ? 2100000000LL : 10000000LL;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

bool gone_errno(int e) { return e == ENOENT || e == ENOTDIR; }

// Whether the directory, as `st` shows it, is still what the index stands for.
bool observe(DirIndex& idx, const struct stat& st) {
  if (st.st_dev != idx.dev || st.st_ino != idx.ino) return false;
  const timespec& m = st.st_mtim;
  if (same_time(m, idx.seen)) {
    idx.pending = false;
    return true;
  }
  if (idx.pending && ns_of(m) >= idx.own_lo && ns_of(m) <= idx.own_hi) {
    idx.seen = m;
    idx.own_seen = true;
    idx.pending = false;
    return true;
  }
  return false;
}

// The names of one entry of DirIndex::names, in order.
std::vector<std::string> names_of(const std::string& joined) {
  std::vector<std::string> out;
  std::size_t start = 1;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    out.push_back(joined.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string joined_names(const std::vector<std::string>& names) {
  std::string joined;
  for (const auto& n : names) joined += "/" + n;
  return joined;
}

bool holds_name(const std::string& joined, const std::string& name) {
  if (name.empty()) return false;
  for (std::size_t at = joined.find(name); at != std::string::npos;
       at = joined.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if (joined[at - 1] == '/' && (end == joined.size() || joined[end] == '/')) return true;
  }
  return false;
}

// Adds `name` to the entry of its lower-case form, keeping the byte order.
void add_name(DirIndex& idx, const std::string& name) {
  std::string& joined = idx.names[lower(name)];
  if (joined.empty()) {
    joined = "/" + name;
    return;
  }
  if (holds_name(joined, name)) return;
  std::vector<std::string> all = names_of(joined);
  all.insert(std::upper_bound(all.begin(), all.end(), name), name);
  joined = joined_names(all);
}

void remove_name(DirIndex& idx, const std::string& name) {
  auto found = idx.names.find(lower(name));
  if (found == idx.names.end() || !holds_name(found->second, name)) return;
  std::vector<std::string> all = names_of(found->second);
  all.erase(std::find(all.begin(), all.end(), name));
  if (all.empty())
    idx.names.erase(found);
  else
    found->second = joined_names(all);
}

void fill_names(DirIndex& idx, const std::vector<std::string>& names) {
  idx.names.clear();
  for (const auto& n : names)
    if (!is_temp_name(n)) add_name(idx, n);
}

// Reads every name of the open directory `fd`; its mtime (read first) goes to `st`.
bool read_names(int fd, struct stat& st, long long& read_at, std::vector<std::string>& names) {
  read_at = clock_ns(CLOCK_REALTIME);
  if (fstat(fd, &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  std::vector<char> buf(1 << 17);
  for (;;) {
    ssize_t n = getdents64(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    for (ssize_t off = 0; off < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf.data() + off);
      off += e->d_reclen;
      const char* d = e->d_name;
      if (d[0] == '.' && (d[1] == '\0' || (d[1] == '.' && d[2] == '\0'))) continue;
      names.emplace_back(d);
    }
  }
}

DirIndex& take_listing(const std::string& dir, const struct stat& st, long long read_at,
                       const std::vector<std::string>& names) {
  ++g_counts.listings;
  DirIndex& idx = g_index[dir];
  bool own = idx.dev == st.st_dev && idx.ino == st.st_ino && idx.own_seen &&
             same_time(idx.seen, st.st_mtim);
  fill_names(idx, names);
  idx.dev = st.st_dev;
  idx.ino = st.st_ino;
  idx.seen = st.st_mtim;
  idx.own_seen = own;
  idx.pending = false;
  idx.listed_at = read_at;
  idx.own_edits = 0;
  return idx;
}

DirIndex* build_index(const std::string& dir, bool& gone) {
  gone = false;
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st{};
  long long read_at = 0;
  std::vector<std::string> names;
  bool ok = fd >= 0 && read_names(fd, st, read_at, names);
  {
    ErrnoKeeper keep;
    if (fd >= 0) ::close(fd);
  }
  if (!ok) {
    gone = gone_errno(errno);
    g_index.erase(dir);
    return nullptr;
  }
  return &take_listing(dir, st, read_at, names);
}

// The index of `dir` fit to prove a name absent: read again when the directory changed behind
// its back, or when a change sharing a timestamp we saw could still hide.
DirIndex* checked_index(const std::string& dir, bool& gone) {
  gone = false;
  auto it = g_index.find(dir);
  if (it == g_index.end()) return build_index(dir, gone);
  struct stat st{};
  const bool there = stat(dir.c_str(), &st) == 0;
  if (!there || !S_ISDIR(st.st_mode)) {
    gone = there || gone_errno(errno);
    g_index.erase(it);
    return nullptr;
  }
  DirIndex& idx = it->second;
  if (!observe(idx, st)) {
    ++g_counts.moved;
    return build_index(dir, gone);
  }
  long long res = resolution_ns(idx.seen);
  if (idx.listed_at - ns_of(idx.seen) >= res) return &idx;  // listed after that tick was over
  if (idx.own_seen) {
    // While the tick of our own change lasts, reading again could not settle it; once it is
    // over, it is read again when our own changes are many against its size, so that the
    // listings stay in proportion to the names written.
    bool tick_over = clock_ns(CLOCK_REALTIME) - ns_of(idx.seen) >= res;
    if (!tick_over || idx.own_edits * 4 < idx.names.size()) return &idx;
  }
  return build_index(dir, gone);
}

bool entry_exists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

// The names other than `name` itself that equal it without regard to case.
std::vector<std::string> variants_in(const DirIndex& idx, const std::string& name) {
  std::vector<std::string> out;
  auto it = idx.names.find(lower(name));
  if (it == idx.names.end()) return out;
  for (auto& n : names_of(it->second))
    if (n != name) out.push_back(std::move(n));
  return out;
}

// The name of `comp` as it is on disk in `dir`, or "" when no entry matches.
std::string on_disk_name(const std::string& dir, const std::string& comp) {
  if (entry_exists(join(dir, comp))) return comp;
  bool gone = false;
  auto it = g_index.find(dir);
  bool checked = it == g_index.end();
  DirIndex* idx = checked ? build_index(dir, gone) : &it->second;
  for (int round = 0; idx && round < 3; ++round) {
    std::vector<std::string> found = variants_in(*idx, comp);
    for (const auto& cand : found)
      if (entry_exists(join(dir, cand))) return cand;
    if (found.empty() && checked) return "";
    // Not yet checked against the disk, or naming entries that are gone: read it again.
    idx = found.empty() ? checked_index(dir, gone) : build_index(dir, gone);
    checked = true;
  }
  return "";
}

// After own changes in `dir`: when the index was current just before them, it takes them and
// expects the mtime they gave; otherwise it is read again on its next use.
void own_changes(const std::string& dir, bool was_current, long long started,
                 const std::vector<std::pair<std::string, bool>>& edits) {
  auto it = g_index.find(dir);
  if (it == g_index.end()) return;
  if (!was_current) {
    g_index.erase(it);
    return;
  }
  DirIndex& idx = it->second;
  idx.own_edits += edits.size();
  for (const auto& [name, added] : edits) {
    if (is_temp_name(name)) continue;
    if (added)
      add_name(idx, name);
    else
      remove_name(idx, name);
  }
  if (!idx.pending) idx.own_lo = started;
  idx.pending = true;
  idx.own_hi = clock_ns(CLOCK_REALTIME);
}

}  // namespace

namespace dos_detail {

std::string host_cwd() {
  if (g_resolved.cwd_known) return g_resolved.cwd;
  std::string buf(4096, '\0');
  for (;;) {
    if (getcwd(buf.data(), buf.size())) {
      g_resolved.cwd = buf.c_str();
      break;
    }
    if (errno != ERANGE) {
      g_resolved.cwd = "/";
      break;
    }
    buf.resize(buf.size() * 2);
  }
  g_resolved.cwd_known = true;
  return g_resolved.cwd;
}

IndexChange::IndexChange(const std::string& host, bool observed) {
  forget_appends(host);
  split_host(host, dir, name);
  note_changed_dir(dir);
  started = clock_ns(CLOCK_REALTIME_COARSE);
  auto it = g_index.find(dir);
  if (it == g_index.end()) return;
  DirIndex& idx = it->second;
  // Own changes within one clock tick need one look at the directory: a change by another
  // program in that tick could hide behind our own timestamp whatever we looked at.
  struct stat st{};
  fresh = observed || (idx.pending && idx.own_lo == started) ||
          (stat(dir.c_str(), &st) == 0 && observe(idx, st));
}
void IndexChange::added() { own_changes(dir, fresh, started, {{name, true}}); }
void IndexChange::removed() { own_changes(dir, fresh, started, {{name, false}}); }

void index_renamed(const IndexChange& from, const IndexChange& to) {
  if (from.dir == to.dir) {
    own_changes(from.dir, from.fresh && to.fresh, std::min(from.started, to.started),
                {{from.name, false}, {to.name, true}});
  } else {
    own_changes(from.dir, from.fresh, from.started, {{from.name, false}});
    own_changes(to.dir, to.fresh, to.started, {{to.name, true}});
  }
}

std::string host_child(const std::string& dir, const std::string& name) {
  std::string found = on_disk_name(dir, name);
  return join(dir, found.empty() ? name : found);
}

bool read_listing(int fd, const std::string& dir, std::vector<std::string>& names) {
  struct stat st{};
  long long read_at = 0;
  if (!read_names(fd, st, read_at, names)) return false;
  take_listing(dir, st, read_at, names);
  return true;
}

bool index_holds(const std::string& dir, const std::string& name) {
  auto it = g_index.find(dir);
  if (it == g_index.end()) return false;
  auto found = it->second.names.find(lower(name));
  return found != it->second.names.end() && holds_name(found->second, name);
}

std::vector<std::string> case_variants(Target& t, bool& gone, bool reread) {
  gone = false;
  t.observed = false;
  auto it = g_index.find(t.dir);
  if (!reread && it != g_index.end()) {
    std::vector<std::string> known = variants_in(it->second, t.name);
    if (!known.empty()) return known;
  }
  DirIndex* idx = reread ? build_index(t.dir, gone) : checked_index(t.dir, gone);
  if (!idx) return {};
  t.observed = true;
  return variants_in(*idx, t.name);
}

IndexCounts index_counts() { return g_counts; }

}  // namespace dos_detail

void dos_current_directory_changed() { forget_resolved(); }

void dos_reset_for_tests() {
  console_reset();
  g_index.clear();
  g_counts = IndexCounts{};
  g_drives = DriveMap{};
  forget_resolved();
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
  t.cached = false;
  if (all_found) g_resolved.dirs[dir_text] = t.dir;
  return true;
}

}  // namespace

namespace dos_detail {

std::string Target::path() const { return whole ? dir : join(dir, name); }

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

bool target_again(Target& t) {
  if (!t.cached) return false;
  g_resolved.dirs.erase(t.dir_text);
  std::string before = t.dir;
  if (!resolve_dir(t.dir_text, t)) return false;
  return t.dir != before;
}

std::string existing_variant(Target& t, bool& gone) {
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::string> found = case_variants(t, gone, pass == 1);
    for (const auto& v : found)
      if (entry_exists(join(t.dir, v))) return v;
    if (found.empty()) return "";
  }
  return "";
}

bool new_name(const std::string& text, Target& t) {
  if (!target_of(text, t)) return false;
  for (int round = 0; round < 2 && !t.whole; ++round) {
    if (index_holds(t.dir, t.name)) return true;
    bool gone = false;
    std::string v = existing_variant(t, gone);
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

bool existing_target(const std::string& text, Target& t) {
  if (!target_of(text, t)) return false;
  for (int round = 0; round < 2 && !t.whole; ++round) {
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

bool existing_again(Target& t) {
  ErrnoKeeper keep;
  const std::string before = t.path();
  struct stat st{};
  if (stat(t.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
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
  if (dos_ends_in_separator(dos_text) && host != "/") host += '/';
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
