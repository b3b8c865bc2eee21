// CRC-32 of files, unique BRDXnnnn.TIC names, and the TICS directory they are written to.
#pragma once

#include <cstdint>
#include <string>

#include "robot/core/settings.h"
#include "robot/echo/tic.h"

struct Run;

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

/// The CRC that written TICs carry, by the TICCRC setting.
std::uint32_t tic_crc_of(const Run& run, const FileCrcs& crcs);

/// Writes the TIC whole under a new name "BRDXnnnn.TIC" in `dir` (a DOS text ending in a
/// backslash, or empty), never replacing a file: true when written (`name_out` holds the DOS
/// path as `dir` followed by the name), false on a failure other than a taken name, or when
/// every name is taken.
bool write_unique_tic(Run& run, const TicRecord& tic, const std::string& dir,
                      std::string& name_out);

/// Moves an existing file into `dir` under a new BRDX name, never replacing a file: true when
/// moved (`name_out` set).
bool move_to_unique_tic_name(Run& run, const std::string& from, const std::string& dir,
                             std::string& name_out);

/// tics_dir ending in a backslash, or "" (the current directory) when it is empty.
std::string tics_directory(const GlobalSettings& settings);

/// Creates tics_dir (a name of our own making) and ends its text in a backslash; an empty one
/// stays empty.
void make_tics_dir(GlobalSettings& settings);
