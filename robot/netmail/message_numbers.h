// Numbers of stored messages (the next free *.MSG name) and MSGID serials that never repeat.
#pragma once

#include <string>

#include "robot/platform/dos.h"

struct NetmailRun;

/// The next MSGID serial: the time in seconds, but always above every serial handed out
/// before from this working directory, also by a killed run.
unsigned long next_msgid_serial(NetmailRun& run);

/// At the end of a run: the state file keeps the last MSGID serial given instead of the top of
/// its block, so that the next run goes on from there.
void finish_msgid_serials(NetmailRun& run);

/// Gives the written temporary file the next free message number in `netmail_dir` (which ends
/// in a separator); false (logged, the file gone) when no number is left or the rename failed.
/// `written_path`, when given, receives the DOS path of the message.
bool take_message_number(NetmailRun& run, const std::string& netmail_dir, DosTempFile& tmp,
                         std::string* written_path);
