// Files: text and binary reads and writes, temporary files, exclusive creates, renames.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

using namespace dos_detail;

namespace dos_detail {

bool write_all(int fd, const char* data, std::size_t size, const std::string& host_path) {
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
  }
  return true;
}

}  // namespace dos_detail

namespace {

// Every temporary file of ours starts so; the lock file (".brindlex.lock") does not.
const char temp_prefix[] = ".brindlex-";

bool close_checked(int fd) {
  if (::close(fd) != 0 && errno != EINTR) return false;
  return true;
}

mode_t current_umask() {
  mode_t m = umask(022);
  umask(m);
  return m;
}

// A new hidden file in host directory `dir`: its fd and host path. It is in the name index
// like any other own create, so that it leaves the index current.
int make_temp(const std::string& dir, std::string& path) {
  std::string tmpl = (dir == "/" ? std::string() : dir) + "/" + temp_prefix + "XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  IndexChange made(tmpl);
  if (fault_point("create", tmpl)) return -1;
  int fd = mkstemp(buf.data());
  if (fd < 0) return -1;
  path = buf.data();
  split_host(path, made.dir, made.name);
  made.added();
  // mkstemp gives 0600; a file of ours gets the usual permissions.
  fchmod(fd, 0666 & ~current_umask());
  return fd;
}

// Removes a file of ours (a temporary file, a half-written one), keeping errno.
void remove_quietly(const std::string& path) {
  ErrnoKeeper keep;
  IndexChange gone(path);
  fault_point("delete", path);
  if (::unlink(path.c_str()) == 0) gone.removed();
}

// Flushes the open file `fd` (the file `path`) to disk.
bool flush_file(int fd, const std::string& path) {
  fault_point("flush", path);
  return fsync(fd) == 0;
}

// Flushes host directory `dir` (its names) to disk; false with errno set when it failed.
bool flush_dir(const std::string& dir) {
  fault_point("flush", dir);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  ErrnoKeeper keep;
  ::close(fd);
  return ok;
}

// Writes `data` to a new temporary file in `dir`. Not flushed: dos_flush_changes does that for
// a whole batch.
bool temp_with_data(const std::string& dir, const std::string& data, std::string& path) {
  ignore_file_size_signal();
  int fd = make_temp(dir, path);
  if (fd < 0) return false;
  if (!write_all(fd, data.data(), data.size(), path)) {
    ErrnoKeeper keep;
    ::close(fd);
    remove_quietly(path);
    path.clear();
    return false;
  }
  if (!close_checked(fd)) {
    remove_quietly(path);
    path.clear();
    return false;
  }
  return true;
}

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
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  // File systems without the flag: a hard link cannot replace either.
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  if (::unlink(from.c_str()) != 0) {
    ErrnoKeeper keep;
    ::unlink(to.c_str());
    return -1;
  }
  return 0;
}

DosResult plain_rename(const std::string& from, const std::string& to, bool replace) {
  if (fault_point("rename", to)) return DosResult::failed;
  int rc = replace ? ::rename(from.c_str(), to.c_str()) : rename_noreplace(from, to);
  if (rc == 0) return DosResult::ok;
  if (!replace && errno == EEXIST) return DosResult::exists;
  return DosResult::failed;
}

bool resolve(const std::string& path, std::string& host) {
  if (!dos_host_path(path, host)) {
    errno = ENOENT;
    return false;
  }
  return true;
}

bool open_write(const std::string& path, int flags, const std::string& data, bool text_mode) {
  ignore_file_size_signal();
  std::string host;
  if (!resolve(path, host)) return false;
  IndexChange change(host);
  if (fault_point("create", host)) return false;
  int fd = ::open(host.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  change.added();  // new or not, the name is there now
  const std::string& bytes = text_mode ? dos_text_bytes(data) : data;
  bool ok = write_all(fd, bytes.data(), bytes.size(), host);
  if (!ok) {
    ErrnoKeeper keep;
    ::close(fd);
    return false;
  }
  return close_checked(fd);
}

}  // namespace

namespace dos_detail {

void ignore_file_size_signal() {
  static bool done = false;
  if (done) return;
  done = true;
  signal(SIGXFSZ, SIG_IGN);
}

DosResult host_rename(const std::string& from, const std::string& to, bool replace) {
  IndexChange gone(from);
  IndexChange made(to);
  DosResult r = plain_rename(from, to, replace);
  if (r == DosResult::ok) {
    index_renamed(gone, made);
    return r;
  }
  if (r == DosResult::exists || errno != EXDEV) return r;

  // Another file system: copy beside the target, flush, put it in place, then drop the source.
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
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
  if (::unlink(from.c_str()) != 0) {
    // The move did not finish: the source stays, the copy goes again.
    remove_quietly(to);
    return DosResult::failed;
  }
  source_gone.removed();
  return DosResult::ok;
}

bool host_copy(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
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

}  // namespace dos_detail

std::string dos_text_bytes(const std::string& data) {
  std::string out;
  out.reserve(data.size() + data.size() / 16);
  for (char c : data) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool dos_read_file(const std::string& path, bool text_mode, std::size_t limit, std::string& out,
                   bool* more) {
  out.clear();
  if (more) *more = false;
  std::string host;
  if (!resolve(path, host)) return false;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) errno = EISDIR;
    ErrnoKeeper keep;
    ::close(fd);
    return false;
  }
  std::vector<char> buf(1 << 16);
  bool done = false;
  while (!done) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ErrnoKeeper keep;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      char c = buf[static_cast<std::size_t>(i)];
      if (text_mode) {
        if (c == '\r') continue;
        if (c == 26) {
          done = true;
          break;
        }
      }
      if (out.size() >= limit) {
        if (more) *more = true;
        done = true;
        break;
      }
      out += c;
    }
  }
  ::close(fd);
  return true;
}

bool dos_read_chunks(const std::string& path, std::size_t chunk_size,
                     const std::function<bool(const char*, std::size_t)>& consume) {
  std::string host;
  if (!resolve(path, host)) return false;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (chunk_size == 0) chunk_size = 1;
  std::vector<char> buf(chunk_size);
  for (;;) {
    // Fill the whole chunk so that consumers see pieces of the promised size.
    std::size_t have = 0;
    bool eof = false;
    while (have < chunk_size) {
      ssize_t n = ::read(fd, buf.data() + have, chunk_size - have);
      if (n < 0) {
        if (errno == EINTR) continue;
        ErrnoKeeper keep;
        ::close(fd);
        return false;
      }
      if (n == 0) {
        eof = true;
        break;
      }
      have += static_cast<std::size_t>(n);
    }
    if (have > 0 && !consume(buf.data(), have)) break;
    if (eof) break;
  }
  ::close(fd);
  return true;
}

bool dos_write_file(const std::string& path, const std::string& data, bool text_mode) {
  return open_write(path, O_TRUNC, data, text_mode);
}

bool dos_append_file(const std::string& path, const std::string& data, bool text_mode) {
  return open_write(path, O_APPEND, data, text_mode);
}

bool dos_write_file_safely(const std::string& path, const std::string& data) {
  std::string host;
  if (!resolve(path, host)) return false;
  // A symbolic link stays: its final target is the file replaced.
  struct stat lst{};
  if (lstat(host.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char* real = realpath(host.c_str(), nullptr);
    if (real) {
      host = real;
      std::free(real);
    } else {
      // A dangling link: write where it points.
      std::string target(PATH_MAX, '\0');
      ssize_t n = readlink(host.c_str(), target.data(), target.size());
      if (n <= 0) return false;
      target.resize(static_cast<std::size_t>(n));
      if (target[0] != '/') {
        std::string d, nm;
        split_host(host, d, nm);
        target = (d == "/" ? "" : d) + "/" + target;
      }
      host = target;
    }
  }
  struct stat old{};
  bool had_old = stat(host.c_str(), &old) == 0;
  if (had_old && S_ISDIR(old.st_mode)) {
    errno = EISDIR;
    return false;
  }
  std::string dir, name, tmp;
  split_host(host, dir, name);
  ignore_file_size_signal();
  int fd = make_temp(dir, tmp);
  if (fd < 0) return false;
  bool ok = write_all(fd, data.data(), data.size(), tmp);
  if (ok && had_old) {
    fchmod(fd, old.st_mode & 07777);
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Not allowed to give it away: the permissions are kept all the same.
    }
  }
  if (ok) ok = flush_file(fd, tmp);
  if (!ok) {
    ErrnoKeeper keep;
    ::close(fd);
    remove_quietly(tmp);
    return false;
  }
  if (!close_checked(fd)) {
    remove_quietly(tmp);
    return false;
  }
  IndexChange tmp_gone(tmp);
  IndexChange made(host);
  if (plain_rename(tmp, host, true) != DosResult::ok) {
    remove_quietly(tmp);
    return false;
  }
  index_renamed(tmp_gone, made);
  // The new name itself goes to disk too; a failure here still leaves the file replaced, and
  // the next dos_flush_changes tries again.
  ErrnoKeeper keep;
  flush_dir(dir);
  return true;
}

bool dos_temp_create(const std::string& dos_dir, const std::string& data, DosTempFile& tmp) {
  tmp.host_path.clear();
  std::string host;
  if (!resolve(dos_dir, host)) return false;
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  if (host.empty()) host = ".";
  return temp_with_data(host, data, tmp.host_path);
}

DosResult dos_temp_commit(DosTempFile& tmp, const std::string& dos_target, bool replace) {
  if (tmp.host_path.empty()) {
    errno = ENOENT;
    return DosResult::failed;
  }
  std::string host;
  if (!resolve(dos_target, host)) return DosResult::failed;
  DosResult r = host_rename(tmp.host_path, host, replace);
  if (r == DosResult::ok) tmp.host_path.clear();
  return r;
}

void dos_temp_discard(DosTempFile& tmp) {
  if (tmp.host_path.empty()) return;
  remove_quietly(tmp.host_path);
  tmp.host_path.clear();
}

DosResult dos_create_exclusive(const std::string& path, const std::string& data) {
  ignore_file_size_signal();
  std::string host;
  if (!resolve(path, host)) return DosResult::failed;
  IndexChange made(host);
  if (fault_point("create", host)) return DosResult::failed;
  int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? DosResult::exists : DosResult::failed;
  made.added();
  bool ok = write_all(fd, data.data(), data.size(), host);
  if (!ok) {
    ErrnoKeeper keep;
    ::close(fd);
    remove_quietly(host);
    return DosResult::failed;
  }
  if (!close_checked(fd)) {
    remove_quietly(host);
    return DosResult::failed;
  }
  return DosResult::ok;
}

bool dos_file_exists(const std::string& path) {
  std::string host;
  if (!dos_host_path(path, host)) return false;
  struct stat st{};
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool dos_is_directory(const std::string& path) {
  std::string host;
  if (!dos_host_path(path, host)) return false;
  struct stat st{};
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

long long dos_file_length(const std::string& path) {
  std::string host;
  if (!dos_host_path(path, host)) return -1;
  struct stat st{};
  if (stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

bool dos_delete(const std::string& path) {
  std::string host;
  if (!resolve(path, host)) return false;
  IndexChange gone(host);
  fault_point("delete", host);
  if (::unlink(host.c_str()) != 0) return false;
  gone.removed();
  return true;
}

namespace dos_detail {

bool host_make_dir(const std::string& host_path) {
  std::string host = host_path;
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  IndexChange made(host);
  if (fault_point("mkdir", host)) return false;
  if (::mkdir(host.c_str(), 0777) == 0) {
    made.added();
    return true;
  }
  if (errno == EEXIST) {
    struct stat st{};
    if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    errno = EEXIST;
  }
  return false;
}

}  // namespace dos_detail

bool dos_make_dir(const std::string& path) {
  std::string host;
  if (!resolve(path, host)) return false;
  return host_make_dir(host);
}

DosResult dos_rename(const std::string& from, const std::string& to, bool replace) {
  std::string hf, ht;
  if (!resolve(from, hf) || !resolve(to, ht)) return DosResult::failed;
  return host_rename(hf, ht, replace);
}

bool dos_copy_file(const std::string& from, const std::string& to) {
  std::string hf, ht;
  if (!resolve(from, hf) || !resolve(to, ht)) return false;
  if (dos_same_file(from, to)) {
    errno = EINVAL;
    return false;
  }
  return host_copy(hf, ht);
}

bool dos_same_file(const std::string& a, const std::string& b) {
  std::string ha, hb;
  if (!dos_host_path(a, ha) || !dos_host_path(b, hb)) return false;
  struct stat sa{}, sb{};
  if (stat(ha.c_str(), &sa) != 0 || stat(hb.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool dos_truncate(const std::string& path, long long length) {
  std::string host;
  if (!resolve(path, host)) return false;
  std::string dir, name;
  split_host(host, dir, name);
  note_changed_dir(dir);
  fault_point("truncate", host);
  return ::truncate(host.c_str(), static_cast<off_t>(length)) == 0;
}

int dos_remove_stale_temps(const std::string& dos_dir) {
  std::string host;
  if (!resolve(dos_dir, host)) return 0;
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  DIR* d = opendir(host.c_str());
  if (!d) return 0;
  std::vector<std::string> stale;
  const std::size_t plen = sizeof temp_prefix - 1;
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, temp_prefix, plen) != 0) continue;
    std::string path = (host == "/" ? std::string() : host) + "/" + e->d_name;
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) stale.push_back(path);
  }
  closedir(d);
  int removed = 0;
  for (const auto& path : stale) {
    IndexChange gone(path);
    fault_point("delete", path);
    if (::unlink(path.c_str()) == 0) {
      gone.removed();
      ++removed;
    }
  }
  return removed;
}
