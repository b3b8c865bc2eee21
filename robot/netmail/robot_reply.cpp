#include "robot/netmail/robot_reply.h"

#include <string_view>
#include <vector>

#include "robot/core/catalogue.h"
#include "robot/core/text.h"
#include "robot/netmail/area_tags.h"
#include "robot/netmail/commands.h"
#include "robot/netmail/link_rules.h"
#include "robot/netmail/netmail.h"
#include "robot/netmail/netmail_run.h"
#include "robot/netmail/robot_pass.h"

namespace {

/// The letters that make a "%" a command.
bool percent_letter(char c) {
  switch (upper_char(c)) {
    case 'H': case 'L': case 'Q': case 'A': case 'P': case 'M': case '+': case '-':
    case 'U': case 'I': case 'R': return true;
    default: return false;
  }
}

/// The upper-cased area names, built once per run at the first use.
const AreaNameIndex& area_names(const NetmailRun& run, RobotPass& pass) {
  AreaNameIndex& index = pass.area_name_index;
  if (!index.built) {
    for (const AreaRecord& area : run.base.settings.areas) {
      if (area.name.empty()) continue;
      index.names.insert(upper_ascii(area.name));
      index.lengths.insert(area.name.size());
    }
    index.built = true;
  }
  return index;
}

/// True when an area's name begins `text` (without regard to case).
bool begins_with_area_name(const NetmailRun& run, RobotPass& pass, std::string_view text) {
  const AreaNameIndex& index = area_names(run, pass);
  for (std::size_t length : index.lengths) {
    if (length > text.size()) break;
    if (index.names.count(upper_ascii(std::string(text.substr(0, length))))) return true;
  }
  return false;
}

/// True when the line starts a command of the robot.
bool starts_command(const NetmailRun& run, RobotPass& pass, std::string_view line) {
  if (line.empty()) return false;
  const char c = line[0];
  const std::string_view rest = line.substr(1);
  if (c == '%') return rest.size() > 0 && percent_letter(rest[0]);
  if (c == '+' || c == '-' || c == '*')
    return begins_with_ignore_case(rest, "ALL") || begins_with_area_name(run, pass, rest) ||
           (c != '*' && tag_is_mask(request_tag(rest)));
  return begins_with_area_name(run, pass, line);
}

/// The fixed start of a reply text of brindlex's: its first line up to the first "%".
std::string fixed_start(NetmailRun& run, const char* handle) {
  std::string text = message_text(run.base, handle);
  const std::size_t first = text.find_first_not_of("\r\n");
  if (first == std::string::npos) return {};
  text = text.substr(first);
  const std::size_t end = text.find_first_of("%\r\n");
  if (end != std::string::npos) text.resize(end);
  return text;
}

/// Line starts of robot replies: other robots' and brindlex's own.
const std::vector<std::string>& reply_starts(NetmailRun& run, RobotPass& pass) {
  std::vector<std::string>& starts = pass.robot_reply_starts;
  if (starts.empty()) {
    starts = {" * ", "UNKNOWN PASSWORD"};
    for (const char* handle :
         {"ILLEGALPWD", "SORRYNOTKNOWN", "LIST", "QUERY", "FRIEND", "GUEST", "UPLINK", "ACTIVE",
          "PASSIVE", "ALL", "NONE", "MAIL+ALL", "MAIL-ALL", "NOTCON", "UNLINKED", "INFO"}) {
      const std::string start = fixed_start(run, handle);
      // Short starts would match ordinary lines.
      if (start.size() >= 5) starts.push_back(upper_ascii(start));
    }
  }
  return starts;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool has_word(const std::string& text, std::string_view word) {
  const std::string upper = upper_ascii(text);
  for (std::size_t at = upper.find(word); at != std::string::npos;
       at = upper.find(word, at + 1)) {
    const bool starts = at == 0 || !is_ascii_letter(upper[at - 1]);
    const std::size_t after = at + word.size();
    if (starts && (after >= upper.size() || !is_ascii_letter(upper[after]))) return true;
  }
  return false;
}

bool robot_subject(const std::string& subject) {
  for (std::string_view word : {"REPLY", "REPORT", "RESPONSE", "HELP", "VIOLATION"})
    if (has_word(subject, word)) return true;
  return false;
}

/// AreaFix, FileFix, AllFix, AreaMgr, FileMgr and the like.
bool robot_from_name(const std::string& name) {
  std::string upper = upper_ascii(name);
  while (!upper.empty() && upper.back() == ' ') upper.pop_back();
  return upper.ends_with("FIX") || upper.ends_with("MGR") ||
         upper.find("ROBOT") != std::string::npos;
}

}  // namespace

bool is_robot_reply(NetmailRun& run, RobotPass& pass, const RobotRequest& request,
                    const std::string& buffer, std::size_t count) {
  if (count > buffer.size()) count = buffer.size();
  if (count <= netmail_header_size) return false;
  const std::string_view text = std::string_view(buffer).substr(netmail_header_size,
                                                                count - netmail_header_size);
  bool robot_like = robot_from_name(request.requester_name) || robot_subject(request.password);
  const std::vector<std::string>& starts = reply_starts(run, pass);
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    if (starts_command(run, pass, line)) return false;
    if (!robot_like)
      for (const std::string& start : starts)
        if (begins_with_ignore_case(line, start)) {
          robot_like = true;
          break;
        }
    pos = end + 1;
  }
  return robot_like;
}
