// Writes that others never see half done: temporary files committed by a rename, whole files
// replaced safely, exclusive creates, and the sweep of temporary files a killed run left.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

using namespace dos_detail;

namespace {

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

// A symbolic link stays: the file to replace is its final target (where a dangling one
// points). False when a link cannot be read.
bool follow_link(std::string& host) {
  struct stat lst{};
  if (lstat(kernel_path(host), &lst) != 0 || !S_ISLNK(lst.st_mode)) return true;
  char* real = realpath(host.c_str(), nullptr);
  if (real) {
    host = real;
    std::free(real);
    return true;
  }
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
  return true;
}

}  // namespace

bool dos_write_file_safely(const std::string& path, const std::string& data) {
  std::string host;
  if (!dos_host_path(path, host)) {
    errno = ENOENT;
    return false;
  }
  if (!follow_link(host)) return false;
  struct stat old{};
  bool had_old = stat(kernel_path(host), &old) == 0;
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
  Target t;
  if (!dir_target(dos_dir, t)) {
    errno = ENOENT;
    return false;
  }
  for (int round = 0; round < 2; ++round) {
    if (temp_with_data(t.dir, data, tmp.host_path)) return true;
    if (!gone_errno(errno) || !target_again(t)) return false;
  }
  return false;
}

DosResult dos_temp_commit(DosTempFile& tmp, const std::string& dos_target, bool replace) {
  if (tmp.host_path.empty()) {
    errno = ENOENT;
    return DosResult::failed;
  }
  Target t;
  if (!new_name(dos_target, t)) {
    errno = ENOENT;
    return DosResult::failed;
  }
  DosResult r = DosResult::failed;
  for (int round = 0; round < 2; ++round) {
    r = host_rename(tmp.host_path, t.path(), replace, t.observed);
    if (r != DosResult::failed || !gone_errno(errno) || !dir_gone_again(dos_target, t)) break;
  }
  if (r == DosResult::ok) tmp.host_path.clear();
  return r;
}

void dos_temp_discard(DosTempFile& tmp) {
  if (tmp.host_path.empty()) return;
  remove_quietly(tmp.host_path);
  tmp.host_path.clear();
}

DosResult dos_create_exclusive(const std::string& path, const std::string& data,
                               const std::function<bool()>& before) {
  ignore_file_size_signal();
  Target t;
  if (!new_name(path, t)) {
    errno = ENOENT;
    return DosResult::failed;
  }
  if (before) {
    // The index was checked against the disk by the lookup: it knows whether the name is taken.
    if (!t.whole && index_holds(t.dir, t.name)) return DosResult::exists;
    if (!before()) return DosResult::failed;
  }
  int fd = -1;
  for (int round = 0; round < 2; ++round) {
    IndexChange made(t.path(), t.observed);
    if (fault_point("create", t.path())) return DosResult::failed;
    fd = ::open(kernel_path(t.path()), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      made.added();
      break;
    }
    if (errno == EEXIST) return DosResult::exists;
    if (!gone_errno(errno) || !dir_gone_again(path, t)) return DosResult::failed;
  }
  if (fd < 0) return DosResult::failed;
  const std::string host = t.path();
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

int dos_remove_stale_temps(const std::string& dos_dir) {
  Target t;
  if (!dir_target(dos_dir, t)) return 0;
  DIR* d = opendir(t.dir.c_str());
  if (!d && gone_errno(errno) && target_again(t)) d = opendir(t.dir.c_str());
  const std::string& host = t.dir;
  if (!d) return 0;
  std::vector<std::string> stale;
  const std::size_t plen = sizeof temp_prefix - 1;
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, temp_prefix, plen) != 0) continue;
    std::string path = (host == "/" ? std::string() : host) + "/" + e->d_name;
    struct stat st{};
    if (lstat(kernel_path(path), &st) == 0 && S_ISREG(st.st_mode)) stale.push_back(path);
  }
  closedir(d);
  int removed = 0;
  for (const auto& path : stale) {
    IndexChange gone(path);
    fault_point("delete", path);
    if (::unlink(kernel_path(path)) == 0) {
      gone.removed();
      ++removed;
    }
  }
  return removed;
}
