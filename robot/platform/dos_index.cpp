// The name index: for each directory, its names by their lower-case form, so that a name
// written in another letter case is found without reading the directory for every lookup.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

using namespace dos_detail;

namespace {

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

// The directory looked up last: most operations come in runs in one directory, and its path
// is compared faster than hashed. Map nodes stay where they are until erased.
std::string g_last_dir;
DirIndex* g_last = nullptr;

DirIndex* find_index(const std::string& dir) {
  if (g_last != nullptr && g_last_dir == dir) return g_last;
  auto it = g_index.find(dir);
  if (it == g_index.end()) return nullptr;
  g_last_dir = dir;
  g_last = &it->second;
  return g_last;
}

void forget_index(const std::string& dir) {
  g_last = nullptr;
  g_index.erase(dir);
}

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
    joined.reserve(name.size() + 1);
    joined += '/';
    joined += name;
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

// A name that no DOS text stands for is left out, so no lookup by letter case picks it.
void fill_names(DirIndex& idx, const std::vector<std::string>& names) {
  idx.names.clear();
  for (const auto& n : names)
    if (!is_temp_name(n) && is_usable_name(n)) add_name(idx, n);
}

// Reads every name of the open directory `fd`; its mtime (read first) goes to `st`.
bool read_names(int fd, struct stat& st, long long& read_at, std::vector<std::string>& names) {
  read_at = clock_ns(CLOCK_REALTIME);
  if (fstat(fd, &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  // On the stack and not cleared: the kernel fills what it reports, and nothing more is read.
  alignas(dirent64) char buf[1 << 15];
  for (;;) {
    ssize_t n = getdents64(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    for (ssize_t off = 0; off < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf + off);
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
  g_last_dir = dir;
  g_last = &idx;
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
  int fd = ::open(kernel_path(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    forget_index(dir);
    return nullptr;
  }
  return &take_listing(dir, st, read_at, names);
}

// The index of `dir` fit to prove a name absent: read again when the directory changed behind
// its back, or when a change sharing a timestamp we saw could still hide.
DirIndex* checked_index(const std::string& dir, bool& gone) {
  gone = false;
  DirIndex* found = find_index(dir);
  if (found == nullptr) return build_index(dir, gone);
  struct stat st{};
  const bool there = stat(kernel_path(dir), &st) == 0;
  if (!there || !S_ISDIR(st.st_mode)) {
    gone = there || gone_errno(errno);
    forget_index(dir);
    return nullptr;
  }
  DirIndex& idx = *found;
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

// The names of an entry other than `name` itself.
std::vector<std::string> variants_of(const std::string& joined, const std::string& name) {
  std::vector<std::string> out;
  for (auto& n : names_of(joined))
    if (n != name) out.push_back(std::move(n));
  return out;
}

// The names other than `name` itself that equal it without regard to case.
std::vector<std::string> variants_in(const DirIndex& idx, const std::string& name) {
  auto it = idx.names.find(lower(name));
  if (it == idx.names.end()) return {};
  return variants_of(it->second, name);
}

// After own changes in `dir`: when the index was current just before them, it takes them and
// expects the mtime they gave; otherwise it is read again on its next use.
struct OwnEdit {
  const std::string& name;
  bool added;
};

void own_changes(const std::string& dir, bool was_current, long long started,
                 std::initializer_list<OwnEdit> edits) {
  DirIndex* found = find_index(dir);
  if (found == nullptr) return;
  if (!was_current) {
    forget_index(dir);
    return;
  }
  DirIndex& idx = *found;
  idx.own_edits += edits.size();
  for (const OwnEdit& edit : edits) {
    if (is_temp_name(edit.name) || !is_usable_name(edit.name)) continue;
    if (edit.added)
      add_name(idx, edit.name);
    else
      remove_name(idx, edit.name);
  }
  if (!idx.pending) idx.own_lo = started;
  idx.pending = true;
  idx.own_hi = clock_ns(CLOCK_REALTIME);
}

}  // namespace

namespace dos_detail {

std::string on_disk_name(const std::string& dir, const std::string& comp) {
  if (entry_exists(join(dir, comp))) return comp;
  bool gone = false;
  DirIndex* idx = find_index(dir);
  bool checked = idx == nullptr;
  if (checked) idx = build_index(dir, gone);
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

IndexChange::IndexChange(const std::string& host, bool observed) {
  forget_appends(host);
  split_host(host, dir, name);
  note_changed_dir(dir);
  started = clock_ns(CLOCK_REALTIME_COARSE);
  DirIndex* found = find_index(dir);
  if (found == nullptr) return;
  DirIndex& idx = *found;
  // Own changes within one clock tick need one look at the directory: a change by another
  // program in that tick could hide behind our own timestamp whatever we looked at.
  struct stat st{};
  fresh = observed || (idx.pending && idx.own_lo == started) ||
          (stat(kernel_path(dir), &st) == 0 && observe(idx, st));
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
  const DirIndex* idx = find_index(dir);
  if (idx == nullptr) return false;
  auto found = idx->names.find(lower(name));
  return found != idx->names.end() && holds_name(found->second, name);
}

bool index_knows(const std::string& dir, const std::string& name) {
  const DirIndex* idx = find_index(dir);
  return idx != nullptr && idx->names.count(lower(name)) != 0;
}

std::vector<std::string> case_variants(Target& t, bool& gone, bool reread, bool* exact) {
  gone = false;
  t.observed = false;
  if (exact) *exact = false;
  const DirIndex* known_index = find_index(t.dir);
  bool none_known = false;
  if (!reread && known_index != nullptr) {
    auto entry = known_index->names.find(lower(t.name));
    if (entry != known_index->names.end()) {
      if (exact && holds_name(entry->second, t.name)) {
        *exact = true;
        return {};
      }
      std::vector<std::string> known = variants_of(entry->second, t.name);
      if (!known.empty()) return known;
    }
    none_known = true;
  }
  const long long listings = g_counts.listings;
  DirIndex* idx = reread ? build_index(t.dir, gone) : checked_index(t.dir, gone);
  if (!idx) return {};
  t.observed = true;
  // Not read again since the look above: the index still knows no other spelling.
  if (none_known && g_counts.listings == listings) return {};
  return variants_in(*idx, t.name);
}

IndexCounts index_counts() { return g_counts; }

void index_reset() {
  g_last = nullptr;
  g_index.clear();
  g_counts = IndexCounts{};
}

}  // namespace dos_detail
