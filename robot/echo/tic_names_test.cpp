/*
 * Claims names in scratch directories on the real disk and checks which BRDX number comes out,
 * what the files hold afterwards and that nothing else is left behind. A run starts a directory at
 * a random number, so several tests pin the start through run.tic_names and can then expect an
 * exact name. The number that a claim leaves in that map decides where the next one begins, so the
 * order of calls inside a test matters. The TicNameScheme tests need no disk: they check the
 * conversion between number and name and the walk over taken numbers.
 */
#include "robot/echo/tic_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "robot/echo/echo_run.h"
#include "robot/echo/echo_test_node.h"
#include "robot/platform/dos.h"
#include "tests/support/test_support.h"

namespace {

// Two samples made with the same file name give the same text, so a test can compare a file on
// disk with the text of a second sample.
TicRecord sample_tic(const std::string& file) {
  TicRecord tic;
  GlobalSettings s;
  s.aka_texts.push_back("2:240/1");
  clear_tic(tic, s);
  tic.area = "ECHO1";
  tic.file = file;
  return tic;
}

// The claiming functions join directory and name without adding a separator, so the text must end
// in one.
std::string dir_text(const TempDir& dir) { return dir.path + "/"; }

// Creates an empty file by a direct system call, not through the dos_ functions. O_EXCL makes it
// fail when the name exists already. ASSERT_GE needs a function returning void, and a failure
// leaves only this helper, not the calling test.
void touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

std::string name_of(unsigned number) { return tic_name_of(number); }

// Makes the next name tried in `dir` the given number.
void force_start(EchoRun& run, const std::string& dir, unsigned number) {
  // The key must be the host path, as in space_of. The entry made here also keeps space_of from
  // drawing a random start, which it does only for a directory it has to add.
  run.tic_names[dos_to_host(dir)].next = number;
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
  // Comparing the whole listing as a set proves both that the two files exist and that no third
  // one does.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);

  // The start lies in 0..31999 and the second name is the next number.
  unsigned n = 0;
  ASSERT_TRUE(tic_name_number(first_name, n)) << first_name;
  // The largest draw is 32767, and 32767 * 32000 / 32768 gives 31999 in whole numbers.
  EXPECT_LT(n, 32000u);
  EXPECT_EQ(second_name, name_of(n + 1));
}

TEST(UniqueTicName, SkipsTakenNamesUpwardsAndLeavesThemAlone) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  // Sixteen names, 1000 to 1015, are taken from the pinned start on, so the first free number is
  // 1016: 28 * 36 + 8, which is written 00S8.
  for (unsigned n = 1000; n < 1016; ++n) write_file(dir / name_of(n), "old");
  force_start(run, dir_text(dir), 1000);
  std::string name;
  ASSERT_TRUE(write_unique_tic(run, sample_tic("X.ZIP"), dir_text(dir), name));
  EXPECT_EQ(name, dir_text(dir) + "BRDX00S8.TIC");  // 1016
  for (unsigned n = 1000; n < 1016; ++n) EXPECT_EQ(read_file(dir / name_of(n)), "old");
  EXPECT_EQ(list_dir(dir.path).size(), 17u);
}

TEST(UniqueTicName, NameTakenBetweenCallsIsSkipped) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  // 36 * 36 is the number whose digits read 0100.
  force_start(run, dir_text(dir), 36 * 36);
  std::string name;
  ASSERT_TRUE(write_unique_tic(run, sample_tic("A.ZIP"), dir_text(dir), name));
  EXPECT_EQ(name, dir_text(dir) + "BRDX0100.TIC");
  // The first claim left 0101 as the next number to try, so this file stands exactly in the way of
  // the second claim.
  touch(dir / "BRDX0101.TIC");  // another program, meanwhile
  ASSERT_TRUE(write_unique_tic(run, sample_tic("B.ZIP"), dir_text(dir), name));
  EXPECT_EQ(name, dir_text(dir) + "BRDX0102.TIC");
  // Still empty: the claim passed over the file and did not write into it.
  EXPECT_EQ(read_file(dir / "BRDX0101.TIC"), "");
}

TEST(UniqueTicName, NumbersWrapPastZZZZ) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  write_file(dir / "BRDXZZZZ.TIC", "old");
  // The pinned start is the last number, ZZZZ, and its name is taken, so the search has to go on
  // at 0 instead of ending.
  force_start(run, dir_text(dir), tic_name_count - 1);
  std::string name;
  ASSERT_TRUE(write_unique_tic(run, sample_tic("A.ZIP"), dir_text(dir), name));
  EXPECT_EQ(name, dir_text(dir) + "BRDX0000.TIC");
}

TEST(UniqueTicName, TakenNameWithOtherCaseCounts) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  // On a case-sensitive disk a plain lookup of BRDX0200.TIC would miss this file, and two TICs
  // differing only in case would result.
  write_file(dir / "brdx0200.tic", "old");
  force_start(run, dir_text(dir), 2 * 36 * 36);
  std::string name;
  ASSERT_TRUE(write_unique_tic(run, sample_tic("A.ZIP"), dir_text(dir), name));
  EXPECT_EQ(name, dir_text(dir) + "BRDX0201.TIC");
  EXPECT_EQ(read_file(dir / "brdx0200.tic"), "old");
}

TEST(UniqueTicName, MissingDirectoryFailsAtOnce) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  std::string name = "unchanged";
  // A missing directory has to count as a real failure. Taken for an occupied name, it would send
  // the search through all the numbers and mark the directory full.
  EXPECT_FALSE(write_unique_tic(run, sample_tic("A.ZIP"), dir_text(dir) + "NOWHERE/", name));
  EXPECT_EQ(name, "unchanged");
  EXPECT_TRUE(list_dir(dir.path).empty());
}

TEST(UniqueTicName, TheFormerlyFullRangeIsSkippedFromTheIndex) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  // The random start lies below 32000 and so inside this taken block, whichever number is drawn.
  // The first free number is therefore 65536 without pinning the start.
  for (unsigned n = 0; n < 65536; ++n) touch(dir / name_of(n));
  std::string name;
  ASSERT_TRUE(write_unique_tic(run, sample_tic("A.ZIP"), dir_text(dir), name));
  EXPECT_EQ(name, dir_text(dir) + name_of(65536));
  write_file(dir / "SRC.TIC", "bad");
  ASSERT_TRUE(move_to_unique_tic_name(run, dir / "SRC.TIC", dir_text(dir), name));
  EXPECT_EQ(name, dir_text(dir) + name_of(65537));
  // The 65536 touched files, the written TIC and the moved one make 65538; SRC.TIC is gone because
  // it was moved, not copied.
  EXPECT_EQ(list_dir(dir.path).size(), 65538u);  // no temporary file left
}

TEST(UniqueTicName, ANameSpaceFoundFullFailsEveryLaterClaimAtOnce) {
  // A directory of 1,679,616 files is too dear to make: the run's record says that an earlier
  // claim of the run found every name taken, while the directory holds one TIC.
  EchoNode node;
  const std::string dir = node.run.base.settings.tics_dir;
  write_file(node.dir / "TICS/BRDX0000.TIC", "old");
  write_file(node.dir / "IN/SRC.TIC", "bad");
  // Set under the same host path key that a claim computes from the DOS text; under another key
  // the claims below would find free names and succeed.
  node.run.tic_names[dos_to_host(dir)].full = true;
  std::string name = "unchanged";
  EXPECT_TRUE(tic_names_full(node.run, dir));
  EXPECT_FALSE(write_unique_tic(node.run, sample_tic("A.ZIP"), dir, name));
  EXPECT_FALSE(move_to_unique_tic_name(node.run, dos_from_host(node.dir / "IN/SRC.TIC"), dir, name));
  EXPECT_EQ(name, "unchanged");
  EXPECT_EQ(read_file(node.dir / "IN/SRC.TIC"), "bad");
  EXPECT_EQ(list_dir(node.dir / "TICS"), std::vector<std::string>{"BRDX0000.TIC"});
  // A claim returns as soon as it sees the full flag, before the code that writes the log line, so
  // later claims stay silent.
  EXPECT_EQ(node.log().find("Every TIC name"), std::string::npos) << "told when it was found";
  // Another directory is not full for it.
  EXPECT_FALSE(tic_names_full(node.run, dos_from_host(node.dir / "IN") + "\\"));
  // The flag belongs to one host path, so IN gets a name space of its own and the same source file
  // can now be moved.
  EXPECT_TRUE(move_to_unique_tic_name(node.run, dos_from_host(node.dir / "IN/SRC.TIC"),
                                      dos_from_host(node.dir / "IN") + "\\", name));
}

struct NameCase {
  unsigned number;
  const char* name;
};

TEST(TicNameScheme, NamesRoundTripAndSortAsTheirNumbers) {
  // The rows lie where a digit carries or turns from 9 to A. For example 31999 = 24 * 1296 + 24 *
  // 36 + 31, which gives the digits 0, O, O, V.
  const std::vector<NameCase> cases = {
      {0, "BRDX0000.TIC"},          {9, "BRDX0009.TIC"},       {10, "BRDX000A.TIC"},
      {35, "BRDX000Z.TIC"},         {36, "BRDX0010.TIC"},      {31999, "BRDX0OOV.TIC"},
      {65535, "BRDX1EKF.TIC"},      {65536, "BRDX1EKG.TIC"},   {tic_name_count - 1, "BRDXZZZZ.TIC"},
  };
  std::string before;
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tic_name_of(c.number), c.name);
    unsigned back = 0;
    ASSERT_TRUE(tic_name_number(c.name, back));
    EXPECT_EQ(back, c.number);
    // The order holds because the digits have a fixed width and 0 to 9 come before A to Z in
    // ASCII. The empty text that `before` starts with sorts ahead of the first name.
    EXPECT_LT(before, tic_name_of(c.number));
    before = tic_name_of(c.number);
  }
  EXPECT_GE(tic_name_count, 1000000u);
}

TEST(TicNameScheme, OnlyNamesOfTheSchemeHaveANumber) {
  struct Case {
    const char* name;
    bool numbered;
    unsigned number;
  };
  const std::vector<Case> cases = {
      {"brdx00az.tic", true, 10 * 36 + 35},  // any letter case
      {"BRDX7CFF.TIC", true, ((7 * 36 + 12) * 36 + 15) * 36 + 15},  // an older 4-digit name
      {"BRDX1.TIC", false, 0},     // older names of 1 to 3 hex digits: never made again
      {"BRDXFFF.TIC", false, 0},
      {"BRDX0000.TXT", false, 0},  {"BRDX00_0.TIC", false, 0}, {"BRDX00000.TIC", false, 0},
      {"XRDX0000.TIC", false, 0},  {"BRDX0000.TIC.bxr", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A value that no row expects, so that a refused name which still changed the output would
    // show.
    unsigned number = 12345;
    EXPECT_EQ(tic_name_number(c.name, number), c.numbered);
    EXPECT_EQ(number, c.numbered ? c.number : 12345u);
  }
}

TEST(TicNameScheme, NextUntakenNumberSkipsTakenOnesAndWraps) {
  struct Case {
    const char* what;
    std::vector<bool> taken;
    unsigned next;
    bool found;
    unsigned number;
  };
  // With a count of 4 and a start of 1, the wrapping row asks for 1, 2 and 3 and then 0. The last
  // row finds nothing, and its 99 is the value set before the call.
  const std::vector<Case> cases = {
      {"free at next", {false, false, false, false}, 2, true, 2},
      {"skips upwards", {false, true, true, false}, 1, true, 3},
      {"wraps to the start", {false, true, true, true}, 1, true, 0},
      {"every number taken", {true, true, true, true}, 2, false, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int asked = 0;
    unsigned number = 99;
    EXPECT_EQ(next_untaken_number(c.next, 4,
                                  [&](unsigned n) {
                                    ++asked;
                                    // at() throws for a number outside the table, so a walk past
                                    // the count fails the test.
                                    return c.taken.at(n) == true;
                                  },
                                  number),
              c.found);
    EXPECT_EQ(number, c.number);
    EXPECT_LE(asked, 4) << "each number asked at most once";
  }
}

TEST(UniqueTicName, LowerCaseNamesOnDiskWhenAsked) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  // Held in an optional so that reset() can end the setting before the checks, while both claims
  // run under it.
  std::optional<ScopedEnv> lower_case(std::in_place, "BRINDLEX_LOWERCASE", "1");
  force_start(run, dir_text(dir), 10 * 36 * 36 + 11 * 36 + 12);
  std::string written, moved;
  const bool w = write_unique_tic(run, sample_tic("A.ZIP"), dir_text(dir), written);
  write_file(dir / "IN/REJECT.TIC", "rejected");
  const bool m = move_to_unique_tic_name(run, dir / "IN/REJECT.TIC", dir_text(dir), moved);
  lower_case.reset();
  ASSERT_TRUE(w);
  ASSERT_TRUE(m);
  // The returned names stay upper case: name_out gets the path as built from the number, while the
  // file is made under what dos_made_name returns for it.
  EXPECT_EQ(written, dir_text(dir) + "BRDX0ABC.TIC");
  EXPECT_EQ(moved, dir_text(dir) + "BRDX0ABD.TIC");
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"IN", "brdx0abc.tic", "brdx0abd.tic"}));
  EXPECT_EQ(read_file(dir / "brdx0abd.tic"), "rejected");
}

TEST(MoveToUniqueTicName, MovesUnderTheNextFreeName) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  make_dirs(dir / "BADTICS");
  write_file(dir / "IN/ONE.TIC", "one");
  write_file(dir / "IN/TWO.TIC", "two");
  write_file(dir / "BADTICS/BRDX0051.TIC", "old");
  const std::string bad = dir / "BADTICS/";
  // 5 * 36 is written 0050. The first move takes it and leaves 0051 as the next number, which is
  // occupied, so the second move lands on 0052.
  force_start(run, bad, 5 * 36);
  std::string first, second;
  ASSERT_TRUE(move_to_unique_tic_name(run, dir / "IN/ONE.TIC", bad, first));
  ASSERT_TRUE(move_to_unique_tic_name(run, dir / "IN/TWO.TIC", bad, second));
  EXPECT_EQ(first, bad + "BRDX0050.TIC");
  EXPECT_EQ(second, bad + "BRDX0052.TIC");
  EXPECT_EQ(read_file(dir / "BADTICS/BRDX0050.TIC"), "one");
  EXPECT_EQ(read_file(dir / "BADTICS/BRDX0051.TIC"), "old");
  EXPECT_EQ(read_file(dir / "BADTICS/BRDX0052.TIC"), "two");
  EXPECT_TRUE(list_dir(dir / "IN").empty());
}

TEST(MoveToUniqueTicName, FailureKeepsTheSource) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  write_file(dir / "IN/ONE.TIC", "one");
  std::string name = "unchanged";
  EXPECT_FALSE(move_to_unique_tic_name(run, dir / "IN/ONE.TIC", dir / "NOWHERE/", name));
  // Here the target directory exists and the source does not. This must end the search too, since
  // no other target name could make the move succeed.
  EXPECT_FALSE(move_to_unique_tic_name(run, dir / "IN/MISSING.TIC", dir / "IN/", name));
  EXPECT_EQ(name, "unchanged");
  EXPECT_EQ(list_dir(dir / "IN"), std::vector<std::string>{"ONE.TIC"});
  EXPECT_EQ(read_file(dir / "IN/ONE.TIC"), "one");
}
