// The transit clean-up after every toss: a transit file stays while some TIC in TICS names it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

const std::string big_bytes = "PK\3\4 a large file passed on\r\n";

// Builds a small TIC in which only the File line varies, the line that decides which transit file
// stays.
std::string tic_naming(const std::string& file) {
  return "Area BIGFILES\r\nFrom 2:5020/100\r\nTo 2:5020/4\r\nFile " + file + "\r\nCrc 0\r\n";
}

// The first run stores the file in TRANSIT and must keep it, as its own clean-up already sees the
// new TIC. The second finds no TIC and deletes it.
TEST(Transit, TossedFileWaitsUntilItsLastTicHasGone) {
  TossNode node;
  node.setup();
  TicSpec tic;
  tic.area = "BIGFILES";
  tic.file = "BIG.ZIP";
  node.deliver("BIG.TIC", tic, &big_bytes);
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  EXPECT_EQ(node.list("TRANSIT"), (std::vector<std::string>{"BIG.ZIP"}));
  EXPECT_EQ(read_file(node.dir / "TRANSIT/BIG.ZIP"), big_bytes);
  EXPECT_EQ(node.list("TICS").size(), 1u);
  EXPECT_EQ(node.attaches_to(4).size(), 2u);
  EXPECT_NE(r.out.find(msg("TRANSIT") + "\n"), std::string::npos);
  EXPECT_FALSE(node.logged(msg("DELETING", {"BIG.ZIP"})));
  // A file that is only passed on gets no entry in a description list.
  EXPECT_FALSE(node.logged_part(msg("ADDINGDESC", {""})));

  // The mailer has sent the file and deleted the TIC.
  for (const std::string& name : node.list("TICS")) std::remove((node.dir / ("TICS/" + name)).c_str());
  // No new TIC has arrived, so the clean-up must also run when there is nothing to toss.
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_TRUE(node.logged(msg("DELETING", {"BIG.ZIP"})));
  EXPECT_TRUE(node.list("TRANSIT").empty());
}

// Names are matched without regard to case: BIG.ZIP keeps Big.Zip, keep.zip keeps KEEP.ZIP, and
// brdx2.tic counts as a TIC.
TEST(Transit, OnlyFilesThatNoTicNamesAreDeleted) {
  TossNode node;
  node.setup();
  for (const char* name : {"Big.Zip", "other.zip", "KEEP.ZIP", "NOTE.TXT"})
    write_file(node.dir / ("TRANSIT/" + std::string(name)), big_bytes);
  write_file(node.dir / "TICS/BRDX1.TIC", tic_naming("BIG.ZIP"));
  write_file(node.dir / "TICS/brdx2.tic", tic_naming("keep.zip"));
  write_file(node.dir / "TICS/BRDX3.TIC", tic_naming("ELSEWHERE.ZIP"));  // kept nothing here
  // Reading this link at offset 0 fails even for root, which removing file permissions would not
  // achieve. The unreadable TIC must not stop the clean-up.
  ASSERT_EQ(symlink("/proc/self/mem", (node.dir / "TICS/BRDX4.TIC").c_str()), 0);  // unreadable
  write_file(node.dir / "TICS/NOTE.TXT", tic_naming("NOTE.TXT"));  // not a TIC by its name
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  EXPECT_EQ(node.list("TRANSIT"), (std::vector<std::string>{"Big.Zip", "KEEP.ZIP"}));
  EXPECT_TRUE(node.logged(msg("DELETING", {"other.zip"})));
  // The only file naming NOTE.TXT has no TIC extension, so it protects nothing.
  EXPECT_TRUE(node.logged(msg("DELETING", {"NOTE.TXT"})));
  EXPECT_FALSE(node.logged_part(msg("DELETING", {"Big.Zip"})));
  // Three written TICs, the link and NOTE.TXT: the clean-up removes nothing from TICS.
  EXPECT_EQ(node.list("TICS").size(), 5u);
}

// With no TIC left, no name is protected, with or without an extension, but the TRANSIT directory
// itself must remain.
TEST(Transit, EmptyTicsDirectoryDeletesEveryTransitFile) {
  TossNode node;
  node.setup();
  const std::vector<std::string> names = {"A.ZIP", "B.ARJ", "C"};
  for (const std::string& name : names) write_file(node.dir / ("TRANSIT/" + name), big_bytes);
  ASSERT_EQ(node.run().exit_code, 0);
  for (const std::string& name : names) EXPECT_TRUE(node.logged(msg("DELETING", {name}))) << name;
  EXPECT_TRUE(node.list("TRANSIT").empty());
  EXPECT_TRUE(dir_exists(node.dir / "TRANSIT"));
}

// The heading is printed only if there is a transit file to look at; a lone subdirectory neither
// triggers it nor is removed.
TEST(Transit, EmptyTransitDirectoryPrintsNothing) {
  TossNode node;
  node.setup();
  make_dirs(node.dir / "TRANSIT/SUBDIR");  // directories are not transit files
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.find(msg("TRANSIT")), std::string::npos) << r.out;
  EXPECT_TRUE(dir_exists(node.dir / "TRANSIT/SUBDIR"));
}

}  // namespace
