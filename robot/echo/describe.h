// Descriptions: FILE_ID.DIZ out of archives, entries in FILES.BBS.
#pragma once

#include <string>

#include "robot/core/settings.h"
#include "robot/core/text.h"
#include "robot/echo/tic.h"

struct EchoRun;

/// Runs home_dir + prefix + "_ID.BAT" with the archive path and the upper-cased text behind its
/// first dot (upper-cased in `archive_path` too), under the run's unpack limits (run.env: BRINDLEX_UNPACK_SECONDS,
/// default 10; BRINDLEX_UNPACK_FILE_KIB, default 4096), then appends the lines of ./FILE_ID.DIZ
/// (first 2,500 bytes, control bytes shown as '?') to `lines` and deletes that file. A script
/// stopped by a limit or a signal, or a FILE_ID.DIZ over 64 KiB, gives nothing (one log line).
/// Nothing is run for a path without a dot.
void extract_file_id_diz(EchoRun& run, const std::string& prefix, std::string& archive_path,
                         TextList& lines);

/// `text` with every control byte but TAB shown as '?', as descriptions are written into
/// FILES.BBS and messages.
std::string shown_description(const std::string& text);

/// The name of the area's description list: its FilesBBS, else FILES.BBS.
std::string description_list_name(const AreaRecord& area);

/// A name of the area's directory only: no path, no parent, no control byte.
bool plain_listed_name(const std::string& name);

/// What one entry line of a description list names, or false for a line that begins no entry
/// (a continuation, a comment or a blank line).
bool description_entry(const std::string& line, std::string& name, std::string& description);

/// Appends the file's entry to the area's description list (FILES.BBS unless files_bbs names
/// another) in `area_dir`, composed by the area's description order. False when the list could
/// not be written (logged); true also when the order asks for no entry.
bool add_description(EchoRun& run, const TicRecord& tic, const std::string& area_dir,
                     const AreaRecord& area);
