// Fault points of the test build: count the file-changing operations, trace them, and make one
// of them fail as on a full disk or end the process right before it, and lower a file limit.
// Built only with BRINDLEX_FAULTS; the shipped program gets the limit as it stands.
#ifdef BRINDLEX_FAULTS

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "robot/platform/dos_internal.h"

namespace {

struct Faults {
  bool loaded = false;
  std::string trace;        // BRINDLEX_FAULT_TRACE: host file, one line per operation
  long long kill_at = 0;    // BRINDLEX_FAULT_KILL_AT: SIGKILL right before this operation
  long long fail_at = 0;    // BRINDLEX_FAULT_FAIL_AT: this operation fails with ENOSPC
  long long fail_from = 0;  // BRINDLEX_FAULT_FAIL_FROM: every one from here on fails
  long long count = 0;
};

Faults g_faults;

long long number_from_env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::atoll(v) : 0;
}

void load() {
  g_faults = Faults{};
  g_faults.loaded = true;
  const char* t = std::getenv("BRINDLEX_FAULT_TRACE");
  g_faults.trace = t ? t : "";
  g_faults.kill_at = number_from_env("BRINDLEX_FAULT_KILL_AT");
  g_faults.fail_at = number_from_env("BRINDLEX_FAULT_FAIL_AT");
  g_faults.fail_from = number_from_env("BRINDLEX_FAULT_FAIL_FROM");
}

// Operations that a full disk makes fail; the others are only counted.
bool can_fail(const char* op) {
  for (const char* f : {"create", "write", "rename", "mkdir"})
    if (std::strcmp(op, f) == 0) return true;
  return false;
}

void trace_line(long long n, const char* op, const std::string& host_path) {
  std::string line = std::to_string(n) + " " + op + " " + host_path + "\n";
  int fd = ::open(g_faults.trace.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
}

}  // namespace

namespace dos_detail {

bool fault_point(const char* op, const std::string& host_path) {
  ErrnoKeeper keep;
  if (!g_faults.loaded) load();
  long long n = ++g_faults.count;
  if (!g_faults.trace.empty()) trace_line(n, op, host_path);
  if (n == g_faults.kill_at) kill(getpid(), SIGKILL);
  if (!can_fail(op)) return false;
  if (n != g_faults.fail_at && (g_faults.fail_from <= 0 || n < g_faults.fail_from)) return false;
  keep.saved = ENOSPC;
  return true;
}

void fault_reset_for_tests() { load(); }

}  // namespace dos_detail

std::size_t dos_read_limit(std::size_t limit) {
  const long long v = number_from_env("BRINDLEX_FAULT_READ_LIMIT");
  return v > 0 ? static_cast<std::size_t>(v) : limit;
}

#else

#include "robot/platform/dos.h"

std::size_t dos_read_limit(std::size_t limit) { return limit; }

#endif
