// %RESEND and %RESCAN: what a link may get again, and the sends they promise.
#include "robot/netmail/resend_commands.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "robot/core/catalogue.h"
#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/netmail/link_rules.h"
#include "robot/netmail/netmail_run.h"
#include "robot/netmail/robot_pass.h"
#include "robot/netmail/robot_request.h"
#include "robot/netmail/commands.h"
#include "robot/platform/dos.h"

namespace {

constexpr long long seconds_per_day = 86400;

/// The blank-separated words of a command's line.
std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t begin = line.find_first_not_of(" \t", at);
    if (begin == std::string_view::npos) break;
    std::size_t end = line.find_first_of(" \t", begin);
    if (end == std::string_view::npos) end = line.size();
    words.emplace_back(line.substr(begin, end - begin));
    at = end;
  }
  return words;
}

bool connected_to(const RobotRequest& request, const AreaRecord& area) {
  return listed_in(request, area.rw_links) || listed_in(request, area.ro_links) ||
         listed_in(request, area.sleeping_links) || listed_in(request, area.inactive_links);
}

/// The area of exactly this tag (letter case ignored), nullptr when none.
AreaRecord* area_named(NetmailRun& run, const std::string& tag) {
  for (AreaRecord& area : run.base.settings.areas)
    if (equal_ignore_case(area.name, tag)) return &area;
  return nullptr;
}

/// A name that stands for files of an area's directory only: no path, no parent, no control.
bool plain_file_name(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
  return true;
}

bool is_mask(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

const AreaListing& listing_of(RobotPass& pass, const AreaRecord& area) {
  static const AreaListing none;
  return pass.area_listing ? pass.area_listing(area) : none;
}

/// The listed files of the area that `name` stands for (itself, or every match of a mask).
std::vector<std::string> matching_files(RobotPass& pass, const AreaRecord& area,
                                        const std::string& name) {
  const AreaListing& listing = listing_of(pass, area);
  std::vector<std::string> found;
  if (!is_mask(name)) {
    const auto it = listing.by_name.find(upper_ascii(name));
    if (it != listing.by_name.end()) found.push_back(listing.files[it->second].name);
    return found;
  }
  for (const ListedFile& file : listing.files)
    if (dos_match_pattern(name, file.name)) found.push_back(file.name);
  return found;
}

/// Promises the file to the requester; false when it had its files of the run already.
bool promise(RobotPass& pass, RobotRequest& request, const std::string& area,
             const std::string& file) {
  const std::string link = format_address(request.requester);
  int& promised = pass.resends_to[link];
  if (promised >= resends_per_link) return false;
  ++promised;
  pass.resends.push_back({link, area, file});
  return true;
}

/// The reply line for files beyond the run's share of the requester, "" for none.
std::string run_cap_line(NetmailRun& run, std::size_t refused) {
  if (refused == 0) return "";
  return message_text(run.base, "RESRUNCAP",
                      {static_cast<long long>(refused), resends_per_link});
}

/// The name with every digit as '?': files that differ only in their digits (NODELIST.123,
/// NODELIST.130) are issues of one file. "" for a name without digits.
std::string name_pattern(const std::string& name) {
  std::string pattern = upper_ascii(name);
  bool digits = false;
  for (char& c : pattern)
    if (c >= '0' && c <= '9') c = '?', digits = true;
  return digits ? pattern : std::string();
}

/// The rescan's files (oldest first) without those that a newer one of them replaced: by the
/// Replaces of its TIC, or as a later issue of the same name pattern.
std::vector<const ListedFile*> newest_issues(const std::vector<const ListedFile*>& files) {
  std::map<std::string, std::size_t> newest_of_pattern;
  std::map<std::string, std::size_t> newest_replacing;  // upper-cased Replaces -> newest holder
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string pattern = name_pattern(files[i]->name);
    if (!pattern.empty()) newest_of_pattern[pattern] = i;
    if (!files[i]->replaces.empty()) newest_replacing[upper_ascii(files[i]->replaces)] = i;
  }
  std::vector<const ListedFile*> kept;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string pattern = name_pattern(files[i]->name);
    bool replaced = !pattern.empty() && newest_of_pattern[pattern] > i;
    for (const auto& [replaces, holder] : newest_replacing)
      if (!replaced && holder > i && dos_match_pattern(replaces, files[i]->name)) replaced = true;
    if (!replaced) kept.push_back(files[i]);
  }
  return kept;
}

void add_line(RobotRequest& request, const std::string& text) {
  append_text_line(request.reply_lines, text);
}

}  // namespace

bool is_resend_command(std::string_view text, bool& resend) {
  resend = begins_with_ignore_case(text, "RESEND");
  if (!resend && !begins_with_ignore_case(text, "RESCAN")) return false;
  // The word whole: %RESENDS is no %RESEND.
  return text.size() == 6 || std::string_view(" \t\r\n\0", 5).find(text[6]) != std::string_view::npos;
}

bool command_resend(NetmailRun& run, RobotPass& pass, RobotRequest& request,
                    std::string_view args) {
  if (!request_password_ok(run, request)) return false;
  const std::vector<std::string> words = words_of(args);
  if (words.empty()) {
    log_text(run.base, " Cmd: %RESEND");
    add_line(request, message_text(run.base, "RESUSAGE", {"%RESEND", "%RESEND"}));
    return true;
  }
  const std::string name = words[0];
  const std::string shown = log_safe(name);
  log_text(run.base, " Cmd: %RESEND " + shown + (words.size() > 1 ? " " + log_safe(words[1]) : ""));
  if (!plain_file_name(name)) {
    add_line(request, message_text(run.base, "RESBADNAME", {shown}));
    return true;
  }
  // Where each file was found: its name -> the areas that list it.
  std::map<std::string, std::vector<const AreaRecord*>> found;
  std::vector<std::string> order;  // the names in the order found
  auto look_in = [&](const AreaRecord& area) {
    for (const std::string& file : matching_files(pass, area, name)) {
      auto& areas = found[upper_ascii(file)];
      if (areas.empty()) order.push_back(file);
      areas.push_back(&area);
    }
  };
  if (words.size() > 1) {
    const AreaRecord* area = area_named(run, words[1]);
    // An area the link is not connected to is not told apart from one that is not there.
    if (area == nullptr || !connected_to(request, *area)) {
      add_line(request, message_text(run.base, "RESNOTCON", {log_safe(words[1])}));
      return true;
    }
    look_in(*area);
  } else {
    for (const AreaRecord& area : run.base.settings.areas)
      if (connected_to(request, area)) look_in(area);
  }
  if (order.empty()) {
    add_line(request, message_text(run.base, "RESNONE", {shown}));
    return true;
  }
  std::size_t sent = 0, left_out = 0, over_run_cap = 0;
  for (const std::string& file : order) {
    const std::vector<const AreaRecord*>& areas = found[upper_ascii(file)];
    if (areas.size() > 1) {
      std::string names;
      for (const AreaRecord* area : areas) names += (names.empty() ? "" : ", ") + area->name;
      add_line(request, message_text(run.base, "RESTWO", {file, names, file}));
      continue;
    }
    if (sent == files_per_resend) {
      ++left_out;
      continue;
    }
    if (!promise(pass, request, areas.front()->name, file)) {
      ++over_run_cap;
      continue;
    }
    ++sent;
    add_line(request, message_text(run.base, "RESENT", {areas.front()->name, file}));
  }
  if (over_run_cap > 0) add_line(request, run_cap_line(run, over_run_cap));
  if (left_out > 0)
    add_line(request, message_text(run.base, "RESMORE",
                                   {static_cast<long long>(left_out),
                                    static_cast<long long>(files_per_resend)}));
  return true;
}

bool command_rescan(NetmailRun& run, RobotPass& pass, RobotRequest& request,
                    std::string_view args) {
  if (!request_password_ok(run, request)) return false;
  const std::vector<std::string> words = words_of(args);
  if (words.empty()) {
    log_text(run.base, " Cmd: %RESCAN");
    add_line(request, message_text(run.base, "RESCANUSAGE", {"%RESCAN", "%RESCAN"}));
    return true;
  }
  const std::string shown = log_safe(words[0]);
  log_text(run.base, " Cmd: %RESCAN " + shown + (words.size() > 1 ? " " + log_safe(words[1]) : ""));
  const AreaRecord* area = area_named(run, words[0]);
  if (area == nullptr || !connected_to(request, *area)) {
    add_line(request, message_text(run.base, "RESNOTCON", {shown}));
    return true;
  }
  // Days: a number of up to five digits.
  long long oldest = -1;
  if (words.size() > 1) {
    if (words[1].size() > 5 || words[1].find_first_not_of("0123456789") != std::string::npos) {
      add_line(request, message_text(run.base, "RESCANUSAGE", {"%RESCAN", "%RESCAN"}));
      return true;
    }
    long long days = 0;
    for (char c : words[1]) days = days * 10 + (c - '0');
    oldest = dos_seconds() - days * seconds_per_day;
  }
  std::vector<const ListedFile*> files;
  for (const ListedFile& file : listing_of(pass, *area).files)
    if (file.modified >= oldest) files.push_back(&file);
  const std::vector<const ListedFile*> kept = newest_issues(files);
  // The newest go out: the older ones beyond the cap are named in the reply's last line.
  const std::size_t left_out = kept.size() > files_per_rescan ? kept.size() - files_per_rescan : 0;
  std::size_t sent = 0, over_run_cap = 0;
  for (std::size_t i = left_out; i < kept.size(); ++i) {
    if (promise(pass, request, area->name, kept[i]->name))
      ++sent;
    else
      ++over_run_cap;
  }
  add_line(request,
           message_text(run.base, "RESCANNED", {area->name, static_cast<long long>(sent)}));
  if (over_run_cap > 0) add_line(request, run_cap_line(run, over_run_cap));
  if (left_out > 0)
    add_line(request, message_text(run.base, "RESCANMORE",
                                   {static_cast<long long>(left_out), area->name,
                                    static_cast<long long>(files_per_rescan), area->name}));
  return true;
}
