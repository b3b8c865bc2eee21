#include "robot/core/run.h"

#include <cstdlib>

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
  show_message(run, "MEMERR");
  // Without a catalogue there is no text to show; say it plainly instead.
  std::string text = run.catalogue.loaded ? run.catalogue.current_text : "Out of memory !";
  log_text(run, text);
  std::exit(2);
}

std::string time_stamp() {
  DosTime t = dos_local_time();
  return padded(t.hour, 2, ' ') + ":" + padded(t.minute, 2, '0') + ":" +
         padded(t.second, 2, '0') + " " + std::to_string(t.day) + "/" +
         std::to_string(t.month) + "/" + std::to_string(t.year);
}
