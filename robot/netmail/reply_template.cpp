/*
 * Loads the reply template and keeps its text in the run for later calls.
 */
#include "robot/netmail/reply_template.h"

#include "robot/core/constants.h"
#include "robot/netmail/netmail_run.h"
#include "robot/platform/dos.h"

namespace {

constexpr std::size_t template_limit = 2048;

}  // namespace

std::string load_template(NetmailRun& run) {
  if (run.reply_template) return *run.reply_template;
  std::string text;
  if (!dos_read_file(run.base.settings.home_dir + program_name + ".TPL", true, template_limit,
                     text))
    text.clear();
  // A failed read is kept as "" too, so it is not tried again.
  run.reply_template = text;
  return text;
}
