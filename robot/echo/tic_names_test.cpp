#include "robot/echo/tic_names.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "robot/core/run.h"
#include "robot/platform/dos.h"
#include "tests/support/test_support.h"

namespace {

// Bit by bit, straight from the polynomial: the yardstick for the table-driven code.
std::uint32_t reference_own_crc(const std::string& data) {
  std::uint32_t reg = 0;
  for (unsigned char byte : data) {
    reg ^= byte;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return reg;
}

std::uint32_t zlib_crc(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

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
void force_start(Run& run, const std::string& dir, unsigned number) {
  run.tic_name_next[dos_to_host(dir)] = number;
}

}  // namespace

TEST(Crc32, KnownValuesInBothKinds) {
  TempDir dir;
  const struct {
    const char* name;
    std::string data;
    std::uint32_t own;
    std::uint32_t zip;
  } rows[] = {
      {"abc", "abc", 0xCA6598D0u, 0x352441C2u},
      {"empty", "", 0, 0},
      {"digits", "123456789", reference_own_crc("123456789"), 0xCBF43926u},
  };
  for (const auto& row : rows) {
    write_file(dir / row.name, row.data);
    EXPECT_EQ(file_crc32(dir / row.name), row.own) << row.name;
    const FileCrcs both = file_crcs(dir / row.name);
    EXPECT_EQ(both.own, row.own) << row.name;
    EXPECT_EQ(both.zip, row.zip) << row.name;
    EXPECT_EQ(both.zip, zlib_crc(row.data)) << row.name;
  }
}

TEST(Crc32, MissingFileGivesZero) {
  TempDir dir;
  EXPECT_EQ(file_crc32(dir / "MISSING.ZIP"), 0u);
  const FileCrcs both = file_crcs(dir / "MISSING.ZIP");
  EXPECT_EQ(both.own, 0u);
  EXPECT_EQ(both.zip, 0u);
}

TEST(Crc32, EveryByteOfLongFilesCountsOnce) {
  // Lengths around the 16-byte steps and the 64 KiB read pieces, and a file of 16,001 bytes.
  TempDir dir;
  const std::size_t lengths[] = {1, 15, 16, 17, 31, 33, 255, 16000, 16001, 65535, 65536,
                                 65537, 200003};
  for (std::size_t n : lengths) {
    const std::string data = random_bytes(n, static_cast<unsigned>(n));
    write_file(dir / "F.BIN", data);
    const FileCrcs both = file_crcs(dir / "F.BIN");
    EXPECT_EQ(both.own, reference_own_crc(data)) << n;
    EXPECT_EQ(both.zip, zlib_crc(data)) << n;
    EXPECT_EQ(file_crc32(dir / "F.BIN"), both.own) << n;
  }
}

TEST(Crc32, SixteenThousandAndOneBytesDifferFromTheFirstSixteenThousand) {
  TempDir dir;
  const std::string data = random_bytes(16001, 7);
  write_file(dir / "LONG.BIN", data);
  write_file(dir / "SHORT.BIN", data.substr(0, 16000));
  EXPECT_NE(file_crc32(dir / "LONG.BIN"), file_crc32(dir / "SHORT.BIN"));
  EXPECT_EQ(file_crc32(dir / "LONG.BIN"), reference_own_crc(data));
  EXPECT_EQ(file_crcs(dir / "LONG.BIN").zip, zlib_crc(data));
}

TEST(Crc32, UpdateContinuesAcrossPiecesAtAnyAlignment) {
  const std::string data = random_bytes(1000, 3);
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  for (std::size_t offset : {0u, 1u, 3u, 7u, 9u}) {
    for (std::size_t cut : {0u, 5u, 16u, 500u}) {
      const std::size_t total = data.size() - offset;
      std::uint32_t reg = crc32_update(0, bytes + offset, cut);
      reg = crc32_update(reg, bytes + offset + cut, total - cut);
      EXPECT_EQ(reg, reference_own_crc(data.substr(offset))) << offset << " " << cut;
      std::uint32_t zip = crc32_update(0xFFFFFFFFu, bytes + offset, total) ^ 0xFFFFFFFFu;
      EXPECT_EQ(zip, zlib_crc(data.substr(offset))) << offset;
    }
  }
}

TEST(Crc32, TicCrcFollowsTheSetting) {
  ::Run run;
  const FileCrcs crcs{0x11111111u, 0x22222222u};
  // The standard CRC-32 unless TICCRC BRINDLEX asks for brindlex's own kind.
  EXPECT_EQ(tic_crc_of(run, crcs), 0x22222222u);
  run.settings.tic_crc_zip = false;
  EXPECT_EQ(tic_crc_of(run, crcs), 0x11111111u);
}

TEST(UniqueTicName, TwoCallsGiveTwoFilesAndNoTemporaryFile) {
  TempDir dir;
  ::Run run;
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
  ::Run run;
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
  ::Run run;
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
  ::Run run;
  write_file(dir / "BRDXFFFF.TIC", "old");
  force_start(run, dir_text(dir), 0xFFFF);
  std::string name;
  ASSERT_TRUE(write_unique_tic(run, sample_tic("A.ZIP"), dir_text(dir), name));
  EXPECT_EQ(name, dir_text(dir) + "BRDX0.TIC");
}

TEST(UniqueTicName, TakenNameWithOtherCaseCounts) {
  TempDir dir;
  ::Run run;
  write_file(dir / "brdx200.tic", "old");
  force_start(run, dir_text(dir), 0x200);
  std::string name;
  ASSERT_TRUE(write_unique_tic(run, sample_tic("A.ZIP"), dir_text(dir), name));
  EXPECT_EQ(name, dir_text(dir) + "BRDX201.TIC");
  EXPECT_EQ(read_file(dir / "brdx200.tic"), "old");
}

TEST(UniqueTicName, MissingDirectoryFailsAtOnce) {
  TempDir dir;
  ::Run run;
  std::string name = "unchanged";
  EXPECT_FALSE(write_unique_tic(run, sample_tic("A.ZIP"), dir_text(dir) + "NOWHERE/", name));
  EXPECT_EQ(name, "unchanged");
  EXPECT_TRUE(list_dir(dir.path).empty());
}

TEST(UniqueTicName, EveryNameTakenFails) {
  TempDir dir;
  ::Run run;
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
  ::Run run;
  ::setenv("BRINDLEX_LOWERCASE", "1", 1);
  force_start(run, dir_text(dir), 0xABC);
  std::string written, moved;
  const bool w = write_unique_tic(run, sample_tic("A.ZIP"), dir_text(dir), written);
  write_file(dir / "IN/REJECT.TIC", "rejected");
  const bool m = move_to_unique_tic_name(run, dir / "IN/REJECT.TIC", dir_text(dir), moved);
  ::unsetenv("BRINDLEX_LOWERCASE");
  ASSERT_TRUE(w);
  ASSERT_TRUE(m);
  EXPECT_EQ(written, dir_text(dir) + "BRDXABC.TIC");
  EXPECT_EQ(moved, dir_text(dir) + "BRDXABD.TIC");
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"IN", "brdxabc.tic", "brdxabd.tic"}));
  EXPECT_EQ(read_file(dir / "brdxabd.tic"), "rejected");
}

TEST(MoveToUniqueTicName, MovesUnderTheNextFreeName) {
  TempDir dir;
  ::Run run;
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
  ::Run run;
  write_file(dir / "IN/ONE.TIC", "one");
  std::string name = "unchanged";
  EXPECT_FALSE(move_to_unique_tic_name(run, dir / "IN/ONE.TIC", dir / "NOWHERE/", name));
  EXPECT_FALSE(move_to_unique_tic_name(run, dir / "IN/MISSING.TIC", dir / "IN/", name));
  EXPECT_EQ(name, "unchanged");
  EXPECT_EQ(list_dir(dir / "IN"), std::vector<std::string>{"ONE.TIC"});
  EXPECT_EQ(read_file(dir / "IN/ONE.TIC"), "one");
}
