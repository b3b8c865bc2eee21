/*
 * Checks the CRC code against two independent yardsticks: a bitwise loop for brindlex's own kind
 * and zlib for the ZIP kind. The file tests write bytes into a temporary directory, read them back
 * through file_crc32 and file_crcs, and expect both functions to agree. The update test works on
 * memory alone, and the last test covers the choice between the two results.
 */
#include "robot/echo/file_crc.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "robot/echo/echo_run.h"
#include "robot/platform/dos.h"
#include "tests/support/test_support.h"

namespace {

// Bit by bit, straight from the polynomial: the yardstick for the table-driven code.
std::uint32_t reference_own_crc(const std::string& data) {
  std::uint32_t reg = 0;
  for (unsigned char byte : data) {
    reg ^= byte;
    // The lowest bit leaves first, so the polynomial is in its reflected form. Byte 0x80 on a zero
    // register shifts down to 1 in seven steps, and the eighth gives 0xEDB88320.
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return reg;
}

std::uint32_t zlib_crc(const std::string& data) {
  // zlib inverts the register before and after by itself, so the result compares directly with the
  // ZIP kind.
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string random_bytes(std::size_t n, unsigned seed) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

}  // namespace

TEST(Crc32, KnownValuesInBothKinds) {
  TempDir dir;
  // The empty row expects 0 in both kinds: the ZIP register starts as all ones and the final
  // inversion clears it.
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
    // A cut of 0 makes the first call cover no bytes, which must leave the register unchanged.
    for (std::size_t cut : {0u, 5u, 16u, 500u}) {
      const std::size_t total = data.size() - offset;
      std::uint32_t reg = crc32_update(0, bytes + offset, cut);
      reg = crc32_update(reg, bytes + offset + cut, total - cut);
      EXPECT_EQ(reg, reference_own_crc(data.substr(offset))) << offset << " " << cut;
      // Starting from all ones and inverting the result turns the same register routine into the
      // ZIP kind.
      std::uint32_t zip = crc32_update(0xFFFFFFFFu, bytes + offset, total) ^ 0xFFFFFFFFu;
      EXPECT_EQ(zip, zlib_crc(data.substr(offset))) << offset;
    }
  }
}

TEST(Crc32, TicCrcFollowsTheSetting) {
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  // Two different values, so returning the wrong member fails the test.
  const FileCrcs crcs{0x11111111u, 0x22222222u};
  // The standard CRC-32 unless TICCRC BRINDLEX asks for brindlex's own kind.
  EXPECT_EQ(tic_crc_of(run, crcs), 0x22222222u);
  run.base.settings.tic_crc_zip = false;
  EXPECT_EQ(tic_crc_of(run, crcs), 0x11111111u);
}
