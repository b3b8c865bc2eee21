// Which files in area directories other areas still need: what the TICs in TICS, the toss
// records and this run's stores name, by place, built once per run when first asked.
#pragma once

#include <map>
#include <set>
#include <string>

struct EchoRun;
struct AreaRecord;

/// The areas (upper case) that still need each file, by place_key.
struct NeededFiles {
  bool built = false;
  std::map<std::string, std::set<std::string>> areas_of;
  /// How many configured areas resolve to each directory (by place_key with no file).
  bool dirs_counted = false;
  std::map<std::string, int> areas_in_dir;
};

/// One text for a file in a directory, whichever way the directory was written: the host path
/// in upper case, "./" steps left out.
std::string place_key(const std::string& dir, const std::string& file);

/// Reads the TICs in TICS and the toss records once; later calls do nothing.
void build_needed_files(EchoRun& run, NeededFiles& needed);

/// Notes that `area` needs the file from now on (a file this run stored), once built.
void add_needed_file(NeededFiles& needed, const std::string& dir, const std::string& file,
                     const std::string& area);

/// True when an area other than `area` still needs the file (built on the first call).
bool needed_by_other_area(EchoRun& run, NeededFiles& needed, const std::string& dir,
                          const std::string& file, const std::string& area);

/// True when another configured area resolves to the directory of `area` (counted once).
bool directory_shared(EchoRun& run, NeededFiles& needed, const std::string& dir);

/// True when `area` itself still needs the file (built on the first call).
bool needed_by_area(EchoRun& run, NeededFiles& needed, const std::string& dir,
                    const std::string& file, const std::string& area);
