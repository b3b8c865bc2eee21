/*
 * Turns command lines of the sysop into the text of a stored request, has it scanned, and lays out
 * the replies for the console. The parsed link address picks the own address that answers, and
 * both go into a RobotRequest that passes through scan_request and then send_final_reply. Replies
 * gather in the request and are moved into the result. The answer count lives in the pass, so
 * further runs for the same address in that pass draw on what is left.
 */
#include "robot/netmail/shell_request.h"

#include <algorithm>
#include <utility>

#include "robot/core/address_list.h"
#include "robot/core/constants.h"
#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/netmail/netmail_header.h"
#include "robot/netmail/netmail_run.h"
#include "robot/netmail/robot_pass.h"

namespace {

/// Reads the digits at `i` as one address part of at most 32767; false when there are none or
/// the number is larger.
bool read_part(const std::string& text, std::size_t& i, std::int16_t& part) {
  // The range check after each digit keeps value small: 70000 is refused at its fifth digit,
  // before it could overflow or be cut to 16 bits. Without a digit i has not moved, which is the
  // failure.
  const std::size_t start = i;
  long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    if (value > 32767) return false;
    ++i;
  }
  part = static_cast<std::int16_t>(value);
  return i > start;
}

}  // namespace

bool parse_shell_address(const std::string& text, const FidoAddress& main, FidoAddress& link) {
  FidoAddress out;
  out.zone = main.zone;
  std::size_t i = 0;
  std::int16_t first = 0;
  // The first number is a zone or a net, and only the character after it tells: in 2:5020/3 the
  // colon makes 2 the zone, in 5020/3 the slash makes 5020 the net.
  if (!read_part(text, i, first)) return false;
  if (i < text.size() && text[i] == ':') {
    out.zone = first;
    if (out.zone < 1 || !read_part(text, ++i, out.net)) return false;
  } else {
    out.net = first;
  }
  if (i >= text.size() || text[i] != '/' || !read_part(text, ++i, out.node)) return false;
  if (i < text.size() && text[i] == '.' && !read_part(text, ++i, out.point)) return false;
  if (i != text.size()) return false;
  // Written only once the whole text has been read, so a failure leaves the caller's address as it
  // was.
  link = out;
  return true;
}

FidoAddress own_address_toward(const std::vector<FidoAddress>& aka_list, const FidoAddress& link) {
  for (const FidoAddress& own : aka_list)
    if (own.zone == link.zone && own.net == link.net) return own;
  for (const FidoAddress& own : aka_list)
    if (own.zone == link.zone) return own;
  return aka_list.front();
}

ShellRequest run_shell_request(NetmailRun& run, RobotPass& pass, const FidoAddress& link,
                               const std::vector<std::string>& lines) {
  const FidoAddress own = own_address_toward(run.base.aka_list, link);
  RobotRequest request =
      make_request(own, link, run.base.settings.sysop_name, upper_ascii(program_name), "");
  request.from_shell = true;
  // The sysop needs no password; an address without an entry is a stranger all the same, and
  // its first line that needs a password ends the request, without a report.
  const bool known = first_password_entry(run.base.settings, link) != nullptr;
  request.password_right = known;
  request.password_passed = known;
  request.refused = !known;

  int& answered = pass.answers_to[request.requester_text];
  // One answer is held back for the final reply: after 10 answers the room is min(8, 16 - 10 - 1)
  // = 5, and after 15 it is 0.
  request.answer_room =
      std::max(0, std::min(answers_per_request, answers_per_address - answered - 1));
  log_text(run.base, "Commands of the sysop for " + request.requester_text + " (at " +
                         request.own_text + "), from the shell");

  // The lines as the text of a stored request: behind a header, one line end between two.
  std::string text(netmail_header_size, '\0');
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (n > 0) text += '\n';
    text += lines[n];
  }
  const bool scanned = scan_request(run, pass, request, text, text.size());
  answered += request.answers_sent;
  if (scanned && send_final_reply(run, request, "from the shell")) ++answered;

  ShellRequest shell;
  shell.link_text = request.requester_text;
  shell.replies = std::move(request.shell_replies);
  // Taken from the scan, as request.refused is true from the start for an address without an
  // entry.
  shell.refused = !scanned;
  shell.changed = request.changed;
  return shell;
}

std::string shell_replies_text(const ShellRequest& shell) {
  if (shell.replies.empty()) return "==== No reply to " + shell.link_text + " ====\n";
  const std::string of = " of " + std::to_string(shell.replies.size());
  std::string out;
  for (std::size_t n = 0; n < shell.replies.size(); ++n) {
    const ReplyText& reply = shell.replies[n];
    const std::string number = std::to_string(n + 1) + of;
    out += "==== Reply " + number + " to " + shell.link_text + ": " + reply.subject + " ====\n";
    out += reply.text;
    // The end line has to start on a line of its own; an empty text needs nothing added.
    if (!reply.text.empty() && reply.text.back() != '\n') out += '\n';
    out += "==== End of reply " + number + " ====\n";
  }
  return out;
}
