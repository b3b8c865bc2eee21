/*
 * Moves a file between two mounted file systems through dos_rename. The refused moves must leave
 * the source and the taken target as they were. The finished one must carry content, mode and
 * mtime over and remove the source.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "robot/platform/dos_test_fixture.h"

namespace {

using HostIoTest = DosTest;

TEST_F(HostIoTest, RenameAcrossFileSystemsCopiesThenDeletes) {
  struct stat shm{}, here{};
  if (stat("/dev/shm", &shm) != 0 || stat(tmp.path.c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system at hand";
  TempDir other_dir("/dev/shm");  // removed also when the test fails
  const std::string other = other_dir.path;
  setenv("BRINDLEX_DRIVES", ("D=" + tmp.path + ",E=" + other).c_str(), 1);
  // SetUp mapped only C and D, so the DOS layer is told of the new map before E is used.
  dos_environment_changed();
  write_file(other + "/in.zip", "payload");
  chmod((other + "/in.zip").c_str(), 0640);
  timespec times[2] = {{1000000000, 5}, {1000000000, 5}};
  utimensat(AT_FDCWD, (other + "/in.zip").c_str(), times, 0);
  make_dirs(at("area"));
  write_file(at("area/taken.zip"), "keep");

  EXPECT_EQ(dos_rename("E:\\IN.ZIP", "D:\\AREA\\TAKEN.ZIP", false), DosResult::exists);
  EXPECT_EQ(read_file(at("area/taken.zip")), "keep");
  EXPECT_TRUE(file_exists(other + "/in.zip"));
  EXPECT_EQ(dos_rename("E:\\IN.ZIP", "D:\\NODIR\\IN.ZIP", true), DosResult::failed);
  EXPECT_TRUE(file_exists(other + "/in.zip"));

  ASSERT_EQ(dos_rename("E:\\IN.ZIP", "D:\\AREA\\IN.ZIP", false), DosResult::ok);
  EXPECT_FALSE(file_exists(other + "/in.zip"));
  EXPECT_EQ(read_file(at("area/IN.ZIP")), "payload");
  struct stat st{};
  ASSERT_EQ(stat(at("area/IN.ZIP").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  // The copy is first written under a temporary name in the target's directory, so a leftover
  // would show up here.
  EXPECT_FALSE(has_hidden_files(at("area")));
}

}  // namespace
