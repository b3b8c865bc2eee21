#include "robot/echo/auto_sleep.h"

#include <map>
#include <vector>

#include "robot/core/address_list.h"
#include "robot/core/catalogue.h"
#include "robot/core/config_write.h"
#include "robot/core/constants.h"
#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/echo/echo_run.h"
#include "robot/echo/outbound.h"
#include "robot/echo/tics_dir.h"
#include "robot/netmail/config_full.h"
#include "robot/netmail/link_rules.h"
#include "robot/netmail/netmail.h"
#include "robot/netmail/robot_request.h"
#include "robot/netmail/sysop_note.h"
#include "robot/platform/dos.h"

namespace {

constexpr long long seconds_per_day = 86400;

/// One link that stands in rw_links or ro_links somewhere, and the areas where it does.
struct ActiveLink {
  FidoAddress address;
  std::vector<AreaRecord*> areas;
};

/// Every link connected to some area, in the order brindlex.ctl first names it: one pass over
/// the link lists.
std::vector<ActiveLink> connected_links(GlobalSettings& settings, const FidoAddress& base) {
  std::vector<ActiveLink> links;
  std::map<std::string, std::size_t> index;
  for (AreaRecord& area : settings.areas)
    for (const TextList* list : {&area.rw_links, &area.ro_links})
      for (const std::string& entry : *list) {
        const FidoAddress address = parse_address(entry, base);
        const auto [it, added] = index.try_emplace(format_address(address), links.size());
        if (added) links.push_back({address, {}});
        std::vector<AreaRecord*>& areas = links[it->second].areas;
        // An area that lists the link twice is still one area.
        if (areas.empty() || areas.back() != &area) areas.push_back(&area);
      }
  return links;
}

/// The whole file, read once; false when there is none (or it cannot be read).
bool read_whole(const std::string& path, std::string& bytes) {
  bytes.clear();
  return dos_read_chunks(path, 65536, [&](const char* data, std::size_t size) {
    bytes.append(data, size);
    return true;
  });
}

/// The lines of a flow file the mailer may have written: a last line without LF counts too.
TextList all_lines(const std::string& bytes) {
  TextList lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

/// Our own address for mail to `link`: the first of its zone, else the first of all.
FidoAddress own_address_for(const EchoRun& run, const FidoAddress& link) {
  for (const FidoAddress& own : run.base.aka_list)
    if (own.zone == link.zone) return own;
  return run.base.aka_list.front();
}

/// The oldest send waiting for `link` in its flow file and its queue, or -1 for none.
long long oldest_send_of(const EchoRun& run, const FidoAddress& link,
                         const std::string& tics_host) {
  OutboundPlace place;
  if (!outbound_place(run, link, place)) return -1;
  long long oldest = -1;
  std::string bytes;
  for (const auto& [path, queue] : {std::pair{place.flow_file, false},
                                    std::pair{place.queue_file, true}}) {
    if (!read_whole(path, bytes)) continue;
    const long long time = oldest_queued_send(bytes, tics_host, queue);
    if (time >= 0 && (oldest < 0 || time < oldest)) oldest = time;
  }
  return oldest;
}

/// The lists of `link` in its areas as the robot's %PASSIVE leaves them; the areas changed.
int make_passive(EchoRun& run, const ActiveLink& link, const FidoAddress& base) {
  const RobotRequest request = make_request(base, link.address, "", "", "");
  int changed = 0;
  for (AreaRecord* area : link.areas) {
    const std::size_t before = area_text_size(*area);
    if (passive_rule(request, *area)) ++changed;
    configuration_resized(run.base.source, before, area_text_size(*area));
  }
  run.base.source.areas_changed = true;
  return changed;
}

}  // namespace

long long oldest_queued_send(const std::string& bytes, const std::string& tics_host, bool queue) {
  long long oldest = -1;
  for (const std::string& line : queue ? complete_lines(bytes) : all_lines(bytes)) {
    if (line.empty() || line[0] == '~') continue;
    const std::string path = line[0] == '^' || line[0] == '#' ? line.substr(1) : line;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || path.compare(0, slash, tics_host) != 0) continue;
    DosFileStamp stamp;
    if (!dos_file_stamp(dos_from_host(path), stamp)) continue;
    const long long time = stamp.modified_ns / 1000000000;
    if (oldest < 0 || time < oldest) oldest = time;
  }
  return oldest;
}

void sleep_idle_links(EchoRun& run) {
  GlobalSettings& s = run.base.settings;
  const int days = s.auto_sleep_days;
  if (days <= 0 || s.outbound_dir.empty() || run.base.aka_list.empty()) return;
  const FidoAddress base = run.base.aka_list.front();
  std::string tics_host = dos_to_host(dos_without_final_separator(tics_directory(s)));
  while (tics_host.size() > 1 && tics_host.back() == '/') tics_host.pop_back();
  if (tics_host.empty()) return;

  const long long now = dos_seconds();
  const long long limit = now - static_cast<long long>(days) * seconds_per_day;
  std::string sysop_text;
  for (const ActiveLink& link : connected_links(s, base)) {
    if (dos_stop_requested()) break;
    const long long oldest = oldest_send_of(run, link.address, tics_host);
    if (oldest < 0 || oldest >= limit) continue;

    const std::string link_text = format_address(link.address);
    const std::size_t growth = link.areas.size() * config_line_size("Inactive", link_text);
    if (!configuration_fits(run.base, growth)) {
      tell_config_full(run.netmail, "AutoSleep left " + link_text + " awake: brindlex.ctl " +
                                        "would be longer than the " + config_limit_text(run.base.source.config_limit) +
                                        " bytes brindlex reads.");
      continue;
    }
    const long long waited = (now - oldest) / seconds_per_day;
    const int area_count = static_cast<int>(link.areas.size());
    const FidoAddress own = own_address_for(run, link.address);
    const std::string text =
        message_text(run.base, "SLEEPLINK",
                     {"Sysop", link_text, waited, area_count, program_name, format_address(own)});
    // The link is told before it sleeps: a run killed in between tells it again, never not.
    if (!write_netmail(run.netmail, program_name, own, "Sysop", link.address,
                       message_text(run.base, "SLEEPSUBJ", {program_name, program_version}), text,
                       NetmailKind::plain)) {
      log_text(run.base, "AutoSleep: no netmail could be written to " + link_text +
                             "; it and the links after it stay awake until a later run.");
      break;
    }
    const int slept = make_passive(run, link, base);
    log_text(run.base, "AutoSleep: " + link_text + " has left its files uncollected for " +
                           std::to_string(waited) + " days and is passive in " +
                           std::to_string(slept) + " areas");
    sysop_text += message_text(run.base, "SLEEPNOTE", {link_text, slept, waited});
  }
  if (sysop_text.empty()) return;
  notify_sysop(run.netmail, base, sysop_text);
  write_back_areas(run.netmail);
}
