/*
 * Tells whether a file is still wanted by some area, going by the TICs waiting in TICS and by the
 * toss records. The first question builds the map areas_of, from a file's place to the areas that
 * need it, and add_needed_file keeps it current afterwards. directory_shared counts areas per
 * directory separately, on its own first call. Places always pass through place_key and area names
 * through upper_ascii, so entries and questions must keep using both to meet.
 */
#include "robot/echo/needed_files.h"

#include <vector>

#include "robot/core/config.h"
#include "robot/core/text.h"
#include "robot/echo/area_dir.h"
#include "robot/echo/echo_run.h"
#include "robot/echo/tic.h"
#include "robot/echo/tic_names.h"
#include "robot/echo/tics_dir.h"
#include "robot/echo/toss_record.h"
#include "robot/platform/dos.h"

// Brings different spellings of one place to one key: "/srv//t/./a.zip" becomes "/SRV/T/A.ZIP". A
// part ".." is kept as it is. With an empty `file` the key is that of the directory, with or
// without a separator at its end.
std::string place_key(const std::string& dir, const std::string& file) {
  std::string host;
  if (!dos_host_path(dir + file, host)) host = dir + file;
  for (char& c : host)
    if (c == '\\') c = '/';
  std::string out = !host.empty() && host.front() == '/' ? "/" : "";
  std::size_t pos = 0;
  // The last part ends at size(), which sets `pos` one past it and ends the loop; this holds for
  // an empty text too.
  while (pos <= host.size()) {
    std::size_t slash = host.find('/', pos);
    if (slash == std::string::npos) slash = host.size();
    const std::string part = host.substr(pos, slash - pos);
    if (!part.empty() && part != ".") {
      if (!out.empty() && out.back() != '/') out += '/';
      out += part;
    }
    pos = slash + 1;
  }
  return upper_ascii(out);
}

void build_needed_files(EchoRun& run, NeededFiles& needed) {
  if (needed.built) return;
  needed.built = true;
  GlobalSettings& s = run.base.settings;
  const std::string tics_dir = tics_directory(s);
  // The directory of each area named, resolved once.
  std::map<std::string, std::string> dir_of;
  // Gives null for an area that is not configured. The pointer stays good while more areas are
  // added, since a std::map does not move its entries.
  auto directory_of = [&](const std::string& name) -> const std::string* {
    const std::string key = upper_ascii(name);
    auto found = dir_of.find(key);
    if (found != dir_of.end()) return &found->second;
    AreaRecord* area = find_area(s, name);
    if (area == nullptr) return nullptr;
    return &dir_of.emplace(key, area_directory(run.base.settings, *area)).first->second;
  };
  // A TIC waiting in TICS goes with a flow line or an attach that names its file.
  TicRecord tic;
  for (const std::string& name : dos_find_files(tics_dir + tic_search_pattern)) {
    if (read_tic(tic, tics_dir + name, s) != TicRead::read) continue;
    if (const std::string* dir = directory_of(tic.area))
      needed.areas_of[place_key(*dir, tic.file)].insert(upper_ascii(tic.area));
  }
  for (const std::string& name : find_toss_records(tics_dir)) {
    std::vector<TossRecord> records;
    int not_whole = 0;
    read_toss_records(tics_dir + name, s, records, not_whole);
    // A record carries its own directory, so its file is noted even when its area is no longer
    // configured.
    for (const TossRecord& record : records)
      needed.areas_of[place_key(record.area_dir, record.target)].insert(upper_ascii(record.area));
  }
}

void add_needed_file(NeededFiles& needed, const std::string& dir, const std::string& file,
                     const std::string& area) {
  // Before the build there is nothing to add to: the first question reads the TICs and records
  // from the disk as they are then.
  if (needed.built) needed.areas_of[place_key(dir, file)].insert(upper_ascii(area));
}

// The area's own need does not count, however often it is noted: only a different name in the set
// gives true.
bool needed_by_other_area(EchoRun& run, NeededFiles& needed, const std::string& dir,
                          const std::string& file, const std::string& area) {
  build_needed_files(run, needed);
  const auto found = needed.areas_of.find(place_key(dir, file));
  if (found == needed.areas_of.end()) return false;
  const std::string own = upper_ascii(area);
  for (const std::string& other : found->second)
    if (other != own) return true;
  return false;
}

bool needed_by_area(EchoRun& run, NeededFiles& needed, const std::string& dir,
                    const std::string& file, const std::string& area) {
  build_needed_files(run, needed);
  const auto found = needed.areas_of.find(place_key(dir, file));
  return found != needed.areas_of.end() && found->second.count(upper_ascii(area)) != 0;
}

bool directory_shared(EchoRun& run, NeededFiles& needed, const std::string& dir) {
  if (!needed.dirs_counted) {
    needed.dirs_counted = true;
    for (const AreaRecord& area : run.base.settings.areas)
      ++needed.areas_in_dir[place_key(area_directory(run.base.settings, area), "")];
  }
  const auto found = needed.areas_in_dir.find(place_key(dir, ""));
  // The directory's own area is counted as well, so sharing begins at two.
  return found != needed.areas_in_dir.end() && found->second > 1;
}
