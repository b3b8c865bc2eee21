/*
 * Checks that changes made through the DOS layer stay pending until dos_flush_changes succeeds,
 * which empties the set of touched directories. That set is shared by the whole process, so a test
 * that needs a known start flushes first.
 */
#include <unistd.h>

#include "robot/platform/dos_test_fixture.h"

namespace {

using FlushTest = DosTest;

// The rows run in order and build on each other: "commit" needs the file that "temp" left in t,
// and "copy" needs the new name from "rename". Flushing after each row keeps one change's mark
// from hiding that the next made none.
TEST_F(FlushTest, EveryKindOfOwnChangeWaitsForTheFlush) {
  write_file(at("old.txt"), "abcdef");
  ASSERT_TRUE(dos_flush_changes());
  EXPECT_FALSE(dos_changes_pending());
  DosTempFile t;
  const std::vector<std::pair<const char*, std::function<bool()>>> changes = {
      {"write", [] { return dos_write_file("A.TXT", "a", false); }},
      {"append", [] { return dos_append_file("A.TXT", "b", false); }},
      {"mkdir", [] { return dos_make_dir("SUB"); }},
      {"dirs", [] { return dos_make_dirs("SUB\\X\\Y"); }},
      {"temp", [&] { return dos_temp_create("SUB\\", "tic", t); }},
      {"commit", [&] { return dos_temp_commit(t, "SUB\\B.TIC", false) == DosResult::ok; }},
      {"exclusive", [] { return dos_create_exclusive("E.MSG", "m") == DosResult::ok; }},
      {"truncate", [] { return dos_truncate("OLD.TXT", 2); }},
      {"rename", [] { return dos_rename("OLD.TXT", "NEW.TXT", false) == DosResult::ok; }},
      {"copy", [] { return dos_copy_file("NEW.TXT", "SUB\\COPY.TXT"); }},
      {"delete", [] { return dos_delete("NEW.TXT"); }},
      {"safely", [] { return dos_write_file_safely("C.CTL", "ctl"); }},
  };
  for (const auto& [what, change] : changes) {
    ASSERT_TRUE(change()) << what;
    EXPECT_TRUE(dos_changes_pending()) << what;
    ASSERT_TRUE(dos_flush_changes()) << what;
    EXPECT_FALSE(dos_changes_pending()) << what;
  }
  // Reads change nothing.
  std::string got;
  ASSERT_TRUE(dos_read_file("SUB\\B.TIC", false, 100, got));
  // B.TIC and COPY.TXT; the directory X is not counted.
  EXPECT_EQ(dos_find_files("SUB\\*.*").size(), 2u);
  EXPECT_FALSE(dos_changes_pending());
}

TEST_F(FlushTest, DirectoriesGoneSinceAreSkipped) {
  ASSERT_TRUE(dos_make_dirs("GONE\\DEEP"));
  ASSERT_TRUE(dos_write_file("GONE\\DEEP\\F.TXT", "x", false));
  // These host calls bypass the layer, so GONE and DEEP stay in the set and the flush meets ENOENT
  // for them.
  ASSERT_EQ(unlink(at("GONE/DEEP/F.TXT").c_str()), 0);
  ASSERT_EQ(rmdir(at("GONE/DEEP").c_str()), 0);
  ASSERT_EQ(rmdir(at("GONE").c_str()), 0);
  EXPECT_TRUE(dos_changes_pending());
  EXPECT_TRUE(dos_flush_changes());
  EXPECT_FALSE(dos_changes_pending());
}

TEST_F(FlushTest, ChangesOnSeveralFileSystemsAreAllFlushed) {
  // /dev/shm is a file system of its own where it exists; /tmp may or may not be.
  if (!dir_exists("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  TempDir shm_dir("/dev/shm");  // removed also when the test fails
  const std::string shm = shm_dir.path;
  setenv("BRINDLEX_DRIVES", ("C=/,D=" + tmp.path + ",E=" + shm).c_str(), 1);
  // The layer keeps the drive map it read earlier; without this call the new E: would not be seen.
  dos_environment_changed();
  ASSERT_TRUE(dos_write_file("D:\\A.TXT", "a", false));
  ASSERT_TRUE(dos_write_file("E:\\B.TXT", "b", false));
  // Each file system is synced once, through the first directory found on it.
  EXPECT_TRUE(dos_flush_changes());
  EXPECT_FALSE(dos_changes_pending());
}

}  // namespace
