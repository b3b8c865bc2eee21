// The areas the uplinks offer (UPLINKAREAS lists) and %AVAIL, the answer that shows them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct NetmailRun;
struct RobotPass;
struct RobotRequest;

/// One area an uplink's list offers.
struct UplinkOffer {
  std::string tag;          ///< upper case
  std::string description;  ///< may be empty
  std::size_t list = 0;     ///< its list in settings.uplink_area_lists
};

/// Every list's offers, read once per run at the first use; a tag offered by several lists is
/// the first list's.
struct UplinkOffers {
  bool loaded = false;
  std::vector<UplinkOffer> offers;
  std::unordered_map<std::string, std::size_t> by_tag;  ///< upper tag to its offer
};

/// The offers of the UPLINKAREAS lists, read now when not yet read in this run. A list that
/// cannot be read, or is longer than side lists may be, is logged and offers nothing; a tag
/// that could not be an area of brindlex.ctl (or holds '*' or '?') is passed over.
const UplinkOffers& uplink_offers(NetmailRun& run, RobotPass& pass);

/// The offer of `tag` (letter case ignored), nullptr when no list offers it.
const UplinkOffer* find_offer(NetmailRun& run, RobotPass& pass, std::string_view tag);

/// %AVAIL: the offered areas that the hub does not carry and the requester could connect, in
/// the layout of %LIST, sent at once; false when the password check failed.
bool command_avail(NetmailRun& run, RobotPass& pass, RobotRequest& request);
