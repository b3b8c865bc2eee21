// The TIC file: the text file that travels with every file of a file echo.
#pragma once

#include <cstdint>
#include <string>

#include "robot/core/settings.h"
#include "robot/core/text.h"

struct EchoRun;

/// Largest TIC file that is read (1 MiB); a longer one is refused whole.
constexpr std::size_t tic_file_limit = 1048576;
/// Capacity of the File, LFile and Replaces names of a TIC.
constexpr std::size_t tic_name_capacity = 255;

/// LDesc lines a TIC keeps (the rest are dropped), and the most bytes of one of them; a line
/// is also cut to the capacity of a text line (127 characters), which is within it.
constexpr std::size_t ldesc_line_limit = 64;
constexpr std::size_t ldesc_width_limit = 255;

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

/// How reading a TIC ended.
enum class TicRead {
  read,        ///< the record holds the TIC
  unreadable,  ///< the file could not be read
  too_long,    ///< the file is longer than 1 MiB
};

/// Reads a TIC file of up to 1 MiB into the cleared record; for unreadable and too_long
/// (longer than 1 MiB) the record is unchanged. `bytes`, when given, gets the file as read.
TicRead read_tic(TicRecord& tic, const std::string& path, std::string* bytes = nullptr);

/// Reads the lines of a TIC's bytes into the record, as read_tic reads a file: LF, CR LF or a
/// lone CR end a line, the last line needs none, a Ctrl-Z ends the text, a UTF-8 byte order
/// mark at the start is skipped.
void parse_tic_text(TicRecord& tic, const std::string& raw);

/// Clears the record and reads the TIC into it, as above (the record is unchanged unless
/// read).
TicRead read_tic(TicRecord& tic, const std::string& path, const GlobalSettings& settings);

/// The bytes of a TIC file for the record, CR LF line ends.
std::string tic_file_text(const TicRecord& tic);

/// A TIC's text cut around the lines that differ from link to link (To and Pw), so that a file
/// sent to many links formats its shared lines, its SeenBy lines above all, once.
struct TicTextParts {
  std::string head;  ///< the lines before To
  std::string body;  ///< the lines from File to Crc
};

/// The parts of the record's text; `tic_text_for(parts, tic.to, tic.pw)` is its whole text.
TicTextParts tic_text_parts(const TicRecord& tic);

/// The text of the TIC whose parts are given, to `to` with the password `pw` ("" for none).
std::string tic_text_for(const TicTextParts& parts, const std::string& to, const std::string& pw);

/// The most bytes a TIC sent on for this one to `links` links can have: its text with the
/// From, To, Areadesc and Pw that sending puts in, the Path line and a SeenBy line per link and
/// for ourselves added.
std::size_t forwarded_tic_size_bound(const TicRecord& tic, std::size_t links);

/// Writes the TIC under a fixed name (such as HATCH.TIC), replacing an older one through a
/// temporary file; false when it was not written. The path is used as given: for a name of the
/// program's own making pass dos_made_name(path).
bool write_tic(EchoRun& run, const TicRecord& tic, const std::string& path);
