// Test scaffolding for the DOS services layer: a scratch node directory mapped as drive D and
// made the working directory, undone afterwards.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "robot/platform/dos.h"
#include "tests/support/test_support.h"

class DosTest : public ::testing::Test {
 protected:
  TempDir tmp;
  std::string old_cwd;

  void SetUp() override {
    char buf[4096];
    old_cwd = getcwd(buf, sizeof buf) ? buf : "/";
    setenv("BRINDLEX_DRIVES", ("C=/,D=" + tmp.path).c_str(), 1);
    unsetenv("BRINDLEX_LOWERCASE");
    dos_reset_for_tests();
    ASSERT_EQ(chdir(tmp.path.c_str()), 0);
    dos_current_directory_changed();
  }
  void TearDown() override {
    if (chdir(old_cwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_cwd;
    dos_current_directory_changed();
    unsetenv("BRINDLEX_DRIVES");
    dos_reset_for_tests();
  }
  std::string at(const std::string& rel) const { return tmp / rel; }
};

/// Runs `fn` with standard output going to a file, and gives what was written.
inline std::string capture_stdout(const std::function<void()>& fn) {
  char name[] = "/tmp/bxout.XXXXXX";
  int fd = mkstemp(name);
  int saved = dup(1);
  dos_flush_console();
  dup2(fd, 1);
  fn();
  dos_flush_console();
  dup2(saved, 1);
  close(saved);
  close(fd);
  std::string out = read_file(name);
  unlink(name);
  return out;
}

/// True when the host directory holds a hidden entry (a temporary file of ours left behind).
inline bool has_hidden_files(const std::string& dir) {
  for (const auto& n : list_dir(dir))
    if (n[0] == '.') return true;
  return false;
}
