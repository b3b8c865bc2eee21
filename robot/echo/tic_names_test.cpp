#include "robot/echo/tic_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "robot/echo/echo_run.h"
#include "robot/platform/dos.h"
#include "tests/support/test_support.h"

namespace {

TicRecord sample_tic(const std::string& file) {
  TicRecord tic;
  GlobalSettings s;
  s.aka_texts.push_back("2:240/1");
  clear_tic(tic, s);
  tic.area = "ECHO1";
  tic.file = file;
  return tic;
}

std::string dir_text(const TempDir& dir) { return dir.path + "/"; }

void touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

std::string name_of(unsigned number) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "BRDX%X.TIC", number);
  return buf;
}

// Makes the next name tried in `dir` the given number.
void force_start(EchoRun& run, const std::string& dir, unsigned number) {
  run.tic_name_next[dos_to_host(dir)] = number;
}

}  // namespace

TEST(UniqueTicName, TwoCallsGiveTwoFilesAndNoTemporaryFile) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  std::string first, second;
  ASSERT_TRUE(write_unique_tic(run, sample_tic("ONE.ZIP"), dir_text(dir), first));
  ASSERT_TRUE(write_unique_tic(run, sample_tic("TWO.ZIP"), dir_text(dir), second));
  EXPECT_NE(first, second);
  const std::string first_name = first.substr(dir_text(dir).size());
  const std::string second_name = second.substr(dir_text(dir).size());
  EXPECT_EQ(read_file(dir / first_name), tic_file_text(sample_tic("ONE.ZIP")));
  EXPECT_EQ(read_file(dir / second_name), tic_file_text(sample_tic("TWO.ZIP")));
  std::set<std::string> expected = {first_name, second_name};
  const auto names = list_dir(dir.path);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);

  // The start lies in 0..31999 and the second name is the next number.
  ASSERT_EQ(first_name.substr(0, 4), "BRDX");
  const unsigned n = static_cast<unsigned>(std::stoul(first_name.substr(4), nullptr, 16));
  EXPECT_LT(n, 32000u);
  EXPECT_EQ(second_name, name_of(n + 1));
}

TEST(UniqueTicName, SkipsTakenNamesUpwardsAndLeavesThemAlone) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  for (unsigned n = 0x7CF0; n <= 0x7CFF; ++n) write_file(dir / name_of(n), "old");
  force_start(run, dir_text(dir), 0x7CF0);
  std::string name;
  ASSERT_TRUE(write_unique_tic(run, sample_tic("X.ZIP"), dir_text(dir), name));
  EXPECT_EQ(name, dir_text(dir) + "BRDX7D00.TIC");
  for (unsigned n = 0x7CF0; n <= 0x7CFF; ++n) EXPECT_EQ(read_file(dir / name_of(n)), "old");
  EXPECT_EQ(list_dir(dir.path).size(), 17u);
}

TEST(UniqueTicName, NameTakenBetweenCallsIsSkipped) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  force_start(run, dir_text(dir), 0x100);
  std::string name;
  ASSERT_TRUE(write_unique_tic(run, sample_tic("A.ZIP"), dir_text(dir), name));
  EXPECT_EQ(name, dir_text(dir) + "BRDX100.TIC");
  touch(dir / "BRDX101.TIC");  // another program, meanwhile
  ASSERT_TRUE(write_unique_tic(run, sample_tic("B.ZIP"), dir_text(dir), name));
  EXPECT_EQ(name, dir_text(dir) + "BRDX102.TIC");
  EXPECT_EQ(read_file(dir / "BRDX101.TIC"), "");
}

TEST(UniqueTicName, NumbersWrapPastFFFF) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  write_file(dir / "BRDXFFFF.TIC", "old");
  force_start(run, dir_text(dir), 0xFFFF);
  std::string name;
  ASSERT_TRUE(write_unique_tic(run, sample_tic("A.ZIP"), dir_text(dir), name));
  EXPECT_EQ(name, dir_text(dir) + "BRDX0.TIC");
}

TEST(UniqueTicName, TakenNameWithOtherCaseCounts) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  write_file(dir / "brdx200.tic", "old");
  force_start(run, dir_text(dir), 0x200);
  std::string name;
  ASSERT_TRUE(write_unique_tic(run, sample_tic("A.ZIP"), dir_text(dir), name));
  EXPECT_EQ(name, dir_text(dir) + "BRDX201.TIC");
  EXPECT_EQ(read_file(dir / "brdx200.tic"), "old");
}

TEST(UniqueTicName, MissingDirectoryFailsAtOnce) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  std::string name = "unchanged";
  EXPECT_FALSE(write_unique_tic(run, sample_tic("A.ZIP"), dir_text(dir) + "NOWHERE/", name));
  EXPECT_EQ(name, "unchanged");
  EXPECT_TRUE(list_dir(dir.path).empty());
}

TEST(UniqueTicName, EveryNameTakenFails) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  for (unsigned n = 0; n < 65536; ++n) touch(dir / name_of(n));
  std::string name = "unchanged";
  EXPECT_FALSE(write_unique_tic(run, sample_tic("A.ZIP"), dir_text(dir), name));
  EXPECT_EQ(name, "unchanged");
  EXPECT_EQ(list_dir(dir.path).size(), 65536u);  // no temporary file left
  write_file(dir / "SRC.TIC", "bad");
  EXPECT_FALSE(move_to_unique_tic_name(run, dir / "SRC.TIC", dir_text(dir), name));
  EXPECT_EQ(read_file(dir / "SRC.TIC"), "bad");
}

TEST(UniqueTicName, LowerCaseNamesOnDiskWhenAsked) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  std::optional<ScopedEnv> lower_case(std::in_place, "BRINDLEX_LOWERCASE", "1");
  force_start(run, dir_text(dir), 0xABC);
  std::string written, moved;
  const bool w = write_unique_tic(run, sample_tic("A.ZIP"), dir_text(dir), written);
  write_file(dir / "IN/REJECT.TIC", "rejected");
  const bool m = move_to_unique_tic_name(run, dir / "IN/REJECT.TIC", dir_text(dir), moved);
  lower_case.reset();
  ASSERT_TRUE(w);
  ASSERT_TRUE(m);
  EXPECT_EQ(written, dir_text(dir) + "BRDXABC.TIC");
  EXPECT_EQ(moved, dir_text(dir) + "BRDXABD.TIC");
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"IN", "brdxabc.tic", "brdxabd.tic"}));
  EXPECT_EQ(read_file(dir / "brdxabd.tic"), "rejected");
}

TEST(MoveToUniqueTicName, MovesUnderTheNextFreeName) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  make_dirs(dir / "BADTICS");
  write_file(dir / "IN/ONE.TIC", "one");
  write_file(dir / "IN/TWO.TIC", "two");
  write_file(dir / "BADTICS/BRDX51.TIC", "old");
  const std::string bad = dir / "BADTICS/";
  force_start(run, bad, 0x50);
  std::string first, second;
  ASSERT_TRUE(move_to_unique_tic_name(run, dir / "IN/ONE.TIC", bad, first));
  ASSERT_TRUE(move_to_unique_tic_name(run, dir / "IN/TWO.TIC", bad, second));
  EXPECT_EQ(first, bad + "BRDX50.TIC");
  EXPECT_EQ(second, bad + "BRDX52.TIC");
  EXPECT_EQ(read_file(dir / "BADTICS/BRDX50.TIC"), "one");
  EXPECT_EQ(read_file(dir / "BADTICS/BRDX51.TIC"), "old");
  EXPECT_EQ(read_file(dir / "BADTICS/BRDX52.TIC"), "two");
  EXPECT_TRUE(list_dir(dir / "IN").empty());
}

TEST(MoveToUniqueTicName, FailureKeepsTheSource) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  write_file(dir / "IN/ONE.TIC", "one");
  std::string name = "unchanged";
  EXPECT_FALSE(move_to_unique_tic_name(run, dir / "IN/ONE.TIC", dir / "NOWHERE/", name));
  EXPECT_FALSE(move_to_unique_tic_name(run, dir / "IN/MISSING.TIC", dir / "IN/", name));
  EXPECT_EQ(name, "unchanged");
  EXPECT_EQ(list_dir(dir / "IN"), std::vector<std::string>{"ONE.TIC"});
  EXPECT_EQ(read_file(dir / "IN/ONE.TIC"), "one");
}
