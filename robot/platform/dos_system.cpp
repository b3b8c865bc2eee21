// Time, environment and the program's own directory.
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

#ifndef BRINDLEX_DATA_DIR
#define BRINDLEX_DATA_DIR "/usr/local/share/brindlex"
#endif

using namespace dos_detail;

std::string dos_error_text() { return std::strerror(errno); }

DosTime dos_local_time() {
  // The zone is read again only when TZ changes (tzset reads the zone file at each call).
  // Within one second and one zone the answer is the same: a toss asks for every message.
  static bool zone_read = false;
  static std::string zone_text;
  static time_t last_second = -1;
  static DosTime last_time{};
  const std::string& zone = layer_environment().zone;
  if (!zone_read || zone_text != zone) {
    tzset();
    zone_read = true;
    zone_text = zone;
    last_second = -1;
  }
  const time_t now = time(nullptr);
  if (now == last_second) return last_time;
  struct tm t{};
  localtime_r(&now, &t);
  last_second = now;
  last_time = DosTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
  return last_time;
}

DosTime dos_local_time_at(long long seconds) {
  dos_local_time();  // reads the zone when TZ changed
  const auto when = static_cast<time_t>(seconds);
  struct tm t{};
  localtime_r(&when, &t);
  return DosTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

long long dos_seconds() { return static_cast<long long>(time(nullptr)); }

void dos_sleep_ms(int milliseconds) {
  console_flush();
  if (milliseconds <= 0) return;
  timespec ts{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

std::string dos_getenv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

namespace {

std::string with_backslash(std::string text) {
  if (!dos_ends_in_separator(text)) text += '\\';
  return text;
}

// True when host directory `dir` holds an entry named `lower_name` in any letter case.
bool holds_catalogue(const std::string& dir, const std::string& lower_name) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (lower(e->d_name) == lower_name) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

std::string dos_home_dir(const std::string& catalogue_name) {
  std::string home = dos_getenv("BRINDLEX_HOME");
  if (!home.empty()) {
    bool has_drive = home.size() >= 2 && home[1] == ':';
    // A host path (absolute or relative) becomes its DOS text; a DOS text stays as written.
    if (has_drive || home[0] == '\\') return with_backslash(home);
    return with_backslash(dos_from_host(home));
  }
  std::string exe(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
  if (n > 0 && static_cast<std::size_t>(n) < exe.size()) {
    exe.resize(static_cast<std::size_t>(n));
    std::string dir, name;
    split_host(exe, dir, name);
    const std::string lower_name = lower(catalogue_name);
    if (holds_catalogue(dir, lower_name)) return with_backslash(dos_from_host(dir));
    // An installed program: <prefix>/bin/brindlex finds <prefix>/share/brindlex, whatever the
    // prefix it was built for.
    std::string parent, bin;
    split_host(dir, parent, bin);
    const std::string shared = (parent == "/" ? std::string() : parent) + "/share/brindlex";
    if (holds_catalogue(shared, lower_name)) return with_backslash(dos_from_host(shared));
  }
  return with_backslash(dos_from_host(BRINDLEX_DATA_DIR));
}
