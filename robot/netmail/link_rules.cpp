// The link-list rules on one area; they change the area's lists and nothing else.
#include "robot/netmail/link_rules.h"

#include "robot/core/text.h"
#include "robot/netmail/netmail_run.h"

namespace {

void remove_from(const RobotRequest& request, TextList& list) {
  remove_address_from_list(request.requester, list, request.destination);
}

void add_to(const RobotRequest& request, TextList& list) {
  append_text_line(list, request.requester_text);
}

}  // namespace

bool connected_or_passive(const RobotRequest& request, const AreaRecord& area) {
  return listed_in(request, area.rw_links) || listed_in(request, area.ro_links) ||
         listed_in(request, area.sleeping_links) || listed_in(request, area.inactive_links);
}

bool access_allowed(const RobotRequest& request, const AreaRecord& area, bool friend_) {
  if (area.kind != AreaKind::Private) return true;
  return friend_ || listed_in(request, area.guest_links);
}

bool connect_rule(const NetmailRun& run, const RobotRequest& request, AreaRecord& area) {
  remove_from(request, area.rw_links);
  remove_from(request, area.ro_links);
  bool to_rw = (area.kind == AreaKind::Free || listed_in(request, run.base.settings.uplinks) ||
                listed_in(request, area.sleeping_links)) &&
               !listed_in(request, area.inactive_links);
  add_to(request, to_rw ? area.rw_links : area.ro_links);
  remove_from(request, area.sleeping_links);
  remove_from(request, area.inactive_links);
  return to_rw;
}

void disconnect_rule(const RobotRequest& request, AreaRecord& area) {
  remove_from(request, area.rw_links);
  remove_from(request, area.ro_links);
  remove_from(request, area.sleeping_links);
  remove_from(request, area.inactive_links);
}

bool passive_rule(const RobotRequest& request, AreaRecord& area) {
  if (listed_in(request, area.rw_links)) {
    add_to(request, area.sleeping_links);
    remove_from(request, area.inactive_links);
  } else if (listed_in(request, area.ro_links)) {
    add_to(request, area.inactive_links);
    remove_from(request, area.sleeping_links);
  }
  bool passive = listed_in(request, area.inactive_links) || listed_in(request, area.sleeping_links);
  remove_from(request, area.rw_links);
  remove_from(request, area.ro_links);
  return passive;
}

bool active_rule(const RobotRequest& request, AreaRecord& area) {
  if (listed_in(request, area.sleeping_links)) {
    add_to(request, area.rw_links);
    remove_from(request, area.ro_links);
  } else if (listed_in(request, area.inactive_links)) {
    add_to(request, area.ro_links);
    remove_from(request, area.rw_links);
  }
  bool connected = listed_in(request, area.rw_links) || listed_in(request, area.ro_links);
  remove_from(request, area.inactive_links);
  remove_from(request, area.sleeping_links);
  return connected;
}

void mail_on_rule(const RobotRequest& request, AreaRecord& area) {
  remove_from(request, area.nomail_links);
}

void mail_off_rule(const RobotRequest& request, AreaRecord& area) {
  if (!listed_in(request, area.nomail_links)) add_to(request, area.nomail_links);
}

bool tag_is_mask(std::string_view tag) { return tag.find_first_of("*?") != std::string_view::npos; }

bool mask_matches(std::string_view mask, std::string_view name) {
  // A mask that needs more characters than the name has cannot match: with that settled, the
  // work below stays within the name's length squared, however long the mask.
  std::size_t needed = 0;
  for (char c : mask)
    if (c != '*') ++needed;
  if (needed > name.size()) return false;
  constexpr std::size_t none = std::string_view::npos;
  std::size_t m = 0, n = 0, after_star = none, star_at = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      after_star = ++m;
      star_at = n;
    } else if (m < mask.size() && (mask[m] == '?' || upper_char(mask[m]) == upper_char(name[n]))) {
      ++m;
      ++n;
    } else if (after_star != none) {
      // The last star takes one character more, and the rest is tried again after it.
      m = after_star;
      n = ++star_at;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}
