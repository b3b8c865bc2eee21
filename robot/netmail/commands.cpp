// The robot commands: what each does to the link lists through the rules, and what it replies.
#include "robot/netmail/commands.h"

#include <utility>

#include "robot/core/address_list.h"
#include "robot/core/catalogue.h"
#include "robot/core/config.h"
#include "robot/core/config_write.h"
#include "robot/core/constants.h"
#include "robot/core/log.h"
#include "robot/netmail/config_full.h"
#include "robot/netmail/netmail_run.h"
#include "robot/netmail/passwords.h"
#include "robot/netmail/reply_template.h"
#include "robot/netmail/robot_pass.h"
#include "robot/platform/dos.h"

namespace {

void mark_changed(NetmailRun& run, RobotRequest& request) {
  run.base.source.areas_changed = true;
  request.changed = true;
}

/// Runs `rule` on the area unless the line it may add would make brindlex.ctl longer than its
/// reader takes; then the area is left as it was, the sysop told once, and false returned.
template <typename Rule>
bool change_that_fits(NetmailRun& run, const RobotRequest& request, AreaRecord& area,
                      Rule&& rule) {
  const std::size_t before = area_text_size(area);
  // A rule adds one line at most: the requester under the longest link keyword.
  if (configuration_fits(run.base, config_line_size("Inactive", request.requester_text))) {
    rule();
    configuration_resized(run.base.source, before, area_text_size(area));
    return true;
  }
  AreaRecord kept = area;
  rule();
  const std::size_t after = area_text_size(area);
  if (after <= before || configuration_fits(run.base, after - before)) {
    configuration_resized(run.base.source, before, after);
    return true;
  }
  area = std::move(kept);
  tell_config_full(run, "A robot change of " + request.requester_text + " was refused: " +
                            "brindlex.ctl would be longer than the " +
                            config_limit_text(run.base.source.config_limit) +
                            " bytes brindlex reads.");
  return false;
}

/// The reply line for an area left unchanged because brindlex.ctl is full.
std::string full_line(const NetmailRun& run, const std::string& area_name) {
  return area_name + ": not changed: brindlex.ctl would grow longer than the " +
         config_limit_text(run.base.source.config_limit) + " bytes it may hold.\n";
}

/// The reply line for the areas a command for all areas left unchanged, or "" for none.
std::string full_count_line(const NetmailRun& run, int refused) {
  if (refused == 0) return "";
  return std::to_string(refused) + " areas not changed: brindlex.ctl would grow longer than "
         "the " + config_limit_text(run.base.source.config_limit) + " bytes it may hold.\n";
}

/// The current text of a handle, used as it stands (not a format).
std::string plain_text(NetmailRun& run, const std::string& handle) {
  return message_text(run.base, handle);
}

void add_reply_line(RobotRequest& request, const std::string& text) {
  append_text_line(request.reply_lines, text);
}

/// FRIEND, GUEST and UPLINK at the end of %LIST and %QUERY.
void closing_block(NetmailRun& run, const RobotRequest& request, bool friend_, int guest_count,
                   std::string& body) {
  std::string friend_text = plain_text(run, "FRIEND");
  if (friend_)
    body += friend_text;
  else if (guest_count > 0)
    body += message_text(run.base, "GUEST", {guest_count});
  if (listed_in(request, run.base.settings.uplinks))
    body += message_text(run.base, "UPLINK", {request.own_text});
}

}  // namespace

bool request_password_ok(NetmailRun& run, RobotRequest& request) {
  if (request.refused) return false;
  if (request.password_passed) return true;
  const PasswordCheck result = check_password(run, request.requester_name, request.requester,
                                              request.destination, request.password);
  if (result == PasswordCheck::right) {
    request.password_passed = true;
    return true;
  }
  request.refused = true;
  return false;
}

bool take_answer(RobotRequest& request) {
  if (request.answers_sent >= request.answer_room) {
    ++request.answers_left_out;
    return false;
  }
  ++request.answers_sent;
  return true;
}

std::string padded_name(const std::string& name) {
  std::string out = name;
  if (out.size() < 16) out.append(16 - out.size(), ' ');
  return out;
}

const char* kind_text(AreaKind kind) {
  switch (kind) {
    case AreaKind::Free: return "Free     ";
    case AreaKind::Echo: return "Echo     ";
    case AreaKind::Transit: return "Transit  ";
    case AreaKind::Private: return "Private  ";
  }
  return "Private  ";
}

bool area_name_matches(const AreaRecord& area, std::string_view text) {
  return begins_with_ignore_case(text, area.name);
}

bool command_help(NetmailRun& run, RobotPass& pass, RobotRequest& request) {
  log_text(run.base, " Cmd: %HELP");
  // %HELP asks for no password, so a forged address costs as much as a real one: without a
  // right password a request gets one answer, and all of them together a few per run.
  if (!request.password_right) {
    if (request.helps_without_password > 0) return true;
    if (pass.helps_without_password >= helps_without_password_per_run) {
      request.help_capped = true;
      return true;
    }
  }
  if (!take_answer(request)) return true;
  if (!request.password_right) {
    ++request.helps_without_password;
    ++pass.helps_without_password;
  }
  std::string help;
  if (!dos_read_file(run.base.settings.home_dir + program_name + ".HLP", true, help_file_limit,
                     help))
    help.clear();
  // Names from the request show control bytes as '?': none may start a kludge of the reply.
  help += format_checked(
      "\nFrom: %s (%s)\n  To: %s (%s)\nSubj: <your password>\n%s\n%%LIST\n+ALL\n%%QUERY\n",
      {log_safe(request.requester_name), request.requester_text, log_safe(request.to_name),
       request.own_text, separator_line});
  send_reply(run, request, program_name + " " + program_version + " help", "", help);
  return true;
}

bool command_list(NetmailRun& run, RobotRequest& request) {
  log_text(run.base, " Cmd: %LIST");
  if (!request_password_ok(run, request)) return false;
  if (!take_answer(request)) return true;
  std::string head = load_template(run);
  GlobalSettings& s = run.base.settings;
  bool friend_ = listed_in(request, s.friends);
  int listed = 0, guest_count = 0;
  std::string body;
  for (const AreaRecord& area : s.areas) {
    const bool guest = listed_in(request, area.guest_links);
    if (guest) ++guest_count;
    // A Private area shows only to the friends and to its own guests.
    if (area.kind == AreaKind::Private && !friend_ && !guest) continue;
    if (listed == 0)
      body +=
          message_text(run.base, "LIST",
                       {log_safe(request.requester_name), request.requester_text, separator_line});
    ++listed;
    bool linked = listed_in(request, area.rw_links) || listed_in(request, area.ro_links) ||
                  listed_in(request, area.sleeping_links) ||
                  listed_in(request, area.inactive_links);
    body += linked ? "*" : "+";
    body += padded_name(area.name);
    body += kind_text(area.kind);
    body += area.description;
    if (listed_in(request, area.nomail_links)) body += " !";
    body += "\n";
  }
  if (listed > 0) body += separator_line;
  body += message_text(run.base, "ACCESS", {listed});
  closing_block(run, request, friend_, guest_count, body);
  send_reply(run, request, reply_subject(), head, body);
  return true;
}

bool command_query(NetmailRun& run, RobotRequest& request) {
  log_text(run.base, " Cmd: %QUERY");
  if (!request_password_ok(run, request)) return false;
  if (!take_answer(request)) return true;
  std::string head = load_template(run);
  GlobalSettings& s = run.base.settings;
  int listed = 0, passive = 0, guest_count = 0;
  std::string body;
  for (const AreaRecord& area : s.areas) {
    if (listed_in(request, area.guest_links)) ++guest_count;
    // The last standing that holds counts.
    const char* standing = nullptr;
    bool is_passive = false;
    if (listed_in(request, area.rw_links)) standing = "Read/Write ", is_passive = false;
    if (listed_in(request, area.ro_links)) standing = "Read Only  ", is_passive = false;
    if (listed_in(request, area.sleeping_links)) standing = "Sleeping   ", is_passive = true;
    if (listed_in(request, area.inactive_links)) standing = "Inactive   ", is_passive = true;
    if (standing == nullptr) continue;
    if (listed == 0)
      body +=
          message_text(run.base, "QUERY",
                       {log_safe(request.requester_name), request.requester_text, separator_line});
    if (is_passive) ++passive;
    body += is_passive ? "+" : "*";
    body += padded_name(area.name);
    body += standing;
    body += area.description;
    if (listed_in(request, area.nomail_links)) body += " !";
    body += "\n";
    ++listed;
  }
  if (listed > 0) body += separator_line;
  body += message_text(run.base, "CONNECTED", {listed, passive});
  closing_block(run, request, listed_in(request, s.friends), guest_count, body);
  send_reply(run, request, reply_subject(), head, body);
  return true;
}

bool command_active(NetmailRun& run, RobotRequest& request) {
  log_text(run.base, " Cmd: %ACTIVE");
  if (!request_password_ok(run, request)) return false;
  int count = 0, refused = 0;
  for (AreaRecord& area : run.base.settings.areas) {
    bool connected = false;
    if (!change_that_fits(run, request, area, [&] { connected = active_rule(request, area); })) {
      ++refused;
      continue;
    }
    if (connected) ++count;
    mark_changed(run, request);
  }
  add_reply_line(request, message_text(run.base, "ACTIVE", {count}));
  if (refused > 0) add_reply_line(request, full_count_line(run, refused));
  return true;
}

bool command_passive(NetmailRun& run, RobotRequest& request) {
  log_text(run.base, " Cmd: %PASSIVE");
  if (!request_password_ok(run, request)) return false;
  int count = 0, refused = 0;
  for (AreaRecord& area : run.base.settings.areas) {
    bool passive = false;
    if (!change_that_fits(run, request, area, [&] { passive = passive_rule(request, area); })) {
      ++refused;
      continue;
    }
    if (passive) ++count;
    mark_changed(run, request);
  }
  add_reply_line(request, message_text(run.base, "PASSIVE", {count}));
  if (refused > 0) add_reply_line(request, full_count_line(run, refused));
  return true;
}

bool command_plus_all(NetmailRun& run, RobotRequest& request) {
  if (!request_password_ok(run, request)) return false;
  GlobalSettings& s = run.base.settings;
  bool friend_ = listed_in(request, s.friends);
  if (!request.mail_mode) {
    log_text(run.base, " Cmd: %+ALL");
    int count = 0, rw_count = 0, refused = 0;
    for (AreaRecord& area : s.areas) {
      if (!access_allowed(request, area, friend_)) continue;
      bool to_rw = false;
      if (!change_that_fits(run, request, area,
                            [&] { to_rw = connect_rule(run, request, area); })) {
        ++refused;
        continue;
      }
      if (to_rw) ++rw_count;
      ++count;
      mark_changed(run, request);
    }
    add_reply_line(request, message_text(run.base, "ALL", {count, rw_count}));
    if (refused > 0) add_reply_line(request, full_count_line(run, refused));
  } else {
    int count = 0;
    for (AreaRecord& area : s.areas) {
      change_that_fits(run, request, area, [&] { mail_on_rule(request, area); });
      ++count;
      mark_changed(run, request);
    }
    add_reply_line(request, message_text(run.base, "MAIL+ALL", {count}));
  }
  request.mail_mode = false;
  return true;
}

bool command_minus_all(NetmailRun& run, RobotRequest& request) {
  if (!request_password_ok(run, request)) return false;
  if (!request.mail_mode) {
    log_text(run.base, " Cmd: %-ALL");
    for (AreaRecord& area : run.base.settings.areas) {
      change_that_fits(run, request, area, [&] { disconnect_rule(request, area); });
      mark_changed(run, request);
    }
    add_reply_line(request, plain_text(run, "NONE"));
  } else {
    int refused = 0;
    for (AreaRecord& area : run.base.settings.areas) {
      if (!change_that_fits(run, request, area, [&] { mail_off_rule(request, area); })) {
        ++refused;
        continue;
      }
      mark_changed(run, request);
    }
    add_reply_line(request, plain_text(run, "MAIL-ALL"));
    if (refused > 0) add_reply_line(request, full_count_line(run, refused));
  }
  request.mail_mode = false;
  return true;
}

bool command_connect(NetmailRun& run, RobotRequest& request, std::string_view text) {
  GlobalSettings& s = run.base.settings;
  if (request.mail_mode) {
    for (AreaRecord& area : s.areas) {
      if (!request_password_ok(run, request)) return false;
      if (!area_name_matches(area, text)) continue;
      change_that_fits(run, request, area, [&] { mail_on_rule(request, area); });
      add_reply_line(request, message_text(run.base, "MAIL+", {area.name}));
      mark_changed(run, request);
    }
    request.mail_mode = false;
    return true;
  }
  bool friend_ = listed_in(request, s.friends);
  for (AreaRecord& area : s.areas) {
    if (!request_password_ok(run, request)) return false;
    if (!area_name_matches(area, text)) continue;
    log_text(run.base, format_checked(" Cmd: +%s", {area.name}));
    if (!access_allowed(request, area, friend_)) {
      add_reply_line(request, plain_text(run, "NOTCON"));
    } else {
      bool to_rw = false;
      if (change_that_fits(run, request, area, [&] { to_rw = connect_rule(run, request, area); })) {
        add_reply_line(request, message_text(run.base, to_rw ? "RDWR" : "RDONLY", {area.name}));
        mark_changed(run, request);
      } else {
        add_reply_line(request, full_line(run, area.name));
      }
    }
    break;
  }
  request.mail_mode = false;
  return true;
}

bool command_disconnect(NetmailRun& run, RobotRequest& request, std::string_view text) {
  for (AreaRecord& area : run.base.settings.areas) {
    if (!area_name_matches(area, text)) continue;
    if (!request_password_ok(run, request)) return false;
    if (request.mail_mode) {
      if (!change_that_fits(run, request, area, [&] { mail_off_rule(request, area); })) {
        add_reply_line(request, full_line(run, area.name));
        continue;
      }
      add_reply_line(request, message_text(run.base, "MAIL-", {area.name}));
    } else {
      log_text(run.base, format_checked(" Cmd: -%s", {area.name}));
      change_that_fits(run, request, area, [&] { disconnect_rule(request, area); });
      add_reply_line(request, message_text(run.base, "DISCON", {area.name}));
    }
    mark_changed(run, request);
  }
  request.mail_mode = false;
  return true;
}

bool command_passive_by_name(NetmailRun& run, RobotRequest& request, std::string_view text) {
  if (!request_password_ok(run, request)) return false;
  for (AreaRecord& area : run.base.settings.areas) {
    if (!area_name_matches(area, text)) continue;
    log_text(run.base, format_checked(" Cmd: *%s", {area.name}));
    if (listed_in(request, area.rw_links) || listed_in(request, area.ro_links)) {
      if (change_that_fits(run, request, area, [&] { passive_rule(request, area); })) {
        add_reply_line(request, message_text(run.base, "PASS1", {area.name}));
        mark_changed(run, request);
      } else {
        add_reply_line(request, full_line(run, area.name));
      }
    }
    break;
  }
  return true;
}
