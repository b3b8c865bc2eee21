#include "robot/netmail/sysop_note.h"

#include "robot/core/catalogue.h"
#include "robot/core/constants.h"
#include "robot/netmail/netmail_run.h"
#include "robot/netmail/netmail.h"

bool notify_sysop(NetmailRun& run, const FidoAddress& own, const std::string& text) {
  std::string subject = message_text(run.base, "NOTIFYSYSOP", {program_name, program_version});
  return write_netmail(run, program_name, own, run.base.settings.sysop_name, own, subject, text,
                       NetmailKind::plain);
}
