#include "robot/echo/left_sends.h"

#include "robot/core/text.h"
#include "robot/echo/covering_notes.h"
#include "robot/echo/echo_run.h"
#include "robot/echo/outbound.h"
#include "robot/netmail/netmail.h"
#include "robot/platform/dos.h"

namespace {

/// Largest flow or queue file read back; a hub's flow file of thousands of lines stays below it.
constexpr std::size_t flow_read_limit = 16u << 20;

void read_messages(EchoRun& run, LeftSendIndex& index) {
  if (index.messages_read) return;
  index.messages_read = true;
  const std::string dir = run.base.settings.netmail_dir;
  for (const std::string& name : dos_find_files(dir + "*.MSG")) {
    std::string bytes;
    if (!dos_read_file(dir + name, false, netmail_header_size, bytes) ||
        bytes.size() < netmail_header_size)
      continue;
    const NetmailHeader h = decode_netmail_header(bytes);
    FidoAddress to;
    to.zone = static_cast<std::int16_t>(h.destZone);
    to.net = static_cast<std::int16_t>(h.destNet);
    to.node = static_cast<std::int16_t>(h.destNode);
    to.point = static_cast<std::int16_t>(h.destPoint);
    index.messages[h.subject].emplace_back(to, h.Attribute);
  }
}

/// True when a stored message with this subject goes to `link` (with the attributes `bits`).
bool message_to(EchoRun& run, LeftSendIndex& index, const std::string& subject,
                const FidoAddress& link, unsigned bits) {
  read_messages(run, index);
  const auto it = index.messages.find(subject);
  if (it == index.messages.end()) return false;
  for (const auto& [to, attributes] : it->second)
    if (to == link && (attributes & bits) == bits) return true;
  return false;
}

const std::set<std::string>& lines_of_flow(LeftSendIndex& index, const std::string& path) {
  auto [it, added] = index.flow_lines.try_emplace(path);
  if (!added) return it->second;
  std::string bytes;
  if (!dos_file_exists(path) || !dos_read_file(path, false, flow_read_limit, bytes))
    return it->second;
  for (std::string& line : complete_lines(bytes)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    it->second.insert(std::move(line));
  }
  // A last line without its line end counts as well: the mailer reads it.
  const std::size_t lf = bytes.rfind('\n');
  std::string last = bytes.substr(lf == std::string::npos ? 0 : lf + 1);
  if (!last.empty()) it->second.insert(std::move(last));
  return it->second;
}

/// True when the link's flow file or its queue holds the line.
bool flow_line_of(EchoRun& run, LeftSendIndex& index, const FidoAddress& link,
                  const std::string& line) {
  OutboundPlace place;
  if (!outbound_place(run, link, place)) return false;
  return lines_of_flow(index, place.flow_file).count(line) != 0 ||
         lines_of_flow(index, place.queue_file).count(line) != 0;
}

/// True when some message or flow line sends the TIC to the link.
bool tic_sent(EchoRun& run, LeftSendIndex& index, const FidoAddress& link,
              const std::string& tic_path) {
  const std::string host = dos_to_host(tic_path);
  if (host.empty()) return false;
  if (run.base.settings.outbound_dir.empty())
    return message_to(run, index, host, link, attribute_file_attached);
  return flow_line_of(run, index, link, "^" + host);
}

enum class TicState { missing, half, ours, other };

/// What lies under a name that the record meant for one of the link's TICs.
TicState tic_state(EchoRun& run, const std::string& path, const FidoAddress& link,
                   const TicRecord& tic) {
  DosFileStamp stamp;
  if (!dos_file_stamp(path, stamp)) return TicState::missing;
  // Written in one call once made: what a kill leaves half-made is empty.
  if (stamp.size == 0) return TicState::half;
  TicRecord found;
  if (read_tic(found, path, run.base.settings) != TicRead::read) return TicState::other;
  const bool whole = found.has_file && equal_ignore_case(found.file, tic.file) &&
                     found.has_area && !found.to.empty() &&
                     parse_address(found.to, link) == link;
  return whole ? TicState::ours : TicState::other;
}

}  // namespace

LeftSend find_left_send(EchoRun& run, LeftSendIndex& index, const std::vector<std::string>& tic_paths,
                        const FidoAddress& link, const TicRecord& tic,
                        const std::string& file_path) {
  LeftSend left;
  std::vector<std::string> unsent;
  for (const std::string& path : tic_paths) {
    switch (tic_state(run, path, link, tic)) {
      case TicState::missing:
      case TicState::other:
        break;
      case TicState::half:
        dos_delete(path);
        break;
      case TicState::ours:
        if (!left.tic_sent && tic_sent(run, index, link, path)) {
          left.tic_path = path;
          left.tic_sent = true;
        } else {
          unsent.push_back(path);
        }
        break;
    }
  }
  // One TIC per send: a sent one, else the first whole one; nothing names the others.
  for (const std::string& path : unsent) {
    if (left.tic_path.empty())
      left.tic_path = path;
    else
      dos_delete(path);
  }
  const std::string file_host = dos_to_host(file_path);
  if (!file_host.empty()) {
    left.file_sent = run.base.settings.outbound_dir.empty()
                         ? message_to(run, index, file_host, link, attribute_file_attached)
                         : flow_line_of(run, index, link, file_host);
  }
  if (!run.base.settings.outbound_dir.empty())
    left.note_sent = covering_note_noted(run, link, tic.area, tic.file);
  return left;
}

void drop_left_send(const LeftSend& left) {
  if (!left.tic_path.empty() && !left.tic_sent) dos_delete(left.tic_path);
}
