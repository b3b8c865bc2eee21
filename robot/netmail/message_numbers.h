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

/// True once the netmail directory had no free number in this run: every later write fails at
/// once, without a search, until the run ends.
bool message_numbers_gone(const NetmailRun& run);

/// True when a message number is free in `netmail_dir` (which ends in a separator); the first
/// time none is, that is logged once and remembered for the rest of the run.
bool message_number_free(NetmailRun& run, const std::string& netmail_dir);

/// Gives the written temporary file the next free message number in `netmail_dir` (which ends
/// in a separator); false (the file gone) when no number is left (logged once in the run) or the
/// rename failed (logged). `written_path`, when given, receives the DOS path of the message.
bool take_message_number(NetmailRun& run, const std::string& netmail_dir, DosTempFile& tmp,
                         std::string* written_path);
