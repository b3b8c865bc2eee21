// Operations on the host path of a DOS text, retried in another letter case or in the text's
// directory resolved again when the kept one has gone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

namespace dos_detail {

// After an operation on a new name failed with ENOENT or ENOTDIR: true when the kept directory
// has gone and resolving the text again gave another one, with the name looked up there.
bool dir_gone_again(const std::string& text, Target& t) {
  ErrnoKeeper keep;
  struct stat st{};
  if (stat(kernel_path(t.dir), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  if (!target_again(t)) return false;
  return new_name(text, t);
}

// Tries `op` on each letter-case variant of `t.name` that the index knows (read again once when
// they are all gone). 1: done, `t.name` is that variant; 0: none; -1: `op` failed otherwise.
int on_variants(Target& t, bool& gone, const std::function<bool(const std::string&)>& op) {
  gone = t.whole;
  if (t.whole) return 0;
  const std::string written = t.name;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::string> found = case_variants(t, gone, pass == 1);
    if (found.empty()) break;
    for (const auto& v : found) {
      t.name = v;
      if (op(t.path())) return 1;
      if (errno != ENOENT) return -1;
    }
  }
  t.name = written;
  return 0;
}

// Runs `op` on the host path of a name that must exist: as written, else as the index finds it
// in another letter case, and once more in its directory resolved again when the kept one is
// gone. False with errno set by the last failure.
bool on_existing(const std::string& text, Target& t,
                 const std::function<bool(const std::string&)>& op) {
  if (!target_of(text, t)) {
    errno = ENOENT;
    return false;
  }
  for (int round = 0; round < 2; ++round) {
    if (op(t.path())) return true;
    const int e = errno;
    if (!gone_errno(e)) return false;
    bool gone = false;
    int found = on_variants(t, gone, op);
    if (found != 0) return found > 0;
    if (!gone || !target_again(t)) {
      errno = e;
      return false;
    }
  }
  return false;
}

// Opens a file for writing (`flags` without O_CREAT): the name as written or as on disk in
// another letter case when it exists, else created under the name as written.
int open_creatable(const std::string& text, Target& t, int flags) {
  if (!target_of(text, t)) {
    errno = ENOENT;
    return -1;
  }
  if (fault_point("create", t.path())) return -1;
  int fd = -1;
  auto try_open = [&](const std::string& p) {
    fd = ::open(kernel_path(p), flags | O_CLOEXEC);
    return fd >= 0;
  };
  for (int round = 0; round < 2; ++round) {
    if (try_open(t.path())) return fd;
    const int e = errno;
    if (!gone_errno(e)) return -1;
    bool gone = false;
    int found = on_variants(t, gone, try_open);
    if (found != 0) return fd;
    if (!gone) {
      IndexChange made(t.path(), t.observed);
      fd = ::open(kernel_path(t.path()), flags | O_CREAT | O_CLOEXEC, 0666);
      if (fd >= 0) made.added();
      return fd;
    }
    if (!target_again(t)) {
      errno = e;
      return -1;
    }
  }
  return -1;
}

// Runs `op` (which passes its own fault point) on an existing name resolved first, and once
// more when the name or its kept directory turns out stale.
bool on_resolved(const std::string& text, Target& t,
                 const std::function<bool(const std::string&)>& op) {
  if (!existing_target(text, t)) {
    errno = ENOENT;
    return false;
  }
  if (op(t.path())) return true;
  if (!gone_errno(errno) || !existing_again(t)) return false;
  return op(t.path());
}

// Opens an existing file for reading; -1 with errno set when there is none.
int open_existing(const std::string& path) {
  Target t;
  int fd = -1;
  on_existing(path, t, [&](const std::string& p) {
    fd = ::open(kernel_path(p), O_RDONLY | O_CLOEXEC);
    return fd >= 0;
  });
  return fd;
}

}  // namespace dos_detail
