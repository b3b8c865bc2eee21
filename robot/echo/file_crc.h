// CRC-32 of files in both kinds: brindlex's own and that of ZIP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct EchoRun;

/// Both CRCs of one file, computed in one pass: brindlex's own (register from 0, no final
/// inversion) and the CRC-32 of ZIP.
struct FileCrcs {
  std::uint32_t own = 0;
  std::uint32_t zip = 0;
};

/// The CRC register from 0, not inverted: "abc" gives 0xCA6598D0. A file that cannot be opened
/// gives 0.
std::uint32_t file_crc32(const std::string& path);

/// Both kinds of CRC in one read of the file (zeroes when it cannot be opened).
FileCrcs file_crcs(const std::string& path);

/// Continues a CRC over `length` bytes with the register as it stands (no inversion).
std::uint32_t crc32_update(std::uint32_t reg, const unsigned char* data, std::size_t length);

/// A CRC as eight upper-case hexadecimal digits, as records, the dupe list and the log show it.
std::string crc_text(std::uint32_t crc);

/// The CRC that written TICs carry, by the TICCRC setting.
std::uint32_t tic_crc_of(const EchoRun& run, const FileCrcs& crcs);
