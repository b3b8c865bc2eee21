// Unique TIC names for the TICs the program writes: "BRDX", four base-36 digits, ".TIC".
#pragma once

#include <functional>
#include <string>

#include "robot/echo/tic.h"

struct EchoRun;

/// How many names the scheme holds: 36^4.
constexpr unsigned tic_name_count = 36u * 36u * 36u * 36u;

/// What a run knows of the TIC names of one directory.
struct TicNameSpace {
  unsigned next = 0;  ///< the number to try first
  bool full = false;  ///< every name is taken: the run claims no more here
};

/// The name of a number below tic_name_count: "BRDX0000.TIC" .. "BRDXZZZZ.TIC", upper case, so
/// that names sort as their numbers.
std::string tic_name_of(unsigned number);

/// The number of a name that tic_name_of makes (any letter case); false for any other name,
/// such as the older "BRDX" names with one to three hexadecimal digits.
bool tic_name_number(const std::string& name, unsigned& number);

/// The first number from `next` upwards (wrapping at `count`) for which `taken` is false: true
/// with `number` set, false when all `count` are taken.
bool next_untaken_number(unsigned next, unsigned count,
                         const std::function<bool(unsigned)>& taken, unsigned& number);

/// Writes the TIC under a new name "BRDXnnnn.TIC" in `dir` (a DOS text ending in a backslash,
/// or empty), never replacing a file: true when written whole (`name_out` holds the DOS path
/// as `dir` followed by the name), false (nothing left behind) on a failure other than a taken
/// name, or when every name is taken. Write what names the TIC only after it. `before`, when
/// given, is told each free name right before the TIC is made under it (so that a run killed
/// while making it leaves a name that someone knows); false from it ends the write.
bool write_unique_tic(EchoRun& run, const TicRecord& tic, const std::string& dir,
                      std::string& name_out,
                      const std::function<bool(const std::string&)>& before = {});

/// As write_unique_tic, for a TIC whose text is made already.
bool write_unique_tic_text(EchoRun& run, const std::string& text, const std::string& dir,
                           std::string& name_out,
                           const std::function<bool(const std::string&)>& before = {});

/// Moves an existing file into `dir` under a new BRDX name, never replacing a file: true when
/// moved (`name_out` set).
bool move_to_unique_tic_name(EchoRun& run, const std::string& from, const std::string& dir,
                             std::string& name_out);

/// True when this run found every TIC name of `dir` taken (logged once when found).
bool tic_names_full(const EchoRun& run, const std::string& dir);
