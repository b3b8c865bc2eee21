#include "robot/echo/file_crc.h"

#include <array>

#include "robot/core/text.h"
#include "robot/echo/echo_run.h"
#include "robot/platform/dos.h"

namespace {

constexpr std::uint32_t crc_polynomial = 0xEDB88320u;

// crc_tables[0] is the classic byte table; crc_tables[k][i] is the register after byte i
// followed by k zero bytes, which lets a step take eight bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables make_crc_tables() {
  CrcTables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ crc_polynomial : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < t.size(); ++k)
    for (std::size_t i = 0; i < 256; ++i)
      t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
  return t;
}

constexpr CrcTables crc_tables = make_crc_tables();

// Polynomial product modulo the CRC polynomial, both in the reflected bit order.
constexpr std::uint32_t mult_mod_poly(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t m = 1u << 31; m != 0; m >>= 1) {
    if (a & m) product ^= b;
    b = (b & 1) ? (b >> 1) ^ crc_polynomial : b >> 1;
  }
  return product;
}

// x^(8*count) modulo the polynomial: multiplying a register by it feeds `count` zero bytes.
constexpr std::uint32_t zero_bytes_factor(std::uint64_t count) {
  std::uint32_t factor = 1u << 31;  // x^0
  std::uint32_t power = 1u << 23;   // x^8, the shift of one byte; squared on every step
  while (count != 0) {
    if (count & 1) factor = mult_mod_poly(power, factor);
    power = mult_mod_poly(power, power);
    count >>= 1;
  }
  return factor;
}

// The register `reg` after `count` zero bytes.
std::uint32_t crc_after_zeros(std::uint32_t reg, std::uint64_t count) {
  return mult_mod_poly(zero_bytes_factor(count), reg);
}

// Long runs are braided: word k of every round of crc_braids words belongs to register k, so
// the table lookups of several registers overlap. Between two words of one register lie the
// other registers' words, so braid_tables[k][b] is crc_tables[k][b] carried on over that many
// zero bytes.
constexpr std::size_t crc_braids = 4;

constexpr CrcTables make_braid_tables() {
  CrcTables braid{};
  for (std::size_t k = 0; k < 8; ++k)
    for (std::size_t b = 0; b < 256; ++b) {
      std::uint32_t c = crc_tables[k][b];
      for (std::size_t z = 0; z < 8 * (crc_braids - 1); ++z)
        c = crc_tables[0][c & 0xFF] ^ (c >> 8);
      braid[k][b] = c;
    }
  return braid;
}

constexpr auto braid_tables = make_braid_tables();

// Eight bytes at once; t[7 - i] takes byte i. With crc_tables the result is the register
// after the eight bytes, with braid_tables the register at the same word of the next round.
// The register only meets the first four bytes; of the other four, two are looked up
// straight from memory, which balances table loads against shifts on the processor.
inline std::uint32_t crc_step8(const CrcTables& t, std::uint32_t reg, const unsigned char* p) {
  std::uint32_t lo = (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                      static_cast<std::uint32_t>(p[2]) << 16 |
                      static_cast<std::uint32_t>(p[3]) << 24) ^ reg;
  const std::uint32_t mid =
      static_cast<std::uint32_t>(p[4]) | static_cast<std::uint32_t>(p[5]) << 8;
  std::uint32_t r = t[3][mid & 0xFF] ^ t[2][mid >> 8] ^ t[1][p[6]] ^ t[0][p[7]];
  r ^= t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF];
  lo >>= 16;
  return r ^ t[5][lo & 0xFF] ^ t[4][lo >> 8];
}

constexpr std::size_t crc_read_piece = 65536;

}  // namespace

std::uint32_t crc32_update(std::uint32_t reg, const unsigned char* data, std::size_t length) {
  const auto& t = crc_tables;
  constexpr std::size_t round = 8 * crc_braids;
  if (length >= 2 * round) {
    std::uint32_t lane[crc_braids] = {reg};
    std::size_t rounds = length / round;
    for (; rounds > 1; --rounds, data += round)
      for (std::size_t k = 0; k < crc_braids; ++k)
        lane[k] = crc_step8(braid_tables, lane[k], data + 8 * k);
    // The last round joins the registers: each one stands at its word of this round.
    reg = 0;
    for (std::size_t k = 0; k < crc_braids; ++k)
      reg = crc_step8(crc_tables, reg ^ lane[k], data + 8 * k);
    data += round;
    length %= round;
  }
  for (; length >= 8; length -= 8, data += 8) reg = crc_step8(t, reg, data);
  while (length-- > 0) reg = t[0][(reg ^ *data++) & 0xFF] ^ (reg >> 8);
  return reg;
}

FileCrcs file_crcs(const std::string& path) {
  // One register, one pass: the CRC is linear, so the ZIP kind (register started at all ones)
  // differs from ours only by the all-ones start shifted over the length, added at the end.
  std::uint32_t reg = 0;
  std::uint64_t length = 0;
  dos_read_chunks(path, crc_read_piece, [&](const char* data, std::size_t size) {
    reg = crc32_update(reg, reinterpret_cast<const unsigned char*>(data), size);
    length += size;
    return true;
  });
  FileCrcs crcs;
  crcs.own = reg;
  crcs.zip = ~(reg ^ crc_after_zeros(0xFFFFFFFFu, length));
  return crcs;
}

std::string crc_text(std::uint32_t crc) {
  std::string text;
  append_hex(text, crc, true, 8);
  return text;
}

std::uint32_t file_crc32(const std::string& path) { return file_crcs(path).own; }

std::uint32_t tic_crc_of(const EchoRun& run, const FileCrcs& crcs) {
  return run.base.settings.tic_crc_zip ? crcs.zip : crcs.own;
}
