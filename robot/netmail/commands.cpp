// The robot commands: what each does to the link lists through the rules, and what it replies.
#include "robot/netmail/commands.h"

#include <set>
#include <utility>
#include <vector>

#include "robot/core/address_list.h"
#include "robot/core/catalogue.h"
#include "robot/core/config.h"
#include "robot/core/config_write.h"
#include "robot/core/constants.h"
#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/netmail/area_tags.h"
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

/// A line of %LIST and %UNLINKED: the mark, the tag, the kind, the description, " !" for no notes.
std::string list_line(const RobotRequest& request, const AreaRecord& area, const char* mark) {
  std::string line = mark;
  line += padded_name(area.name);
  line += kind_text(area.kind);
  line += area.description;
  if (listed_in(request, area.nomail_links)) line += " !";
  line += "\n";
  return line;
}

/// The requester's standing text in %QUERY, the last of its lists that holds it; nullptr when it
/// stands in none. `passive` tells whether that standing is Sleeping or Inactive.
const char* standing_of(const RobotRequest& request, const AreaRecord& area, bool& passive) {
  const char* standing = nullptr;
  passive = false;
  if (listed_in(request, area.rw_links)) standing = "Read/Write ", passive = false;
  if (listed_in(request, area.ro_links)) standing = "Read Only  ", passive = false;
  if (listed_in(request, area.sleeping_links)) standing = "Sleeping   ", passive = true;
  if (listed_in(request, area.inactive_links)) standing = "Inactive   ", passive = true;
  return standing;
}

/// The area a command by name takes: the area whose tag the text's first word is, else (as
/// before exact tags counted) the first area whose tag the text begins with.
AreaRecord* named_area(NetmailRun& run, std::string_view text) {
  GlobalSettings& s = run.base.settings;
  if (AreaRecord* exact = exact_area(s, run.area_tags, request_tag(text))) return exact;
  for (AreaRecord& area : s.areas)
    if (area_name_matches(area, text)) return &area;
  return nullptr;
}

/// A mask as the log and the reply show it: control bytes as '?', no longer than a tag field.
std::string shown_mask(std::string_view mask) {
  return log_safe(cut_text(std::string(mask), field_capacity));
}

/// Adds the reply line of one area a mask took, or only counts it in `unlisted` once the
/// request has had mask_lines_per_request of them.
void add_mask_line(RobotRequest& request, const std::string& line, int& unlisted) {
  if (request.mask_lines >= mask_lines_per_request) {
    ++unlisted;
    return;
  }
  ++request.mask_lines;
  add_reply_line(request, line);
}

/// The end of a mask's reply: a line when it took no area, and one for the areas not listed.
void end_mask_reply(NetmailRun& run, RobotRequest& request, std::string_view mask, int taken,
                    int unlisted) {
  if (taken == 0) add_reply_line(request, message_text(run.base, "NOMATCH", {shown_mask(mask)}));
  if (unlisted > 0)
    add_reply_line(request, message_text(run.base, "MASKMORE", {unlisted, shown_mask(mask)}));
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

// Remembers the outcome in the request: commands may call this for each area, but check_password
// runs once. That matters on failure, as each failed check mails a violation report.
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

/// Takes one of the request's answers of %HELP, %LIST and %QUERY; false (the answer counted as
/// left out) when none is left.
bool take_answer(RobotRequest& request) {
  // With an answer_room of 3, three calls succeed and the fourth only raises answers_left_out to
  // 1.
  if (request.answers_sent >= request.answer_room) {
    ++request.answers_left_out;
    return false;
  }
  ++request.answers_sent;
  return true;
}

/// "%-16s": the name left-aligned in 16 columns, a longer name whole.
std::string padded_name(const std::string& name) {
  std::string out = name;
  // SOFTDOS gets 9 blanks. The test also keeps the unsigned subtraction from wrapping for names
  // over 16 characters.
  if (out.size() < 16) out.append(16 - out.size(), ' ');
  return out;
}

// Each text is 9 columns wide so that the descriptions after it line up; the return below the
// switch covers values outside the enum.
const char* kind_text(AreaKind kind) {
  switch (kind) {
    case AreaKind::Free: return "Free     ";
    case AreaKind::Echo: return "Echo     ";
    case AreaKind::Transit: return "Transit  ";
    case AreaKind::Private: return "Private  ";
  }
  return "Private  ";
}

// The area name must open the text, so more may follow it. One text can match several areas, as
// SOFTDOS does with areas named SOFT and SOFTDOS; the caller decides whether to stop at the first.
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

namespace {

/// The reply of %LIST, or of %UNLINKED (`unlinked_only`: only the areas the requester is not
/// in): the areas open to it, each marked, the count and the closing block.
void send_area_list(NetmailRun& run, RobotRequest& request, bool unlinked_only) {
  std::string head = load_template(run);
  GlobalSettings& s = run.base.settings;
  const bool friend_ = listed_in(request, s.friends);
  int listed = 0, guest_count = 0;
  std::string body;
  for (const AreaRecord& area : s.areas) {
    const bool guest = listed_in(request, area.guest_links);
    if (guest) ++guest_count;
    // A Private area shows only to the friends and to its own guests.
    if (area.kind == AreaKind::Private && !friend_ && !guest) continue;
    const bool in_it = connected_or_passive(request, area);
    if (unlinked_only && in_it) continue;
    if (listed == 0)
      body += message_text(run.base, unlinked_only ? "UNLINKED" : "LIST",
                           {log_safe(request.requester_name), request.requester_text,
                            separator_line});
    ++listed;
    body += list_line(request, area, in_it ? "*" : "+");
  }
  if (listed > 0) body += separator_line;
  body += message_text(run.base, unlinked_only ? "UNLINKEDN" : "ACCESS", {listed});
  closing_block(run, request, friend_, guest_count, body);
  send_reply(run, request, reply_subject(), head, body);
}

}  // namespace

bool command_list(NetmailRun& run, RobotRequest& request) {
  log_text(run.base, " Cmd: %LIST");
  if (!request_password_ok(run, request)) return false;
  if (take_answer(request)) send_area_list(run, request, false);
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
    bool is_passive = false;
    const char* standing = standing_of(request, area, is_passive);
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
  if (!s.areas.empty() && !request_password_ok(run, request)) return false;
  if (request.mail_mode) {
    request.mail_mode = false;
    // Every area whose tag the text begins with, unless one has the text's tag exactly.
    if (AreaRecord* exact = exact_area(s, run.area_tags, request_tag(text))) {
      change_that_fits(run, request, *exact, [&] { mail_on_rule(request, *exact); });
      add_reply_line(request, message_text(run.base, "MAIL+", {exact->name}));
      mark_changed(run, request);
      return true;
    }
    for (AreaRecord& area : s.areas) {
      if (!area_name_matches(area, text)) continue;
      change_that_fits(run, request, area, [&] { mail_on_rule(request, area); });
      add_reply_line(request, message_text(run.base, "MAIL+", {area.name}));
      mark_changed(run, request);
    }
    return true;
  }
  request.mail_mode = false;
  AreaRecord* found = named_area(run, text);
  if (found == nullptr) return true;
  AreaRecord& area = *found;
  log_text(run.base, format_checked(" Cmd: +%s", {area.name}));
  if (!access_allowed(request, area, listed_in(request, s.friends))) {
    add_reply_line(request, plain_text(run, "NOTCON"));
    return true;
  }
  bool to_rw = false;
  if (change_that_fits(run, request, area, [&] { to_rw = connect_rule(run, request, area); })) {
    add_reply_line(request, message_text(run.base, to_rw ? "RDWR" : "RDONLY", {area.name}));
    mark_changed(run, request);
  } else {
    add_reply_line(request, full_line(run, area.name));
  }
  return true;
}

namespace {

/// Disconnects from one area (mail mode: notes off there); false when the password failed.
bool disconnect_from(NetmailRun& run, RobotRequest& request, AreaRecord& area, bool mail) {
  if (!request_password_ok(run, request)) return false;
  if (mail) {
    if (!change_that_fits(run, request, area, [&] { mail_off_rule(request, area); })) {
      add_reply_line(request, full_line(run, area.name));
      return true;
    }
    add_reply_line(request, message_text(run.base, "MAIL-", {area.name}));
  } else {
    log_text(run.base, format_checked(" Cmd: -%s", {area.name}));
    change_that_fits(run, request, area, [&] { disconnect_rule(request, area); });
    add_reply_line(request, message_text(run.base, "DISCON", {area.name}));
  }
  mark_changed(run, request);
  return true;
}

}  // namespace

bool command_disconnect(NetmailRun& run, RobotRequest& request, std::string_view text) {
  const bool mail = request.mail_mode;
  request.mail_mode = false;
  GlobalSettings& s = run.base.settings;
  // The area whose tag the text's word is exactly; else every area whose tag it begins with.
  if (AreaRecord* exact = exact_area(s, run.area_tags, request_tag(text)))
    return disconnect_from(run, request, *exact, mail);
  for (AreaRecord& area : s.areas)
    if (area_name_matches(area, text) && !disconnect_from(run, request, area, mail)) return false;
  return true;
}

bool command_passive_by_name(NetmailRun& run, RobotRequest& request, std::string_view text) {
  if (!request_password_ok(run, request)) return false;
  AreaRecord* found = named_area(run, text);
  if (found == nullptr) return true;
  AreaRecord& area = *found;
  log_text(run.base, format_checked(" Cmd: *%s", {area.name}));
  if (listed_in(request, area.rw_links) || listed_in(request, area.ro_links)) {
    if (change_that_fits(run, request, area, [&] { passive_rule(request, area); })) {
      add_reply_line(request, message_text(run.base, "PASS1", {area.name}));
      mark_changed(run, request);
    } else {
      add_reply_line(request, full_line(run, area.name));
    }
  }
  return true;
}

bool command_connect_mask(NetmailRun& run, RobotRequest& request, std::string_view mask) {
  if (!request_password_ok(run, request)) return false;
  const bool mail = request.mail_mode;
  request.mail_mode = false;
  GlobalSettings& s = run.base.settings;
  const bool friend_ = listed_in(request, s.friends);
  int taken = 0, unlisted = 0;
  for (AreaRecord& area : s.areas) {
    if (!mask_matches(mask, area.name) || !access_allowed(request, area, friend_)) continue;
    std::string line;
    if (mail) {
      // Notes matter only where files go: the areas the requester stands in.
      if (!connected_or_passive(request, area)) continue;
      change_that_fits(run, request, area, [&] { mail_on_rule(request, area); });
      line = message_text(run.base, "MAIL+", {area.name});
      mark_changed(run, request);
    } else {
      bool to_rw = false;
      if (change_that_fits(run, request, area, [&] { to_rw = connect_rule(run, request, area); })) {
        line = message_text(run.base, to_rw ? "RDWR" : "RDONLY", {area.name});
        mark_changed(run, request);
      } else {
        line = full_line(run, area.name);
      }
    }
    ++taken;
    add_mask_line(request, line, unlisted);
  }
  if (!mail)
    log_text(run.base, format_checked(" Cmd: +%s: %d areas", {shown_mask(mask), taken}));
  end_mask_reply(run, request, mask, taken, unlisted);
  return true;
}

bool command_disconnect_mask(NetmailRun& run, RobotRequest& request, std::string_view mask) {
  if (!request_password_ok(run, request)) return false;
  const bool mail = request.mail_mode;
  request.mail_mode = false;
  GlobalSettings& s = run.base.settings;
  const bool friend_ = listed_in(request, s.friends);
  int taken = 0, unlisted = 0;
  for (AreaRecord& area : s.areas) {
    if (!mask_matches(mask, area.name) || !access_allowed(request, area, friend_) ||
        !connected_or_passive(request, area))
      continue;
    std::string line;
    if (mail) {
      if (change_that_fits(run, request, area, [&] { mail_off_rule(request, area); })) {
        line = message_text(run.base, "MAIL-", {area.name});
        mark_changed(run, request);
      } else {
        line = full_line(run, area.name);
      }
    } else {
      change_that_fits(run, request, area, [&] { disconnect_rule(request, area); });
      line = message_text(run.base, "DISCON", {area.name});
      mark_changed(run, request);
    }
    ++taken;
    add_mask_line(request, line, unlisted);
  }
  if (!mail)
    log_text(run.base, format_checked(" Cmd: -%s: %d areas", {shown_mask(mask), taken}));
  end_mask_reply(run, request, mask, taken, unlisted);
  return true;
}

bool command_by_tag(NetmailRun& run, RobotRequest& request, char command, std::string_view text,
                    std::size_t& used) {
  used = 0;
  const std::string_view tag = request_tag(text);
  const bool all_word = tag.size() == 3 && begins_with_ignore_case(tag, "ALL");
  // A tag that an area has is that area, also where it begins with ALL (ALLFILES).
  const bool area_tag =
      !all_word && exact_area(run.base.settings, run.area_tags, tag) != nullptr;
  if (!area_tag && begins_with_ignore_case(text, "ALL")) {
    if (command == '+') return command_plus_all(run, request);
    if (command == '-') return command_minus_all(run, request);
    return command_passive(run, request);
  }
  // A "*" command takes no mask: rows of stars in a text would make a link passive everywhere.
  if (!area_tag && command != '*' && tag_is_mask(tag)) {
    // The mask's own "*", "-" and "+" start no commands of their own.
    used = tag.size();
    if (command == '-' && tag == "*") return command_minus_all(run, request);
    return command == '+' ? command_connect_mask(run, request, tag)
                          : command_disconnect_mask(run, request, tag);
  }
  if (command == '+') return command_connect(run, request, text);
  if (command == '-') return command_disconnect(run, request, text);
  return command_passive_by_name(run, request, text);
}

bool command_unlinked(NetmailRun& run, RobotRequest& request) {
  log_text(run.base, " Cmd: %UNLINKED");
  if (!request_password_ok(run, request)) return false;
  if (take_answer(request)) send_area_list(run, request, true);
  return true;
}

bool command_info(NetmailRun& run, RobotRequest& request) {
  log_text(run.base, " Cmd: %INFO");
  if (!request_password_ok(run, request)) return false;
  if (!take_answer(request)) return true;
  std::string head = load_template(run);
  GlobalSettings& s = run.base.settings;
  // The address files come from, as the forwarding picks it: the area's UseAKA, else the main.
  std::string main_aka;
  if (!s.aka_texts.empty())
    main_aka = s.aka_texts.front();
  else if (!run.base.aka_list.empty())
    main_aka = format_address(run.base.aka_list.front());
  int connected = 0, passive = 0, nomail = 0;
  std::vector<std::string> akas;
  std::set<std::string> seen;
  for (const AreaRecord& area : s.areas) {
    bool is_passive = false;
    if (standing_of(request, area, is_passive) == nullptr) continue;
    ++(is_passive ? passive : connected);
    if (listed_in(request, area.nomail_links)) ++nomail;
    const std::string& aka = area.use_aka.empty() ? main_aka : area.use_aka;
    if (seen.insert(aka).second) akas.push_back(aka);
  }
  if (akas.empty()) akas.push_back(main_aka);
  std::string aka_text;
  for (const std::string& aka : akas) aka_text += (aka_text.empty() ? "" : ", ") + log_safe(aka);
  std::string notes;
  if (nomail == 0)
    notes = plain_text(run, "NOTESON");
  else if (nomail == connected + passive)
    notes = plain_text(run, "NOTESOFF");
  else
    notes = message_text(run.base, "NOTESSOME", {nomail});
  const std::string road = plain_text(run, s.outbound_dir.empty() ? "ROADMAIL" : "ROADOUTBOUND");
  std::string body = message_text(
      run.base, "INFO",
      {log_safe(request.requester_name), request.requester_text, separator_line, aka_text,
       connected, passive, notes, road});
  send_reply(run, request, reply_subject(), head, body);
  return true;
}
