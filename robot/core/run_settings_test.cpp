/*
 * Checks what read_run_settings makes of the environment, row by row. A ScopedEnv sets the
 * variables for one row before the settings are read, and a null value stands for an unset
 * variable.
 */
#include "robot/core/run_settings.h"

#include <gtest/gtest.h>

#include <utility>

#include "tests/support/test_support.h"

namespace {

TEST(RunSettings, BusyWaitIsTheNumberOfSecondsFromTheEnvironment) {
  const std::pair<const char*, int> rows[] = {
      {nullptr, 60}, {"1", 1}, {"0", 0}, {"120", 120}, {"", 60}, {"2s", 60}, {"-1", 60}};
  for (const auto& [value, seconds] : rows) {
    ScopedEnv env("BRINDLEX_BUSY_WAIT", value);
    EXPECT_EQ(read_run_settings().busy_wait_seconds, seconds) << (value ? value : "(unset)");
  }
}

TEST(RunSettings, LockWaitAndUnpackLimitsFallBackToTheirDefaults) {
  struct Row {
    const char* value;
    int lock_wait;
    int unpack_seconds;
    long long unpack_bytes;
  };
  // One value goes into all three variables, so the rows also show where their rules differ. "0"
  // is a usable wait but no usable limit. "12345678" has eight digits, too many for a wait but not
  // for a limit, and as KiB it gives 12641974272 bytes, more than 32 bits hold.
  const Row rows[] = {{nullptr, 600, 10, 4096LL * 1024},
                      {"3", 3, 3, 3LL * 1024},
                      {"0", 0, 10, 4096LL * 1024},
                      {"12345678", 600, 12345678, 12345678LL * 1024},
                      {"x", 600, 10, 4096LL * 1024}};
  for (const Row& row : rows) {
    ScopedEnv lock("BRINDLEX_LOCK_WAIT", row.value);
    ScopedEnv seconds("BRINDLEX_UNPACK_SECONDS", row.value);
    ScopedEnv kib("BRINDLEX_UNPACK_FILE_KIB", row.value);
    const RunSettings s = read_run_settings();
    const char* shown = row.value ? row.value : "(unset)";
    EXPECT_EQ(s.lock_wait_seconds, row.lock_wait) << shown;
    EXPECT_EQ(s.unpack_limits.seconds, row.unpack_seconds) << shown;
    EXPECT_EQ(s.unpack_limits.file_size, row.unpack_bytes) << shown;
  }
}

}  // namespace
