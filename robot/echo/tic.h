// The TIC file: the text file that travels with every file of a file echo.
#pragma once

#include <cstdint>
#include <string>

#include "robot/core/settings.h"
#include "robot/core/text.h"

struct Run;

/// Largest TIC file that is read (1 MiB); a longer one is refused whole.
constexpr std::size_t tic_file_limit = 1048576;
/// Capacity of the File, LFile and Replaces names of a TIC.
constexpr std::size_t tic_name_capacity = 255;

/// What a directory search for TIC files looks for.
inline const std::string tic_search_pattern = "*.TIC";

struct TicRecord {
  std::string area;
  std::string areadesc;
  std::string origin;
  std::string from;
  std::string to;
  std::string file;
  std::string lfile;  ///< the long name that LFile gives, empty when none
  std::string desc;
  std::string magic;
  std::string replaces;
  TextList ldesc;
  std::uint32_t crc = 0;
  TextList path;
  TextList seenby;
  std::string pw;
  bool has_area = false;  ///< the last Area line had a value
  bool has_file = false;  ///< the last File line had a value
};

/// Resets every field to its default (To: the first configured own address text).
void clear_tic(TicRecord& tic, const GlobalSettings& settings);

/// Reads a TIC file of up to 1 MiB into the cleared record: 1 read, 2 the file cannot be opened
/// or read, 4 it is longer than 1 MiB (for 2 and 4 the record is unchanged).
int read_tic(TicRecord& tic, const std::string& path);

/// Reads the lines of a TIC's bytes into the record, as read_tic reads a file: LF, CR LF or a
/// lone CR end a line, the last line needs none, a Ctrl-Z ends the text, a UTF-8 byte order
/// mark at the start is skipped.
void parse_tic_text(TicRecord& tic, const std::string& raw);

/// Clears the record and reads the TIC into it: 1, 2 or 4 as above (the record is unchanged
/// unless 1).
int read_tic(TicRecord& tic, const std::string& path, const GlobalSettings& settings);

/// The bytes of a TIC file for the record, CR LF line ends.
std::string tic_file_text(const TicRecord& tic);

/// Writes the TIC under a fixed name (such as HATCH.TIC), replacing an older one through a
/// temporary file: 1 written, 2 not. The path is used as given: for a name of the program's
/// own making pass dos_made_name(path).
int write_tic(Run& run, const TicRecord& tic, const std::string& path);
