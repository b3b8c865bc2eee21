#include "robot/netmail/config_full.h"

#include "robot/core/config_write.h"
#include "robot/netmail/netmail_run.h"
#include "robot/netmail/sysop_note.h"

namespace {

void tell_once(NetmailRun& run) {
  ConfigSource& s = run.base.source;
  if (s.config_full_text.empty() || s.config_full_told || run.base.aka_list.empty()) return;
  s.config_full_told = true;
  notify_sysop(run, run.base.aka_list.front(), s.config_full_text);
}

}  // namespace

bool write_back_areas(NetmailRun& run) {
  const bool written = write_back_if_changed(run.base);
  tell_once(run);
  return written;
}

void tell_config_full(NetmailRun& run, const std::string& text) {
  note_config_full(run.base, text);
  tell_once(run);
}
