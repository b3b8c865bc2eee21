#include "robot/echo/dupes.h"

#include <cstdlib>

#include "robot/core/log.h"
#include "robot/echo/echo_run.h"
#include "robot/core/text.h"
#include "robot/echo/file_crc.h"
#include "robot/echo/tics_dir.h"
#include "robot/platform/dos.h"

namespace {

const std::string dupe_record_name = "tossed.bxd";

constexpr long long seconds_per_day = 86400;

// Must equal a record line after its time and blank, because load puts that tail into the set as
// it stands. Upper case makes softdos and SOFTDOS one area, as in "9 CBF43926 SOFTDOS FILE.ZIP".
std::string key_text(const DupeKey& key) {
  std::string text;
  append_decimal(text, key.size);
  text += ' ';
  text += crc_text(key.crc);
  text += ' ';
  text += upper_ascii(key.area);
  text += ' ';
  text += upper_ascii(key.file);
  return text;
}

std::string place_text(const std::string& area, const std::string& file) {
  return upper_ascii(area) + ' ' + upper_ascii(file);
}

/// Reads the record once: every line "<seconds> <size> <crc> <area> <file>" within DUPEDAYS,
/// a TAB and the TIC's Replaces after it when it had one.
void load(EchoRun& run, DupeStore& d) {
  if (d.loaded) return;
  d.loaded = true;
  std::string bytes;
  if (!dos_read_file(dupe_record_path(run), false, 64u << 20, bytes)) return;
  d.cut = ends_mid_line(bytes);
  const long long oldest = dos_seconds() - run.base.settings.dupe_days * seconds_per_day;
  for (const std::string& line : complete_lines(bytes)) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos || blank == 0) continue;
    const long long when = std::atoll(line.substr(0, blank).c_str());
    if (when < oldest) {
      d.expired = true;
      continue;
    }
    const std::size_t tab = line.find('\t', blank);
    const std::string key = line.substr(blank + 1, tab == std::string::npos ? std::string::npos
                                                                             : tab - blank - 1);
    d.keys.insert(key);
    // After the size and the CRC: the area and the file.
    const std::size_t first = key.find(' ');
    const std::size_t second = first == std::string::npos ? first : key.find(' ', first + 1);
    if (second != std::string::npos) {
      const std::string place = key.substr(second + 1);
      if (tab != std::string::npos)
        d.replaces[place] = line.substr(tab + 1);
      else
        d.replaces.erase(place);
    }
    d.lines.push_back(line);
  }
}

}  // namespace

std::string dupe_record_path(const EchoRun& run) {
  return dos_made_name(tics_directory(run.base.settings) + dupe_record_name);
}

bool dupe_known(EchoRun& run, DupeStore& dupes, const DupeKey& key) {
  if (run.base.settings.dupe_days <= 0) return false;
  load(run, dupes);
  return dupes.keys.count(key_text(key)) != 0;
}

void dupe_remember(EchoRun& run, DupeStore& dupes, const DupeKey& key,
                   const std::string& replaces) {
  if (run.base.settings.dupe_days <= 0) return;
  load(run, dupes);
  const std::string text = key_text(key);
  if (!dupes.keys.insert(text).second) return;
  std::string line = std::to_string(dos_seconds()) + " " + text;
  // A TAB never stands in a name of ours: what follows it is the Replaces.
  const std::string place = place_text(key.area, key.file);
  if (!replaces.empty() && replaces.find_first_of("\t\r\n") == std::string::npos) {
    line += '\t' + replaces;
    dupes.replaces[place] = replaces;
  } else {
    dupes.replaces.erase(place);
  }
  dupes.lines.push_back(line);
  dupes.pending.push_back(line);
}

bool dupe_append(EchoRun& run, DupeStore& d) {
  if (d.pending.empty()) return true;
  std::string data = d.cut ? cut_line_end : std::string();
  for (const std::string& line : d.pending) data += line + "\n";
  if (!dos_append_file(dupe_record_path(run), data, false)) {
    log_text(run.base, "Error writing " + dupe_record_path(run) +
                           " ! The files tossed now are not remembered as dupes yet.");
    return false;
  }
  d.pending.clear();
  d.cut = false;
  return true;
}

std::string dupe_replaces(EchoRun& run, DupeStore& dupes, const std::string& area,
                          const std::string& file) {
  if (run.base.settings.dupe_days <= 0) return "";
  load(run, dupes);
  const auto it = dupes.replaces.find(place_text(area, file));
  return it == dupes.replaces.end() ? std::string() : it->second;
}

void dupe_compact(EchoRun& run, DupeStore& d) {
  if (!d.loaded || !d.expired || !d.pending.empty()) return;
  std::string data;
  for (const std::string& line : d.lines) data += line + "\n";
  if (dos_write_file_safely(dupe_record_path(run), data)) {
    d.expired = false;
    d.cut = false;
  }
}
