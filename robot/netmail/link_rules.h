// The link-list rules: who may see and connect an area, and in which list a requester stands
// after connecting, disconnecting, going passive or active, or turning mail on or off.
#pragma once

#include <string_view>

#include "robot/core/address_list.h"
#include "robot/core/settings.h"
#include "robot/netmail/robot_request.h"

struct NetmailRun;

/// True when the requester stands in `list` (an entry naming its address).
inline bool listed_in(const RobotRequest& request, const TextList& list) {
  return address_in_list(request.requester, list, request.destination);
}

/// True when the requester stands in one of the area's Rw, Ro, Sleeping or Inactive lists.
bool connected_or_passive(const RobotRequest& request, const AreaRecord& area);

// Each rule works on one area and returns what its reply depends on.

/// True when the requester may see and connect the area.
bool access_allowed(const RobotRequest& request, const AreaRecord& area, bool friend_);
/// Connects the requester; true when it went to rw_links.
bool connect_rule(const NetmailRun& run, const RobotRequest& request, AreaRecord& area);
/// Takes the requester out of every link list but Guest and NoMail.
void disconnect_rule(const RobotRequest& request, AreaRecord& area);
/// Makes the requester passive; true when it is passive between the rule's two steps.
bool passive_rule(const RobotRequest& request, AreaRecord& area);
/// Makes the requester active again; true when it is connected between the rule's two steps.
bool active_rule(const RobotRequest& request, AreaRecord& area);
/// Takes the requester out of NoMail (every entry naming it).
void mail_on_rule(const RobotRequest& request, AreaRecord& area);
/// Adds the requester to NoMail unless it stands there already.
void mail_off_rule(const RobotRequest& request, AreaRecord& area);

/// True when the tag holds "*" or "?": it is a mask over whole tags, not a tag.
bool tag_is_mask(std::string_view tag);
/// True when the whole of `name` matches `mask` without regard to case: "*" stands for any run
/// of characters (none included), "?" for one character.
bool mask_matches(std::string_view mask, std::string_view name);
