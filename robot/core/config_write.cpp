// Writing the area definitions back into brindlex.ctl, behind the head of the file as read.
#include "robot/core/config_write.h"

#include <string>

#include "robot/core/catalogue.h"
#include "robot/core/config.h"
#include "robot/core/constants.h"
#include "robot/core/log.h"
#include "robot/core/run.h"
#include "robot/platform/dos.h"

namespace {

const std::string config_file_name = "brindlex.ctl";
const std::string trailer_credit = "a FidoNet file-echo robot";
constexpr char ctrl_z = '\x1A';

/// The text as one line of the file: it ends at its first line end, so no value can ever add
/// a line of its own to the configuration.
std::string single_line(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

void add_line(std::string& out, const char* keyword, const std::string& value) {
  out += keyword;
  out += ' ';
  out += single_line(value);
  out += "\r\n";
}

/// Everything before the first area definition, as read. A DOS end-of-file mark at its end is
/// left out (areas follow it now), and a last line without a line end gets one, so the first
/// area line starts a line of its own.
std::string configuration_head(const GlobalSettings& s) {
  std::string head = s.config_text.substr(0, s.config_head_length);
  while (!head.empty() && head.back() == ctrl_z) head.pop_back();
  if (!head.empty() && head.back() != '\n') head += "\r\n";
  return head;
}

const char* kind_keyword(AreaKind kind) {
  switch (kind) {
    case AreaKind::Free: return "Free";
    case AreaKind::Echo: return "Echo";
    case AreaKind::Transit: return "Transit";
    default: return "Private";
  }
}

void add_area(std::string& out, const AreaRecord& area) {
  add_line(out, kind_keyword(area.kind), area.name);
  if (!area.description.empty()) add_line(out, "Desc", area.description);
  if (area.kind != AreaKind::Transit) add_line(out, "Path", area.path);
  if (!area.use_aka.empty()) add_line(out, "UseAKA", area.use_aka);
  if (!area.exec_command.empty()) add_line(out, "Exec", area.exec_command);
  if (!area.files_bbs.empty()) add_line(out, "FilesBBS", area.files_bbs);
  if (!area.add_comment.empty()) add_line(out, "AddComment", area.add_comment);
  for (const std::string& link : area.guest_links) add_line(out, "Guest", link);
  for (const std::string& link : area.nomail_links) add_line(out, "NoMail", link);
  for (const std::string& link : area.rw_links) add_line(out, "Rw", link);
  for (const std::string& link : area.ro_links) add_line(out, "Ro", link);
  for (const std::string& link : area.sleeping_links) add_line(out, "Sleeping", link);
  for (const std::string& link : area.inactive_links) add_line(out, "Inactive", link);
  for (const std::string& line : area.kept_lines) out += single_line(line) + "\r\n";
  out += ";" + separator_line + "\r\n";
}

}  // namespace

bool rewrite_configuration(Run& run) {
  GlobalSettings& s = run.settings;
  dos_print(message_text(run, "WRITINGCTL") + "\n");

  std::string text = configuration_head(s);
  for (const AreaRecord& area : s.areas) add_area(text, area);
  text += ";Areas written by " + program_name + " version " + program_version + " " +
          edition_tag + ", " + trailer_credit + "\r\n";
  text += ";Time: " + time_stamp() + "\r\n";

  // The new file replaces the old one only once it is complete on disk.
  if (!dos_write_file_safely(config_file_name, text)) {
    log_text(run, message_text(run, "CTLWRERR"));
    return false;
  }
  log_text(run, message_text(run, "CTLWROK"));
  return true;
}

bool write_back_if_changed(Run& run) {
  if (!run.settings.areas_changed) return true;
  if (!rewrite_configuration(run)) return false;
  run.settings.areas_changed = false;
  return true;
}
