// Splitting a reply at line ends into messages that fit, and writing them to the requester.
#include "robot/netmail/reply.h"

#include "robot/core/catalogue.h"
#include "robot/core/constants.h"
#include "robot/core/log.h"
#include "robot/netmail/netmail.h"
#include "robot/netmail/netmail_run.h"

std::vector<std::string> split_reply(const std::string& head, const std::string& body,
                                     std::size_t limit) {
  std::vector<std::string> parts;
  if (head.size() + body.size() <= limit) {
    parts.push_back(head + body);
    return parts;
  }
  // The template is at most 2,048 bytes; should a head ever fill the room, go on one byte a
  // part rather than lose anything.
  std::size_t room = head.size() < limit ? limit - head.size() : 1;
  std::size_t pos = 0;
  while (pos < body.size()) {
    std::size_t end = pos;
    // Take whole lines while they fit.
    while (end < body.size()) {
      std::size_t line_end = body.find('\n', end);
      std::size_t next = line_end == std::string::npos ? body.size() : line_end + 1;
      if (next - pos > room) break;
      end = next;
    }
    if (end == pos) end = pos + room;  // one line longer than a whole part: cut it
    if (end > body.size()) end = body.size();
    parts.push_back(head + body.substr(pos, end - pos));
    pos = end;
  }
  return parts;
}

std::string reply_subject() { return program_name + " reply"; }

void send_reply(NetmailRun& run, RobotRequest& request, const std::string& subject,
                const std::string& head, const std::string& body) {
  if (request.from_shell) {
    request.shell_replies.push_back({subject, head + body});
    return;
  }
  for (const std::string& text : split_reply(head, body)) {
    if (!write_netmail(run, program_name, request.destination, request.requester_name,
                       request.requester, subject, text, NetmailKind::plain)) {
      log_text(run.base,
               format_checked("Reply to %s (%s) not sent !",
                              {log_safe(request.requester_name), request.requester_text}));
      request.reply_lost = true;
      return;  // later parts would arrive without the ones before them
    }
  }
}
