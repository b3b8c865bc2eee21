// The hatch's command line: the file to hatch and, for a hatch from a script, every answer.
#pragma once

#include <string>
#include <vector>

/// What the command line says about a hatch.
struct HatchOptions {
  std::string file;                ///< the file named on the command line, "" when it is asked
  bool scripted = false;           ///< --area given: nothing is asked
  std::string area;                ///< --area
  std::string desc;                ///< --desc TEXT
  bool desc_from_diz = false;      ///< --desc @DIZ
  std::vector<std::string> ldesc;  ///< --ldesc, in order
  bool ldesc_given = false;        ///< at least one --ldesc
  std::string replaces;            ///< --replaces
  bool later = false;              ///< --later: HATCH.TIC instead of sending now
  bool keep = false;               ///< --keep: copy instead of moving
  bool no_files_bbs = false;       ///< --no-files-bbs
};

/// Reads the words after the verb into `options`; "" when they are fine, else one line that
/// names the unknown option, the missing value or the word out of place.
std::string parse_hatch_options(const std::vector<std::string>& args, HatchOptions& options);
