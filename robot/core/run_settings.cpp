#include "robot/core/run_settings.h"

#include <string>

namespace {

/// The number of seconds the environment variable gives (up to 7 digits), else `fallback`.
int seconds_from_env(const char* name, int fallback) {
  const std::string text = dos_getenv(name);
  if (text.empty() || text.size() > 7) return fallback;
  int seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    seconds = seconds * 10 + (c - '0');
  }
  return seconds;
}

/// A positive whole number from the environment variable (up to 9 digits), else `fallback`.
long long positive_from_env(const char* name, long long fallback) {
  const std::string text = dos_getenv(name);
  if (text.empty() || text.size() > 9) return fallback;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + (c - '0');
  }
  return value > 0 ? value : fallback;
}

}  // namespace

RunSettings read_run_settings() {
  const RunSettings defaults;
  RunSettings s;
  s.lock_wait_seconds = seconds_from_env("BRINDLEX_LOCK_WAIT", defaults.lock_wait_seconds);
  s.busy_wait_seconds = seconds_from_env("BRINDLEX_BUSY_WAIT", defaults.busy_wait_seconds);
  s.unpack_limits.seconds = static_cast<int>(
      positive_from_env("BRINDLEX_UNPACK_SECONDS", defaults.unpack_limits.seconds));
  s.unpack_limits.file_size =
      positive_from_env("BRINDLEX_UNPACK_FILE_KIB", defaults.unpack_limits.file_size / 1024) *
      1024;
  return s;
}
