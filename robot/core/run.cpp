#include "robot/core/run.h"

#include <cstdlib>
#include <new>

#include "robot/core/log.h"
#include "robot/platform/dos.h"

namespace {

/// `value` in decimal, padded on the left with `pad` to `width` columns.
std::string padded(int value, std::size_t width, char pad) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), pad);
  return digits;
}

}  // namespace

void fatal_out_of_memory(Run& run) {
  // The run ends here: give back what it holds, so that the message can still be built.
  GlobalSettings& s = run.settings;
  std::deque<AreaRecord>().swap(s.areas);
  std::string().swap(run.source.config_text);
  std::vector<PasswordEntry>().swap(s.passwords);
  TextList().swap(s.directory_list);
  try {
    // Without a catalogue there is no text to show; say it plainly instead.
    log_text(run, run.catalogue.loaded ? message_text(run, "MEMERR") : "Out of memory !");
    release_log(run);
  } catch (const std::bad_alloc&) {
    try {
      dos_print_error("Out of memory !");
    } catch (...) {
    }
  }
  std::exit(2);
}

std::string time_stamp() {
  DosTime t = dos_local_time();
  return padded(t.hour, 2, ' ') + ":" + padded(t.minute, 2, '0') + ":" +
         padded(t.second, 2, '0') + " " + std::to_string(t.day) + "/" +
         std::to_string(t.month) + "/" + std::to_string(t.year);
}
