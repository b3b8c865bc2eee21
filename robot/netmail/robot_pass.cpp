#include "robot/netmail/robot_pass.h"

#include <algorithm>
#include <string_view>

#include "robot/core/catalogue.h"
#include "robot/core/config.h"
#include "robot/core/config_write.h"
#include "robot/core/durable.h"
#include "robot/core/log.h"
#include "robot/netmail/netmail_run.h"
#include "robot/core/text.h"
#include "robot/netmail/commands.h"
#include "robot/netmail/config_full.h"
#include "robot/netmail/netmail.h"
#include "robot/netmail/passwords.h"
#include "robot/netmail/reply_template.h"
#include "robot/netmail/resend_commands.h"
#include "robot/netmail/robot_reply.h"
#include "robot/netmail/sysop_note.h"
#include "robot/netmail/uplink_areas.h"
#include "robot/netmail/uplink_requests.h"
#include "robot/platform/dos.h"

namespace {

/// The text that starts at `pos`, as far as the next NUL (the request's text is a C string
/// there: a NUL inside it ends what a command sees).
std::string_view text_at(const std::string& text, std::size_t pos) {
  if (pos >= text.size()) return {};
  std::size_t end = text.find('\0', pos);
  if (end == std::string::npos) end = text.size();
  return std::string_view(text).substr(pos, end - pos);
}
std::string_view text_at(std::string&& text, std::size_t pos) = delete;  // would dangle

void delete_request(NetmailRun& run, const std::string& path) {
  if (!dos_delete(path)) log_text(run.base, format_checked("Cannot delete %s !", {log_safe(path)}));
}

/// The last line of a final reply when answers sent at once were left out.
std::string left_out_line(const RobotRequest& request) {
  const int n = request.answers_left_out;
  const char* commands = "%HELP, %LIST, %QUERY, %UNLINKED or %INFO";
  std::string line = n == 1 ? std::string("1 answer to ") + commands + " was"
                            : std::to_string(n) + " answers to " + commands + " were";
  line += " left out: ";
  if (request.answer_room < answers_per_request)
    line += "at most " + std::to_string(answers_per_address) +
            " answers go to one address in one run.";
  else
    line += "at most " + std::to_string(answers_per_request) + " are sent for one request.";
  return line;
}

void process_request(NetmailRun& run, RobotPass& pass, const std::string& path,
                     const FidoAddress& destination, const FidoAddress& origin, const NetmailHeader& header,
                     const std::string& buffer, std::size_t count) {
  RobotRequest request = make_request(destination, origin, header.fromUserName,
                                      header.toUserName, header.subject);
  // Another robot (or a forgery in a robot's name) gets no answer, not even a report.
  if (is_robot_name(request.requester_name, run.robot_names)) {
    log_text(run.base, format_checked("Request %s from the robot name %s (%s) deleted unanswered",
                                      {log_safe(path), log_safe(request.requester_name),
                                       request.requester_text}));
    pass.answered_requests.push_back(path);
    return;
  }
  request.password_right = password_is_right(run, request.requester, request.password);
  // A reply of another robot is never answered: two robots would answer each other for ever.
  if (!request.password_right && is_robot_reply(run, pass, request, buffer, count)) {
    log_text(
        run.base,
        format_checked("Request %s from %s (%s) is a robot's reply: deleted unanswered",
                       {log_safe(path), log_safe(request.requester_name), request.requester_text}));
    pass.answered_requests.push_back(path);
    return;
  }
  int& answered = pass.answers_to[request.requester_text];
  if (answered >= answers_per_address && !request.password_right) {
    // Kept, a forged request would be answered again on every run.
    ++pass.unanswered_without_password;
    pass.answered_requests.push_back(path);
    return;
  }
  if (answered >= answers_per_address) {
    log_text(run.base,
             format_checked("Request %s of %s waits for the next run: %d answers went to "
                            "that address in this run.",
                            {log_safe(path), request.requester_text, answers_per_address}));
    return;
  }
  // Without a message number no answer can be written: the request waits, untouched, for a
  // later run (its commands are not run either, so that run answers them as new).
  if (!netmail_number_free(run)) {
    ++pass.waiting_for_numbers;
    return;
  }
  // One answer is kept back for the request's final reply or violation report, so that an
  // address never gets more than answers_per_address in a run.
  request.answer_room = std::min(answers_per_request, answers_per_address - answered - 1);
  log_text(run.base,
           message_text(run.base, "REQUEST",
                        {log_safe(path), log_safe(request.requester_name), request.requester_text,
                         log_safe(request.to_name), request.own_text}));
  const std::size_t resends_before = pass.resends.size();
  bool scanned = scan_request(run, pass, request, buffer, count);
  // Without the uplinks' requests the areas made for them are taken back; the request stays.
  if (scanned && !send_uplink_requests(run, pass, request)) scanned = false;
  if (request.help_capped) ++pass.unanswered_without_password;
  answered += request.answers_sent;
  if (request.refused) ++answered;  // the violation report
  if (scanned && send_final_reply(run, request, log_safe(path))) ++answered;
  // A request goes only once its replies, and the change it made, are on disk.
  if (request.reply_lost) {
    // Answered again by the next run, it promises its files again.
    for (std::size_t i = resends_before; i < pass.resends.size(); ++i)
      --pass.resends_to[pass.resends[i].link];
    pass.resends.resize(resends_before);
    log_text(run.base,
             format_checked("Request %s kept: a reply to it could not be written, the next "
                            "run answers it again",
                            {log_safe(path)}));
  } else if (pass.resends.size() > resends_before)
    pass.resend_requests.push_back({path, request.changed});
  else if (request.changed)
    pass.pending_requests.push_back(path);
  else
    pass.answered_requests.push_back(path);
}

/// How many requests are answered between two flushes.
constexpr std::size_t request_batch_limit = 64;

/// Ends a batch of requests: everything flushed, then the answered requests deleted. The last
/// batch of the pass first writes brindlex.ctl back if a list changed (once a run, however
/// many requests changed it) and then deletes the requests whose changes it holds; until then
/// those stay, so that a killed run leaves them for the next one.
void settle_request_batch(NetmailRun& run, RobotPass& pass, bool last) {
  if (pass.answered_requests.empty() && (!last || pass.pending_requests.empty())) return;
  const bool written = last && write_back_areas(run);
  if (last) pass.areas_written = written;
  if (!flush_before_deleting(run.base)) {
    pass.answered_requests.clear();
    if (last) pass.pending_requests.clear();
    return;
  }
  for (const std::string& path : pass.answered_requests) delete_request(run, path);
  pass.answered_requests.clear();
  if (last) settle_pending_requests(run, pass, written);
}

/// Connect by name, or, for a tag no area has and an uplink offers, the request passed on.
bool connect_or_pass_on(NetmailRun& run, RobotPass& pass, RobotRequest& request,
                        std::string_view text) {
  if (!request.mail_mode && pass_on_connect(run, pass, request, named_tag(text))) {
    request.mail_mode = false;
    return !request.refused;
  }
  return command_connect(run, request, text);
}

/// The command of a "%" and the letter after it (`word` starts at the letter); false when a
/// password check failed.
bool percent_command(NetmailRun& run, RobotPass& pass, RobotRequest& request, char letter,
                     std::string_view word) {
  request.mail_mode = false;
  switch (upper_char(letter)) {
    case 'U': return command_unlinked(run, request);
    case 'I': return command_info(run, request);
    case 'R': return begins_with_ignore_case(word, "RESUME") ? command_active(run, request) : true;
    case 'H': return command_help(run, pass, request);
    case 'L': return command_list(run, request);
    case 'Q': return command_query(run, request);
    case 'A':
      if (begins_with_ignore_case(word, "AVAIL")) return command_avail(run, pass, request);
      return command_active(run, request);
    case 'P': return command_passive(run, request);
    case 'M': request.mail_mode = true; return true;
    case '+': return command_plus_all(run, request);
    case '-': return command_minus_all(run, request);
    default: return true;
  }
}

/// Runs the command that the character at `p` starts, if any, and moves `p` past what it used;
/// false when a password check failed.
bool run_command_at(NetmailRun& run, RobotPass& pass, RobotRequest& request,
                    const std::string& text, std::size_t& p) {
  const char c = text[p];
  const std::string_view rest = text_at(text, p + 1);
  p += c == '%' ? 2 : 1;
  bool resend = false;
  if (c == '%' && is_resend_command(rest, resend)) {
    // The command takes the rest of its line: a name such as NODE-1.ZIP is no "-" command.
    const std::size_t end = text.find_first_of(std::string_view("\r\n\0", 3), p);
    const std::string_view line = text_at(text, p + 5).substr(0, end - (p + 5));
    p = end == std::string::npos ? text.size() : end;
    return resend ? command_resend(run, pass, request, line)
                  : command_rescan(run, pass, request, line);
  }
  switch (c) {
    case '\n': return connect_or_pass_on(run, pass, request, rest);
    case '%': return percent_command(run, pass, request, text[p - 1], rest);
    case '+':
      // A tag that no area has and an uplink offers is passed on; masks and ALL never are.
      if (!request.mail_mode && !begins_with_ignore_case(rest, "ALL") &&
          !tag_is_mask(request_tag(rest)) &&
          pass_on_connect(run, pass, request, named_tag(rest)))
        return !request.refused;
      [[fallthrough]];
    case '-':
    case '*': {
      std::size_t used = 0;
      const bool ok = command_by_tag(run, request, c, rest, used);
      p += used;
      return ok;
    }
    default: return true;
  }
}

}  // namespace

bool send_final_reply(NetmailRun& run, RobotRequest& request, const std::string& name) {
  if (request.reply_lines.empty() && request.answers_left_out == 0) return false;
  std::string body;
  for (const std::string& line : request.reply_lines) body += line;
  request.reply_lines.clear();
  if (request.answers_left_out > 0) {
    const std::string line = left_out_line(request);
    log_text(run.base, format_checked("Request %s: ", {name}) + line);
    body += line + "\n";
  }
  send_reply(run, request, reply_subject(), load_template(run), body);
  return true;
}

bool scan_request(NetmailRun& run, RobotPass& pass, RobotRequest& request,
                  const std::string& buffer, std::size_t count) {
  if (count > buffer.size()) count = buffer.size();
  std::string text = buffer.substr(0, count);
  text.push_back('\0');
  request.mail_mode = false;
  request.reply_lines.clear();
  std::size_t p = netmail_header_size;
  while (p < count) {
    if (!run_command_at(run, pass, request, text, p)) {
      request.reply_lines.clear();
      return false;
    }
  }
  return true;
}

void run_robot_pass(NetmailRun& run, RobotPass& pass) {
  dos_print(message_text(run.base, "NETMAIL") + "\n");
  const std::string& dir = run.base.settings.netmail_dir;
  std::size_t in_batch = 0;
  for (const std::string& name : dos_find_files(dir + "*.MSG")) {
    if (dos_stop_requested()) break;
    if (in_batch == request_batch_limit) {
      settle_request_batch(run, pass, false);
      in_batch = 0;
    }
    const std::string path = dir + name;
    const NetmailRead read = read_netmail_header(path, run.base.aka_list, run.robot_names);
    const FidoAddress& to = read.destination;
    switch (read.verdict) {
      case NetmailVerdict::request:
        process_request(run, pass, path, to, read.origin, read.header, read.buffer,
                        read.buffer.size());
        ++in_batch;
        break;
      case NetmailVerdict::unreadable:
        log_text(run.base, message_text(run.base, "ERRNETMAIL", {log_safe(path)}));
        break;
      case NetmailVerdict::foreign_robot:
        log_text(run.base, message_text(run.base, "JINEJFIX",
                                        {static_cast<int>(to.net), static_cast<int>(to.node),
                                         static_cast<int>(to.point)}));
        break;
      case NetmailVerdict::not_for_robot:
        break;
    }
  }
  settle_request_batch(run, pass, true);
  if (pass.unanswered_without_password > 0)
    log_text(run.base,
             format_checked("%d requests without a right password were deleted unanswered: "
                            "at most %d of them get a %%HELP answer in one run, and at most "
                            "%d messages go to one address",
                            {pass.unanswered_without_password, helps_without_password_per_run,
                             answers_per_address}));
  pass.unanswered_without_password = 0;
  if (pass.waiting_for_numbers > 0)
    log_text(run.base,
             format_checked(pass.waiting_for_numbers == 1
                                ? "%d request waits for a later run: no message number is free "
                                  "in %s"
                                : "%d requests wait for a later run: no message number is free "
                                  "in %s",
                            {pass.waiting_for_numbers, log_safe(dir)}));
  pass.waiting_for_numbers = 0;
}

void settle_resend_requests(NetmailRun& run, RobotPass& pass, bool noted) {
  if (pass.resend_requests.empty()) return;
  const bool flushed = noted && flush_before_deleting(run.base);
  for (const ResendRequest& r : pass.resend_requests) {
    if (flushed && (!r.changed || pass.areas_written))
      delete_request(run, r.path);
    else
      log_text(run.base, format_checked("Request %s kept: the files it asked for are not noted "
                                        "for sending; the next run answers it again",
                                        {log_safe(r.path)}));
  }
  pass.resend_requests.clear();
}

void settle_pending_requests(NetmailRun& run, RobotPass& pass, bool written) {
  if (pass.pending_requests.empty()) return;
  if (written) {
    for (const std::string& path : pass.pending_requests) delete_request(run, path);
    pass.pending_requests.clear();
    return;
  }
  std::string note =
      "brindlex.ctl could not be rewritten, so the changes asked for in these requests were "
      "not saved.\nThe requests stay in the netmail directory and the next run answers them "
      "again:\n";
  for (const std::string& path : pass.pending_requests) {
    log_text(run.base, format_checked("Request %s kept: its changes are not in brindlex.ctl",
                                      {log_safe(path)}));
    note += log_safe(path) + "\n";
  }
  if (!run.base.aka_list.empty()) notify_sysop(run, run.base.aka_list.front(), note);
  pass.pending_requests.clear();
}
