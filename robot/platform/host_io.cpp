// Host file primitives: whole writes, checked closes, flushes, temporary files, renames with
// and without replacement, and moves and copies across file systems.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

namespace dos_detail {

ErrnoKeeper::ErrnoKeeper() : saved(errno) {}
ErrnoKeeper::~ErrnoKeeper() { errno = saved; }

bool write_all(int fd, const char* data, std::size_t size, const std::string& host_path,
               std::size_t* written) {
  if (written) *written = 0;
  if (fault_point("write", host_path)) return false;
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    if (written) *written += static_cast<std::size_t>(n);
  }
  return true;
}

bool close_checked(int fd) {
  if (::close(fd) != 0 && errno != EINTR) return false;
  return true;
}

}  // namespace dos_detail

namespace {

// A random tail for a temporary name: the generator is seeded once per process.
std::string temp_tail() {
  static unsigned long long state = 0;
  if (state == 0) {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    state = (static_cast<unsigned long long>(t.tv_sec) * 1000000000ULL + t.tv_nsec) ^
            (static_cast<unsigned long long>(getpid()) << 32) ^ 0x9E3779B97F4A7C15ULL;
  }
  static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  state += 0x9E3779B97F4A7C15ULL;
  unsigned long long z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  std::string tail;
  for (int i = 0; i < 8; ++i, z /= 62) tail += chars[z % 62];
  return tail;
}

}  // namespace

namespace dos_detail {

// The name index counts it as an own change of the directory; its name it need not keep.
int make_temp(const std::string& dir, std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path.clear();
    if (dir != "/") path += dir;
    path += '/';
    path += temp_prefix;
    path += temp_tail();
    IndexChange made(path);
    if (fault_point("create", path)) return -1;
    int fd = ::open(kernel_path(path), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      made.added();
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

void remove_quietly(const std::string& path) {
  ErrnoKeeper keep;
  IndexChange gone(path);
  fault_point("delete", path);
  if (::unlink(kernel_path(path)) == 0) gone.removed();
}

bool flush_file(int fd, const std::string& path) {
  fault_point("flush", path);
  return fsync(fd) == 0;
}

bool flush_dir(const std::string& dir) {
  fault_point("flush", dir);
  int fd = ::open(kernel_path(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  ErrnoKeeper keep;
  ::close(fd);
  return ok;
}

}  // namespace dos_detail

namespace {

using namespace dos_detail;

// Copies the open file `in` into a new temporary file in `dir`, with mode and mtime of `st`.
bool temp_copy(int in, const struct stat& st, const std::string& dir, std::string& path) {
  ignore_file_size_signal();
  int out = make_temp(dir, path);
  if (out < 0) return false;
  bool ok = true;
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!write_all(out, buf.data(), static_cast<std::size_t>(n), path)) {
      ok = false;
      break;
    }
  }
  if (ok) {
    fchmod(out, st.st_mode & 07777);
    timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    ok = flush_file(out, path);
  }
  if (!ok) {
    ErrnoKeeper keep;
    ::close(out);
    remove_quietly(path);
    path.clear();
    return false;
  }
  if (!close_checked(out)) {
    remove_quietly(path);
    path.clear();
    return false;
  }
  return true;
}

// Renames without replacement: EEXIST when the target is taken.
int rename_noreplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, kernel_path(from), AT_FDCWD, kernel_path(to), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  // File systems without the flag: a hard link cannot replace either.
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  if (::unlink(kernel_path(from)) != 0) {
    ErrnoKeeper keep;
    ::unlink(kernel_path(to));
    return -1;
  }
  return 0;
}

bool same_dir(const std::string& a, const std::string& b) {
  return host_dir_view(a) == host_dir_view(b);
}

}  // namespace

namespace dos_detail {

DosResult plain_rename(const std::string& from, const std::string& to, bool replace) {
  if (fault_point("rename", to)) return DosResult::failed;
  int rc = replace ? ::rename(kernel_path(from), kernel_path(to)) : rename_noreplace(from, to);
  if (rc == 0) return DosResult::ok;
  if (!replace && errno == EEXIST) return DosResult::exists;
  return DosResult::failed;
}

void ignore_file_size_signal() {
  static bool done = false;
  if (done) return;
  done = true;
  signal(SIGXFSZ, SIG_IGN);
}

DosResult host_rename(const std::string& from, const std::string& to, bool replace,
                      bool observed_to) {
  IndexChange gone(from, observed_to && same_dir(from, to));
  IndexChange made(to, observed_to);
  DosResult r = plain_rename(from, to, replace);
  if (r == DosResult::ok) {
    index_renamed(gone, made);
    return r;
  }
  if (r == DosResult::exists || errno != EXDEV) return r;

  // Another file system: copy beside the target, flush, put it in place, then drop the source.
  int in = ::open(kernel_path(from), O_RDONLY | O_CLOEXEC);
  if (in < 0) return DosResult::failed;
  struct stat st{};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ErrnoKeeper keep;
    if (errno == 0) errno = EISDIR;
    ::close(in);
    return DosResult::failed;
  }
  std::string dir, name, tmp;
  split_host(to, dir, name);
  bool copied = temp_copy(in, st, dir, tmp);
  {
    ErrnoKeeper keep;
    ::close(in);
  }
  if (!copied) return DosResult::failed;
  IndexChange tmp_gone(tmp);
  IndexChange placed(to);
  r = plain_rename(tmp, to, replace);
  if (r != DosResult::ok) {
    remove_quietly(tmp);
    return r;
  }
  index_renamed(tmp_gone, placed);
  // The new name must be on disk before the source goes, or a crash could lose both. When it
  // cannot be flushed, both stay: a copy too many, but nothing lost.
  if (!flush_dir(dir)) return DosResult::failed;
  IndexChange source_gone(from);
  fault_point("delete", from);
  if (::unlink(kernel_path(from)) != 0) {
    // The move did not finish: the source stays, the copy goes again.
    remove_quietly(to);
    return DosResult::failed;
  }
  source_gone.removed();
  return DosResult::ok;
}

bool host_copy(const std::string& from, const std::string& to) {
  int in = ::open(kernel_path(from), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st{};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (errno == 0 || S_ISDIR(st.st_mode)) errno = EISDIR;
    ErrnoKeeper keep;
    ::close(in);
    return false;
  }
  std::string dir, name, tmp;
  split_host(to, dir, name);
  bool copied = temp_copy(in, st, dir, tmp);
  {
    ErrnoKeeper keep;
    ::close(in);
  }
  if (!copied) return false;
  IndexChange tmp_gone(tmp);
  IndexChange made(to);
  if (plain_rename(tmp, to, true) != DosResult::ok) {
    remove_quietly(tmp);
    return false;
  }
  index_renamed(tmp_gone, made);
  return true;
}

bool host_make_dir(const std::string& host_path, bool observed) {
  std::string host = host_path;
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  IndexChange made(host, observed);
  if (fault_point("mkdir", host)) return false;
  if (::mkdir(kernel_path(host), 0777) == 0) {
    made.added();
    return true;
  }
  if (errno == EEXIST) {
    struct stat st{};
    if (stat(kernel_path(host), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    errno = EEXIST;
  }
  return false;
}

}  // namespace dos_detail
