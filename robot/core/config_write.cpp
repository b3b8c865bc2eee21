// Writing the area definitions back into brindlex.ctl, behind the head of the file as read.
#include "robot/core/config_write.h"

#include <string>
#include <string_view>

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
std::string_view single_line(std::string_view text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

/// A keyword and its value as one line; without a keyword, the value alone.
void add_line(std::string& out, std::string_view keyword, std::string_view value) {
  if (!keyword.empty()) {
    out += keyword;
    out += ' ';
  }
  out += single_line(value);
  out += "\r\n";
}

/// Everything before the first area definition, as read. A DOS end-of-file mark at its end is
/// left out (areas follow it now), and a last line without a line end gets one, so the first
/// area line starts a line of its own.
std::string configuration_head(const ConfigSource& source) {
  std::string head = source.config_text.substr(0, source.config_head_length);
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

/// Hands each line of the area to `line` as a keyword and its value, in the order written.
template <typename Line>
void visit_area_lines(const AreaRecord& area, Line&& line) {
  line(kind_keyword(area.kind), area.name);
  if (!area.description.empty()) line("Desc", area.description);
  if (area.kind != AreaKind::Transit) line("Path", area.path);
  if (!area.use_aka.empty()) line("UseAKA", area.use_aka);
  if (!area.exec_command.empty()) line("Exec", area.exec_command);
  if (!area.files_bbs.empty()) line("FilesBBS", area.files_bbs);
  if (!area.add_comment.empty()) line("AddComment", area.add_comment);
  for (const std::string& link : area.guest_links) line("Guest", link);
  for (const std::string& link : area.nomail_links) line("NoMail", link);
  for (const std::string& link : area.rw_links) line("Rw", link);
  for (const std::string& link : area.ro_links) line("Ro", link);
  for (const std::string& link : area.sleeping_links) line("Sleeping", link);
  for (const std::string& link : area.inactive_links) line("Inactive", link);
  // Lines kept as written (a link whose address was not understood): no keyword of their own.
  for (const std::string& kept : area.kept_lines) line(std::string_view{}, kept);
}

const std::string area_end_line = ";" + separator_line + "\r\n";

void add_area(std::string& out, const AreaRecord& area) {
  visit_area_lines(area, [&](std::string_view keyword, std::string_view value) {
    add_line(out, keyword, value);
  });
  out += area_end_line;
}

std::string trailer_text(const std::string& time) {
  return ";Areas written by " + program_name + " version " + program_version + " " +
         edition_tag + ", " + trailer_credit + "\r\n;Time: " + time + "\r\n";
}

/// The longest time stamp the trailer can hold, so a size worked out now holds at any time.
const std::string longest_time_stamp = "23:59:59 31/12/9999";

}  // namespace

std::size_t config_line_size(std::string_view keyword, std::string_view value) {
  return (keyword.empty() ? 0 : keyword.size() + 1) + single_line(value).size() + 2;
}

std::size_t area_text_size(const AreaRecord& area) {
  std::size_t size = area_end_line.size();
  visit_area_lines(area, [&](std::string_view keyword, std::string_view value) {
    size += config_line_size(keyword, value);
  });
  return size;
}

bool configuration_fits(Run& run, std::size_t more) {
  ConfigSource& c = run.source;
  if (!c.config_size_known) {
    c.config_size = configuration_head(c).size() + trailer_text(longest_time_stamp).size();
    for (const AreaRecord& area : run.settings.areas) c.config_size += area_text_size(area);
    c.config_size_known = true;
  }
  return c.config_size <= c.config_limit && more <= c.config_limit - c.config_size;
}

void configuration_resized(ConfigSource& source, std::size_t before, std::size_t after) {
  // Not worked out yet: the first look counts the areas as they are then.
  if (!source.config_size_known) return;
  source.config_size = source.config_size - before + after;
}

void note_config_full(Run& run, const std::string& text) {
  ConfigSource& c = run.source;
  if (!c.config_full_text.empty()) return;
  c.config_full_text = text;
  log_text(run, text);
}


bool rewrite_configuration(Run& run) {
  ConfigSource& c = run.source;
  dos_print(message_text(run, "WRITINGCTL") + "\n");

  // Built in room made once for all of it: the areas' sizes are known ahead.
  const std::string head = configuration_head(c);
  const std::string trailer = trailer_text(time_stamp());
  std::size_t size = head.size() + trailer.size();
  for (const AreaRecord& area : run.settings.areas) size += area_text_size(area);
  std::string text;
  text.reserve(size);
  text += head;
  for (const AreaRecord& area : run.settings.areas) add_area(text, area);
  text += trailer;

  // A file longer than the reader takes would stop every later run: the old one stays.
  c.config_size = text.size() - trailer.size() + trailer_text(longest_time_stamp).size();
  c.config_size_known = true;
  if (text.size() > c.config_limit) {
    note_config_full(run, "brindlex.ctl is not written back: with the changes of this run it "
                          "would be " + std::to_string(text.size()) + " bytes, longer than the " +
                          config_limit_text(c.config_limit) + " bytes brindlex reads. The old file stays as "
                          "it was.");
    return false;
  }

  // The new file replaces the old one only once it is complete on disk.
  if (!dos_write_file_safely(config_file_name, text)) {
    log_text(run, message_text(run, "CTLWRERR"));
    return false;
  }
  log_text(run, message_text(run, "CTLWROK"));
  return true;
}

bool write_back_if_changed(Run& run) {
  if (!run.source.areas_changed) return true;
  if (!rewrite_configuration(run)) return false;
  run.source.areas_changed = false;
  return true;
}
