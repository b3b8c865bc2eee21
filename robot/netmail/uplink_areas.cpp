/*
 * Reads the area lists of the uplinks into one table of offers and answers %AVAIL from it.
 * uplink_offers fills the table in the pass at its first use, and find_offer and command_avail
 * both go through it, so neither depends on the other having run. Tags are kept in upper case,
 * which is why a lookup or comparison has to upper-case its side first.
 */
#include "robot/netmail/uplink_areas.h"

#include <set>

#include "robot/core/catalogue.h"
#include "robot/core/constants.h"
#include "robot/core/config.h"
#include "robot/core/lists.h"
#include "robot/core/log.h"
#include "robot/core/new_area.h"
#include "robot/core/text.h"
#include "robot/netmail/commands.h"
#include "robot/netmail/link_rules.h"
#include "robot/netmail/netmail_run.h"
#include "robot/netmail/reply.h"
#include "robot/netmail/reply_template.h"
#include "robot/netmail/robot_pass.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// A tag the robot may create: one brindlex.ctl line holds it and reads it back as it is.
bool offerable_tag(GlobalSettings& settings, const std::string& tag) {
  // Stars and question marks are kept out because they would make the tag read as a mask.
  return area_name_creatable(tag) && tag.size() <= field_capacity &&
         tag.find_first_of("*?") == std::string::npos && area_tag_fits(settings, tag);
}

void read_one_list(NetmailRun& run, std::size_t number, UplinkOffers& out) {
  GlobalSettings& s = run.base.settings;
  const UplinkAreaList& list = s.uplink_area_lists[number];
  TextList lines;
  const FileRead read = read_list_file(list.file, lines, false);
  // A list that fails adds no offers, and the remaining lists are still read.
  if (read != FileRead::read) {
    log_text(run.base, format_checked(read == FileRead::too_long
                                          ? "The area list %s of %s is longer than %s bytes: "
                                            "it offers nothing in this run"
                                          : "The area list %s of %s cannot be read: it offers "
                                            "nothing in this run",
                                      {log_safe(list.file), log_safe(list.uplink),
                                       config_limit_text(side_list_limit)}));
    return;
  }
  int passed_over = 0;
  for (const std::string& line : lines) {
    // A line is a tag, blanks, then the description: "  demo.area  Some text " gives DEMO.AREA and
    // "Some text". With a tag alone, text ends at line.size() and the substr below gives an empty
    // description.
    std::size_t start = 0;
    while (start < line.size() && is_blank(line[start])) ++start;
    if (start == line.size()) continue;
    std::size_t end = start;
    while (end < line.size() && !is_blank(line[end])) ++end;
    UplinkOffer offer;
    offer.tag = upper_ascii(line.substr(start, end - start));
    std::size_t text = end;
    while (text < line.size() && is_blank(line[text])) ++text;
    // The description goes into brindlex.ctl: no control byte may come with it.
    std::string description = line.substr(text);
    // Tabs become blanks before log_safe sees them, so they stay plain gaps between words.
    for (char& c : description)
      if (c == '\t') c = ' ';
    offer.description = cut_text(log_safe(description), field_capacity);
    // Trimmed after the cut, since cutting can leave a blank at the new end.
    while (!offer.description.empty() && is_blank(offer.description.back()))
      offer.description.pop_back();
    offer.list = number;
    if (!offerable_tag(s, offer.tag)) {
      ++passed_over;
      continue;
    }
    // The index is taken before the push, so it is the place the offer is about to get. For a tag
    // already known emplace changes nothing and the offer is dropped, which lets the earlier list
    // win; such repeats are not counted as passed over.
    if (out.by_tag.emplace(offer.tag, out.offers.size()).second)
      out.offers.push_back(std::move(offer));
  }
  if (passed_over > 0)
    log_text(run.base, format_checked("The area list %s of %s: %d tags passed over, as no "
                                      "area of brindlex.ctl could have them",
                                      {log_safe(list.file), log_safe(list.uplink), passed_over}));
}

}  // namespace

const UplinkOffers& uplink_offers(NetmailRun& run, RobotPass& pass) {
  UplinkOffers& offers = pass.uplink_offers;
  if (offers.loaded) return offers;
  // Set before the reading, so a list that fails is neither read nor logged again in this pass.
  offers.loaded = true;
  for (std::size_t i = 0; i < run.base.settings.uplink_area_lists.size(); ++i)
    read_one_list(run, i, offers);
  return offers;
}

const UplinkOffer* find_offer(NetmailRun& run, RobotPass& pass, std::string_view tag) {
  const UplinkOffers& offers = uplink_offers(run, pass);
  const auto found = offers.by_tag.find(upper_ascii(std::string(tag)));
  // The pointer leads into the offers vector, which no longer grows once the lists are loaded.
  return found == offers.by_tag.end() ? nullptr : &offers.offers[found->second];
}

bool command_avail(NetmailRun& run, RobotPass& pass, RobotRequest& request) {
  log_text(run.base, " Cmd: %AVAIL");
  if (!request_password_ok(run, request)) return false;
  // Without room for another answer the command ends quietly, and true lets the request go on.
  if (!take_answer(request)) return true;
  GlobalSettings& s = run.base.settings;
  const UplinkOffers& offers = uplink_offers(run, pass);
  // Filled only when something is offered, so the areas are not walked for nothing.
  std::set<std::string> carried;
  if (!offers.offers.empty())
    for (const AreaRecord& area : s.areas) carried.insert(upper_ascii(area.name));
  const bool friend_ = listed_in(request, s.friends);
  int listed = 0;
  std::string body;
  for (const UplinkOffer& offer : offers.offers) {
    if (carried.count(offer.tag) > 0) continue;
    AreaRecord would_be;
    const std::string* pattern = nullptr;
    would_be.kind = new_area_kind(s, offer.tag, pattern);
    if (!access_allowed(request, would_be, friend_)) continue;
    // The heading waits for the first area that passes both checks; with none, the body is only
    // the AVAILABLE text with the count 0.
    if (listed == 0)
      body += message_text(run.base, "AVAIL",
                           {log_safe(request.requester_name), request.requester_text,
                            separator_line});
    ++listed;
    body += "+";
    body += padded_name(offer.tag);
    body += kind_text(would_be.kind);
    body += offer.description;
    body += "\n";
  }
  if (listed > 0) body += separator_line;
  body += message_text(run.base, "AVAILABLE", {listed});
  send_reply(run, request, reply_subject(), load_template(run), body);
  return true;
}
