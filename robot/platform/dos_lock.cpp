// One run per node: the lock file that a run holds while it lives; processes by id.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

using namespace dos_detail;

namespace {

// The lock held; the kernel drops it when the process ends, however it ends.
int g_lock_fd = -1;
std::string g_lock_host;

long long monotonic_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void drop_held_lock() {
  if (g_lock_fd < 0) return;
  ErrnoKeeper keep;
  ::close(g_lock_fd);
  g_lock_fd = -1;
  g_lock_host.clear();
}

}  // namespace

// One lock per process: taking another drops the one held before.
DosLockResult dos_lock_file(const std::string& dos_path, int wait_seconds,
                            const std::function<void()>& on_wait) {
  std::string host;
  if (!dos_host_path(dos_path, host)) {
    errno = ENOENT;
    return DosLockResult::failed;
  }
  if (g_lock_fd >= 0 && host == g_lock_host) return DosLockResult::held;
  drop_held_lock();
  IndexChange made(host);
  if (fault_point("create", host)) return DosLockResult::failed;
  int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return DosLockResult::failed;
  made.added();
  long long deadline = monotonic_ms() + static_cast<long long>(wait_seconds) * 1000;
  bool waited = false;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      ErrnoKeeper keep;
      ::close(fd);
      return DosLockResult::failed;
    }
    if (!waited) {
      waited = true;
      if (on_wait) on_wait();
    }
    long long left = deadline - monotonic_ms();
    if (left <= 0 || dos_stop_requested()) {
      ::close(fd);
      errno = EWOULDBLOCK;
      return DosLockResult::timed_out;
    }
    dos_sleep_ms(static_cast<int>(left < 100 ? left : 100));
  }
  g_lock_fd = fd;
  g_lock_host = host;
  return DosLockResult::held;
}

bool dos_lock_note(const std::string& data) {
  if (g_lock_fd < 0) {
    errno = EBADF;
    return false;
  }
  std::string dir, name;
  split_host(g_lock_host, dir, name);
  note_changed_dir(dir);
  // The new note is written before the old one is cut back, so a kill in between never leaves
  // an empty file where a run's name was meant: the next run then takes that run as unfinished.
  if (lseek(g_lock_fd, 0, SEEK_SET) != 0) return false;
  if (!write_all(g_lock_fd, data.data(), data.size(), g_lock_host)) return false;
  fault_point("truncate", g_lock_host);
  return ftruncate(g_lock_fd, static_cast<off_t>(data.size())) == 0;
}

long dos_process_id() {
  // Asked once per flag a run makes; a child that dos_run forks execs at once and never asks.
  static const long pid = static_cast<long>(getpid());
  return pid;
}

bool dos_process_alive(long pid) {
  if (pid <= 0 || static_cast<long>(static_cast<pid_t>(pid)) != pid) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
