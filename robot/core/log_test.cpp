/*
 * Checks that a logged line reaches both the log file, with CR LF, and the console, with a bare
 * LF, and that holding delays only the file. Each test logs to a DOS path made from a temporary
 * directory and captures the console around the calls.
 */
#include "robot/core/log.h"

#include <gtest/gtest.h>

#include "robot/core/run.h"
#include "robot/platform/dos.h"
#include "tests/support/test_support.h"

namespace {

TEST(Log, AppendsDosLinesAndEchoesThem) {
  TempDir dir;
  std::string log = dos_from_host(dir.path) + "\\brindlex.log";
  capture_console();
  log_line(log, "first");
  log_line(log, "");
  log_line(log, "\nafter an empty line");
  log_line(log, "two\nlines");
  std::string console = captured_console();
  EXPECT_EQ(read_file(dir / "brindlex.log"),
            "first\r\n\r\n\r\nafter an empty line\r\ntwo\r\nlines\r\n");
  EXPECT_EQ(console, "first\n\n\nafter an empty line\ntwo\nlines\n");
}

TEST(Log, KeepsWhatTheFileHeld) {
  TempDir dir;
  write_file(dir / "LOG.TXT", "old line\r\n");
  capture_console();
  log_line(dos_from_host(dir.path) + "\\LOG.TXT", "new line");
  captured_console();
  EXPECT_EQ(read_file(dir / "LOG.TXT"), "old line\r\nnew line\r\n");
}

TEST(Log, UnwritableLogStillReachesTheConsole) {
  TempDir dir;
  make_dirs(dir / "brindlex.log");  // a directory where the file is expected
  capture_console();
  log_line(dos_from_host(dir.path) + "\\brindlex.log", "only on the console");
  // The notice about the failed write goes through dos_print_error, so it is not part of the
  // captured text.
  EXPECT_EQ(captured_console(), "only on the console\n");
  EXPECT_TRUE(dir_exists(dir / "brindlex.log"));
}

TEST(Log, LogTextUsesTheRunsLogFile) {
  TempDir dir;
  ::Run run;
  run.settings.log_file = dos_from_host(dir.path) + "\\OTHER.LOG";
  capture_console();
  log_text(run, "session event");
  captured_console();
  EXPECT_EQ(read_file(dir / "OTHER.LOG"), "session event\r\n");
}

TEST(Log, HeldLinesShowAtOnceAndReachTheFileTogether) {
  TempDir dir;
  ::Run run;
  run.settings.log_file = dos_from_host(dir.path) + "\\BRINDLEX.LOG";
  write_file(dir / "BRINDLEX.LOG", "before\r\n");
  capture_console();
  hold_log(run);
  log_text(run, "one");
  log_text(run, "two");
  // Read before the flush, to prove that the held lines are not in the file yet.
  const std::string held = read_file(dir / "BRINDLEX.LOG");
  // The other program's line must survive and come first, so the flush has to append at the file's
  // present end.
  write_file(dir / "BRINDLEX.LOG", held + "another program\r\n");  // appends meanwhile
  flush_log(run);
  // A flush does not end the holding: this line waits for release_log, while "after" is written
  // directly.
  log_text(run, "three");
  release_log(run);
  log_text(run, "after");
  EXPECT_EQ(captured_console(), "one\ntwo\nthree\nafter\n");
  EXPECT_EQ(held, "before\r\n");
  EXPECT_EQ(read_file(dir / "BRINDLEX.LOG"),
            "before\r\nanother program\r\none\r\ntwo\r\nthree\r\nafter\r\n");
}

}  // namespace
