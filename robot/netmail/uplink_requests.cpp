/*
 * Creates areas that the hub lacks but an uplink offers, and requests them from that uplink.
 * pass_on_connect checks one tag, creates the area, connects the requester and notes list and tag
 * in request.passed_on. send_uplink_requests later turns these notes into one message per list, or
 * takes the areas back when a message cannot be written. Caps and the configuration size are
 * tested before anything is created, and the counters in the pass and the size in the
 * configuration source have to follow each area added or removed.
 */
#include "robot/netmail/uplink_requests.h"

#include <map>
#include <string>

#include "robot/core/address.h"
#include "robot/core/catalogue.h"
#include "robot/core/config.h"
#include "robot/core/config_write.h"
#include "robot/core/log.h"
#include "robot/core/new_area.h"
#include "robot/core/text.h"
#include "robot/netmail/commands.h"
#include "robot/netmail/link_rules.h"
#include "robot/netmail/netmail.h"
#include "robot/netmail/netmail_run.h"
#include "robot/netmail/robot_pass.h"
#include "robot/netmail/robot_request.h"
#include "robot/netmail/uplink_areas.h"

namespace {

FidoAddress uplink_address(const NetmailRun& run, const UplinkAreaList& list) {
  // The main address goes along for parse_address to read the text against; with no own address it
  // is a default one.
  return parse_address(list.uplink,
                       run.base.aka_list.empty() ? FidoAddress{} : run.base.aka_list.front());
}

/// The own address toward `link`: the first of its zone, else the main one.
FidoAddress own_address_toward(const NetmailRun& run, const FidoAddress& link) {
  // Only the zone is compared here, not the net as in the function of the same name for shell
  // requests, and an empty list gives a default address instead of being ruled out.
  for (const FidoAddress& own : run.base.aka_list)
    if (own.zone == link.zone) return own;
  return run.base.aka_list.empty() ? FidoAddress{} : run.base.aka_list.front();
}

/// The uplink's first password entry, "" when it has none.
std::string uplink_password(const NetmailRun& run, const FidoAddress& uplink) {
  // The address has to match whole, point included.
  for (const PasswordEntry& entry : run.base.settings.passwords)
    if (entry.address == uplink) return entry.password;
  return "";
}

/// A reply line whole: a long tag must not cut off what is said about it.
void add_line(RobotRequest& request, const std::string& text) {
  request.reply_lines.push_back(text);
}

}  // namespace

std::string_view named_tag(std::string_view text) {
  // Text that begins with a blank gives an empty tag, which pass_on_connect turns down. The result
  // is a view into the caller's text and must not outlive it.
  const std::size_t end = text.find_first_of(" \t\r\n");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

// True means the tag has been dealt with here, be it by a new area, a refusal line or a failed
// password check. False means that no area was created and no reply line added, so the caller can
// still treat the tag in another way.
bool pass_on_connect(NetmailRun& run, RobotPass& pass, RobotRequest& request,
                     std::string_view tag) {
  GlobalSettings& s = run.base.settings;
  if (s.uplink_area_lists.empty() || tag.empty()) return false;
  const UplinkOffer* offer = find_offer(run, pass, tag);
  if (offer == nullptr) return false;
  const UplinkAreaList& list = s.uplink_area_lists[offer->list];
  const FidoAddress uplink = uplink_address(run, list);
  // An uplink that asks for an area from its own list is not sent its own request back.
  if (uplink == request.requester) return false;
  // Only a tag that no area has: an area already requested is connected as any other.
  for (const AreaRecord& area : s.areas)
    if (equal_ignore_case(area.name, offer->tag)) return false;
  if (!request_password_ok(run, request)) return true;

  log_text(run.base, format_checked(" Cmd: +%s (offered by %s)",
                                    {offer->tag, format_address(uplink)}));
  // Access is judged on a temporary record before the caps are looked at, so a requester without
  // access gets NOTCON whatever room is left.
  AreaRecord would_be;
  const std::string* pattern = nullptr;
  would_be.kind = new_area_kind(s, offer->tag, pattern);
  if (!access_allowed(request, would_be, listed_in(request, s.friends))) {
    add_line(request, message_text(run.base, "NOTCON"));
    return true;
  }
  const std::string uplink_text = full_address_text(uplink);
  std::string refusal;
  // Two caps: one for the areas of the whole pass, one for this request. With max_new_areas at 5,
  // the sixth area of the pass is refused even if the request has asked for nothing else; 0 or
  // less refuses from the start.
  if (s.max_new_areas <= 0 || pass.areas_passed_on >= s.max_new_areas)
    refusal = message_text(run.base, "NOTPASSEDRUN", {offer->tag, uplink_text, s.max_new_areas});
  else if (static_cast<int>(request.passed_on.size()) >= passed_on_per_request)
    refusal = message_text(run.base, "NOTPASSEDREQ", {offer->tag, uplink_text,
                                                     passed_on_per_request});
  const NewArea what{offer->tag, offer->description, format_address(uplink),
                     own_address_toward(run, uplink)};
  // The requester's line comes on top of the uplink's.
  if (refusal.empty() &&
      !configuration_fits(run.base, largest_new_area_size(run.base, what) +
                                        config_line_size("Inactive", request.requester_text)))
    refusal = message_text(run.base, "NOTPASSEDFULL",
                           {offer->tag, config_limit_text(run.base.source.config_limit)});
  if (!refusal.empty()) {
    // The cap of the run is one event, not one line per refused area.
    if (pass.areas_passed_on >= s.max_new_areas && !pass.passed_on_cap_told) {
      pass.passed_on_cap_told = true;
      log_text(run.base, format_checked("MaxNewAreas (%d) areas were created for requests passed "
                                        "on to uplinks in this run: further ones are refused",
                                        {s.max_new_areas}));
    }
    add_line(request, refusal);
    return true;
  }

  AreaRecord& area = create_new_area(run.base, what);
  // Measured before connect_rule adds the requester, so that the call after it can report the old
  // and the new size of this area's text.
  const std::size_t before = area_text_size(area);
  const bool to_rw = connect_rule(run, request, area);
  configuration_resized(run.base.source, before, area_text_size(area));
  ++pass.areas_passed_on;
  // Each area created here gets exactly one entry; taking back relies on that number, and the
  // order of the entries is the order of the lines sent to the uplink.
  request.passed_on.emplace_back(offer->list, area.name);
  request.changed = true;
  log_text(run.base, format_checked("Area %s created for %s, to be requested from %s",
                                    {area.name, request.requester_text, uplink_text}));
  // The requester gets two lines: the access granted, then the uplink that the area is to be
  // requested from.
  add_line(request, message_text(run.base, to_rw ? "RDWR" : "RDONLY", {area.name}));
  add_line(request, message_text(run.base, "PASSEDON", {area.name, uplink_text}));
  return true;
}

// Belongs after the lines of the request have run, since it sends what pass_on_connect has
// gathered by then. With nothing passed on it succeeds at once.
bool send_uplink_requests(NetmailRun& run, RobotPass& pass, RobotRequest& request) {
  if (request.passed_on.empty()) return true;
  GlobalSettings& s = run.base.settings;
  // One request per uplink robot, its lines in the order they were asked for.
  std::map<std::size_t, std::string> texts;
  // Grouped by list number: the entries (0, A), (1, B), (0, C) give list 0 the text "+A", "+C" and
  // list 1 the text "+B", one tag a line.
  for (const auto& [list, tag] : request.passed_on) texts[list] += "+" + tag + "\n";
  bool written = true;
  for (const auto& [number, text] : texts) {
    const UplinkAreaList& list = s.uplink_area_lists[number];
    const FidoAddress uplink = uplink_address(run, list);
    const std::string password = uplink_password(run, uplink);
    // A missing password is only logged; the request still goes out with an empty one.
    if (password.empty())
      log_text(run.base, format_checked("The password file holds no password for the uplink %s: "
                                        "its robot gets the request without one",
                                        {format_address(uplink)}));
    if (!write_netmail_to_robot(run, s.sysop_name, own_address_toward(run, uplink),
                                list.robot_name, uplink, password, text)) {
      written = false;
      break;
    }
  }
  if (written) {
    // Emptied so that a second call does not send the same lines again.
    request.passed_on.clear();
    return true;
  }
  // Nothing else appends areas while a request runs: its own are the last ones.
  for (std::size_t i = 0; i < request.passed_on.size() && !s.areas.empty(); ++i) {
    // The size goes down to 0 before the record is removed, because the old size is worked out
    // from the record itself.
    configuration_resized(run.base.source, area_text_size(s.areas.back()), 0);
    s.areas.pop_back();
    // Gives the place back to the cap of the run, so that later requests can use it.
    --pass.areas_passed_on;
  }
  log_text(run.base, format_checked("The request to an uplink for %d areas could not be written: "
                                    "they are taken back, and the next run answers the request "
                                    "again",
                                    {static_cast<int>(request.passed_on.size())}));
  // Cleared only now, as the loop and the log line above both need its size.
  request.passed_on.clear();
  // Keeps the stored request in place, which is what lets the next run answer it again.
  request.reply_lost = true;
  return false;
}
