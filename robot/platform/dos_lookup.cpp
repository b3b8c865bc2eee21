// Operations on the host path of a DOS text, retried in another letter case or in the text's
// directory resolved again when the kept one has gone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

namespace {

using namespace dos_detail;

// How trying the letter-case variants of a name went.
enum class VariantTry {
  done,    // `op` succeeded on a variant, which `t.name` now holds
  none,    // no variant exists (or `op` found each gone)
  failed,  // `op` failed otherwise, errno set
};

// Tries `op` on each letter-case variant of `t.name` that the index knows (read again once when
// they are all gone).
VariantTry on_variants(Target& t, bool& gone, const std::function<bool(const std::string&)>& op) {
  gone = t.whole;
  if (t.whole) return VariantTry::none;
  const std::string written = t.name;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::string> found = case_variants(t, gone, pass == 1);
    if (found.empty()) break;
    for (const auto& v : found) {
      t.name = v;
      if (op(t.path())) return VariantTry::done;
      if (errno != ENOENT) return VariantTry::failed;
    }
  }
  t.name = written;
  return VariantTry::none;
}

}  // namespace

namespace dos_detail {

bool dir_gone_again(const std::string& text, Target& t) {
  ErrnoKeeper keep;
  struct stat st{};
  if (stat(kernel_path(t.dir), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  if (!target_again(t)) return false;
  return new_name(text, t);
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
    const VariantTry found = on_variants(t, gone, op);
    if (found != VariantTry::none) return found == VariantTry::done;
    if (!gone || !target_again(t)) {
      errno = e;
      return false;
    }
  }
  return false;
}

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
    if (on_variants(t, gone, try_open) != VariantTry::none) return fd;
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
