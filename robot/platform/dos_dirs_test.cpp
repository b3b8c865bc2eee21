#include <sys/stat.h>

#include <cerrno>

#include "robot/platform/dos_test_fixture.h"

namespace {

using DirsTest = DosTest;

TEST_F(DirsTest, EveryMissingLevelIsMade) {
  make_dirs(at("fido/in"));
  struct Row {
    const char* text;
    const char* made;  // below the node directory
  };
  const Row rows[] = {
      {"D:\\A\\B\\C", "A/B/C"},
      {"D:\\A\\B\\C\\", "A/B/C"},               // already there
      {"D:/FIDO/IN/New/Deep\\", "fido/in/New/Deep"},  // existing levels in their own case
      {"Rel\\One\\Two", "Rel/One/Two"},         // below the current directory
      {"\\Root\\Level", "Root/Level"},          // root of the current drive (D here)
      {"D:\\P\\.\\Q\\..\\R", "P/R"},
      {"D:\\a\\b\\..\\..\\fido\\X", "fido/X"},
  };
  for (const auto& r : rows) {
    EXPECT_TRUE(dos_make_dirs(r.text)) << r.text;
    EXPECT_TRUE(dir_exists(at(r.made))) << r.text;
  }
  EXPECT_FALSE(dir_exists(at("FIDO")));
  EXPECT_FALSE(dir_exists(at("P/Q")));
  EXPECT_FALSE(dir_exists(at("a")));
  // The name index knows the new levels at once.
  EXPECT_EQ(dos_to_host("D:\\fido\\IN\\new\\DEEP\\F.TIC"), at("fido/in/New/Deep/F.TIC"));
}

TEST_F(DirsTest, NothingIsMadeWithoutItsRoot) {
  write_file(at("plain"), "x");
  std::vector<std::string> before = list_dir(tmp.path);
  struct Row {
    const char* drives;  // BRINDLEX_DRIVES, "" keeps the fixture's
    const char* text;
    int error;
  };
  const std::string missing = tmp / "unmounted";
  const Row rows[] = {
      {"", "Q:\\X\\Y", ENOENT},                  // drive not mapped
      {"", "D:\\PLAIN\\SUB", ENOTDIR},           // a file in the way
      {"", "D:\\PLAIN", ENOTDIR},
      {"", "D:\\..\\ABOVE", EINVAL},             // never above the drive root
      {"", "..\\ABOVE", EINVAL},                 // nor above the current directory
      {"", "SUB\\..\\..\\ABOVE", EINVAL},
      {"missing", "D:\\X\\Y", ENOENT},           // the drive's root is not there
  };
  for (const auto& r : rows) {
    if (std::string(r.drives) == "missing") {
      setenv("BRINDLEX_DRIVES", ("C=/,D=" + missing).c_str(), 1);
      dos_environment_changed();
    }
    errno = 0;
    EXPECT_FALSE(dos_make_dirs(r.text)) << r.text;
    EXPECT_EQ(errno, r.error) << r.text;
    EXPECT_EQ(list_dir(tmp.path), before) << r.text;
  }
  EXPECT_FALSE(dir_exists(missing));
  EXPECT_FALSE(dir_exists(tmp.path + "/../ABOVE"));
}

}  // namespace
