// Appends of whole lines, and the descriptors kept open for the files appended to lately.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

using namespace dos_detail;

namespace {

// Appends all bytes through `fd` (open with O_APPEND). A write that fails part way is cut off
// again, so that a failed append never leaves half a line behind; the file is ours alone while
// the run holds the node, so what follows our bytes is only what we wrote.
bool append_whole(int fd, const std::string& bytes, const std::string& host) {
  std::size_t written = 0;
  if (write_all(fd, bytes.data(), bytes.size(), host, &written)) return true;
  if (written > 0) {
    ErrnoKeeper keep;
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end >= static_cast<off_t>(written)) {
      const int cut = ::ftruncate(fd, end - static_cast<off_t>(written));
      (void)cut;  // nothing more to do when even that fails
    }
  }
  return false;
}

// Files appended to lately stay open, so that the next append to the same text is one stat
// (still the same file under that name?) and one write, or for the program's own files only
// the write within a second of the last look. Any own change of the name, a change of
// directory or drive map, and a command run by the layer drop them.
struct KeptAppend {
  std::string text;  // the DOS text appended to
  std::string host;  // the host path it was opened as
  std::string dir;   // its host directory
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  long long looked_at = 0;  // the second of the last look at the name
};

long long coarse_second() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return static_cast<long long>(t.tv_sec);
}

std::vector<KeptAppend> g_kept;
const std::size_t kept_most = 16;

void drop_kept(std::size_t i) {
  ErrnoKeeper keep;
  ::close(g_kept[i].fd);
  g_kept.erase(g_kept.begin() + static_cast<std::ptrdiff_t>(i));
}

// How an append through a kept descriptor went.
enum class KeptAppendTry {
  appended,   // the bytes went out through the descriptor kept for the text
  none_kept,  // no descriptor is kept for it (a stale one was dropped)
  failed,     // the write failed, errno set
};

// Appends through the descriptor kept for `path`, when one is kept and the name still stands
// for its file.
KeptAppendTry append_kept(const std::string& path, const std::string& bytes, DosAppendCheck check) {
  for (std::size_t i = 0; i < g_kept.size(); ++i) {
    if (g_kept[i].text != path) continue;
    KeptAppend& k = g_kept[i];
    const long long now = coarse_second();
    if (check == DosAppendCheck::every_append || k.looked_at != now) {
      struct stat st{};
      if (stat(kernel_path(k.host), &st) != 0 || st.st_dev != k.dev || st.st_ino != k.ino) {
        drop_kept(i);
        return KeptAppendTry::none_kept;
      }
      k.looked_at = now;
    }
    note_changed_dir(k.dir);
    if (fault_point("create", k.host)) return KeptAppendTry::failed;
    if (!append_whole(k.fd, bytes, k.host)) {
      drop_kept(i);
      return KeptAppendTry::failed;
    }
    // The latest used go last, the oldest is the first to close.
    std::rotate(g_kept.begin() + static_cast<std::ptrdiff_t>(i),
                g_kept.begin() + static_cast<std::ptrdiff_t>(i) + 1, g_kept.end());
    return KeptAppendTry::appended;
  }
  return KeptAppendTry::none_kept;
}

}  // namespace

namespace dos_detail {

void forget_appends(const std::string& host) {
  for (std::size_t i = g_kept.size(); i-- > 0;)
    if (host.empty() || g_kept[i].host == host) drop_kept(i);
}

}  // namespace dos_detail

bool dos_append_file(const std::string& path, const std::string& data, bool text_mode,
                     DosAppendCheck check) {
  ignore_file_size_signal();
  const std::string converted = text_mode ? dos_text_bytes(data) : std::string();
  const std::string& bytes = text_mode ? converted : data;
  const KeptAppendTry kept = append_kept(path, bytes, check);
  if (kept != KeptAppendTry::none_kept) return kept == KeptAppendTry::appended;
  Target t;
  int fd = open_creatable(path, t, O_WRONLY | O_APPEND);
  if (fd < 0) return false;
  Target as_written;
  const std::string written_path = target_of(path, as_written) ? as_written.path() : "";
  note_changed_dir(t.dir);
  if (!append_whole(fd, bytes, t.path())) {
    ErrnoKeeper keep;
    ::close(fd);
    return false;
  }
  // Kept only under the name as written: an exact name that appears later must win over a
  // name found in another letter case.
  struct stat st{};
  if (t.whole || t.path() != written_path || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return close_checked(fd);
  if (g_kept.size() >= kept_most) drop_kept(0);
  g_kept.push_back(
      KeptAppend{path, t.path(), t.dir, fd, st.st_dev, st.st_ino, coarse_second()});
  return true;
}

void dos_append_done(const std::string& path) {
  for (std::size_t i = g_kept.size(); i-- > 0;)
    if (g_kept[i].text == path) drop_kept(i);
}

bool dos_append_after_line(const std::string& path, const std::string& data) {
  ignore_file_size_signal();
  Target t;
  // Read and appended through one descriptor: one open, one look at the end, one write.
  int fd = open_creatable(path, t, O_RDWR | O_APPEND);
  if (fd < 0) return false;
  const std::string host = t.path();
  note_changed_dir(t.dir);
  struct stat st{};
  char last = '\n';
  bool ok = fstat(fd, &st) == 0;
  if (ok && st.st_size > 0) ok = ::pread(fd, &last, 1, st.st_size - 1) == 1;
  const std::string bytes = last == '\n' ? data : "\n" + data;
  ok = ok && append_whole(fd, bytes, host);
  if (!ok) {
    ErrnoKeeper keep;
    ::close(fd);
    if (st.st_size == 0 && st.st_nlink > 0) {
      IndexChange gone(host);
      if (::unlink(kernel_path(host)) == 0) gone.removed();
    }
    return false;
  }
  return close_checked(fd);
}
