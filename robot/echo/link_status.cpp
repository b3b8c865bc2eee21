/*
 * Gathers what waits for each link from the areas, the TICs, the toss records and the queue and
 * flow files, then prints it with the totals of each area. The index functions fill one LinkIndex,
 * finding or making a link's entry through link_of, and note_age keeps the oldest time seen.
 * print_link_status runs them in turn, adds the line counts and turns the entries into text. Links
 * of the areas come first in the output, since entries keep the order in which they were met.
 * run.base.aka_list must hold an address beforehand, because its first entry completes shortened
 * ones.
 */
#include "robot/echo/link_status.h"

#include <map>
#include <vector>

#include "robot/core/address.h"
#include "robot/core/text.h"
#include "robot/echo/area_dir.h"
#include "robot/echo/describe.h"
#include "robot/echo/echo_run.h"
#include "robot/echo/forward.h"
#include "robot/echo/outbound.h"
#include "robot/echo/tics_dir.h"
#include "robot/echo/toss_record.h"
#include "robot/platform/dos.h"

namespace {

/// Bytes of a TIC read to find its To line.
constexpr std::size_t tic_read_limit = 64 * 1024;
/// Bytes of a flow or queue file read to count its lines.
constexpr std::size_t flow_read_limit = 16u << 20;

/// What one link is and what waits for it.
struct LinkState {
  FidoAddress address;
  std::string connected, passive;  ///< area tags, each after a blank
  long long flow_lines = 0, queued_lines = 0, tics = 0, owed = 0;
  long long oldest = -1;  ///< seconds since 1970 of the oldest thing waiting, -1 none
};

/// The links by full address, in the order first met.
struct LinkIndex {
  std::vector<LinkState> links;
  // Holds positions in `links`, not pointers, because the vector moves its entries as it grows.
  std::map<std::string, std::size_t> by_text;
};

// The reference holds only until a later call adds a link, so callers fetch it anew for each
// address.
LinkState& link_of(LinkIndex& index, const FidoAddress& address) {
  // The current size is the position a new entry will get; for a known address try_emplace leaves
  // the stored position alone.
  const auto [it, added] = index.by_text.try_emplace(full_address_text(address), index.links.size());
  if (added) index.links.push_back(LinkState{address, "", "", 0, 0, 0, 0, -1});
  return index.links[it->second];
}

// `when` must not be negative: -1 would count as older than everything and turn `oldest` back to
// "none". Callers test for that first.
void note_age(LinkState& link, long long when) {
  if (link.oldest < 0 || when < link.oldest) link.oldest = when;
}

long long modified_seconds(const std::string& path) {
  DosFileStamp stamp;
  return dos_file_stamp(path, stamp) ? stamp.modified_ns / 1000000000 : -1;
}

/// Lines of a flow or queue file, and its time when it holds any.
long long file_lines(const std::string& path, LinkState& link) {
  std::string text;
  if (!dos_read_file(path, true, flow_read_limit, text)) return 0;
  long long lines = 0;
  // The added line end makes a last line without one count as well: "a", a line end and "b" give
  // 2. When the text already ends in one, the addition yields only an empty line, which is
  // skipped.
  for (const std::string& line : complete_lines(text + "\n"))
    if (!line.empty()) ++lines;
  // An empty file also has a time, but nothing waits in it, so it must not set the link's age.
  if (lines > 0)
    if (const long long when = modified_seconds(path); when >= 0) note_age(link, when);
  return lines;
}

/// The area's links, connected (Rw, Ro) and passive (Sleeping, Inactive).
void index_areas(EchoRun& run, LinkIndex& index) {
  const FidoAddress main = run.base.aka_list.front();
  for (const AreaRecord& area : run.base.settings.areas) {
    // Tags pile up over the areas, each with its blank in front, so link_text can put them
    // straight after the colon.
    for (const TextList* list : {&area.rw_links, &area.ro_links})
      for (const std::string& entry : *list)
        link_of(index, parse_address(entry, main)).connected += " " + area.name;
    for (const TextList* list : {&area.sleeping_links, &area.inactive_links})
      for (const std::string& entry : *list)
        link_of(index, parse_address(entry, main)).passive += " " + area.name;
  }
}

/// The TICs in TICS, each counted for the link its To line names.
void index_tics(EchoRun& run, LinkIndex& index, const std::string& tics) {
  const FidoAddress main = run.base.aka_list.front();
  for (const std::string& name : dos_find_files(tics + "*.TIC")) {
    std::string text;
    if (!dos_read_file(tics + name, true, tic_read_limit, text)) continue;
    for (const std::string& line : complete_lines(text + "\n")) {
      // Only the first To line counts, as the break below shows; a TIC without one is counted for
      // no link.
      if (!begins_with_ignore_case(line, "To ")) continue;
      LinkState& link = link_of(index, parse_address(line.substr(3), main));
      ++link.tics;
      if (const long long when = modified_seconds(tics + name); when >= 0) note_age(link, when);
      break;
    }
  }
}

/// The sends that the toss records owe: a resend's link, else the area's receivers that the
/// record has not served yet, less the sender and those its SeenBy names.
void index_records(EchoRun& run, LinkIndex& index, const std::string& tics) {
  GlobalSettings& s = run.base.settings;
  const FidoAddress main = run.base.aka_list.front();
  for (const std::string& name : find_toss_records(tics)) {
    std::vector<TossRecord> records;
    int not_whole = 0;
    if (!read_toss_records(tics + name, s, records, not_whole, false)) continue;
    const long long when = modified_seconds(tics + name);
    for (const TossRecord& r : records) {
      std::vector<FidoAddress> owed;
      // A resend concerns one link alone, so neither the area's lists nor the SeenBy is asked.
      if (!r.resend_to.empty()) {
        if (r.done_links.count(r.resend_to) == 0) owed.push_back(parse_address(r.resend_to, main));
      } else if (const AreaRecord* area = find_area(s, r.area); area != nullptr) {
        // Shortened addresses of this record are completed from the address that received the
        // file, or from the main one when the record names none.
        const FidoAddress base = r.receiving.empty() ? main : parse_address(r.receiving, main);
        const FidoAddress sender = parse_address(r.sender, base);
        const std::vector<FidoAddress> seen = seenby_addresses(r.tic.seenby, base);
        // Sleeping and inactive links are left out: they are owed nothing.
        for (const TextList* list : {&area->rw_links, &area->ro_links})
          for (const std::string& entry : *list) {
            const FidoAddress link = parse_address(entry, base);
            // done_links is searched by text, so the address must be written with format_address
            // to match.
            if (link == sender || r.done_links.count(format_address(link)) != 0) continue;
            bool in_seen = false;
            for (const FidoAddress& a : seen) in_seen = in_seen || a == link;
            if (!in_seen) owed.push_back(link);
          }
      }
      // A record has no time of its own here; every send it owes takes the time of the file that
      // holds it.
      for (const FidoAddress& link : owed) {
        LinkState& state = link_of(index, link);
        ++state.owed;
        if (when >= 0) note_age(state, when);
      }
    }
  }
}

/// "3 minutes", "5 hours", "12 days".
std::string age_text(long long seconds) {
  // A file time ahead of the clock would give a negative age; it is shown as 0 minutes.
  if (seconds < 0) seconds = 0;
  // Each unit is used up to two of the next: 7199 seconds are 119 minutes and 7200 are 2 hours;
  // 172799 seconds are 47 hours and 172800 are 2 days.
  if (seconds < 2 * 3600) return std::to_string(seconds / 60) + " minute(s)";
  if (seconds < 2 * 86400) return std::to_string(seconds / 3600) + " hours";
  return std::to_string(seconds / 86400) + " days";
}

std::string link_text(EchoRun& run, const LinkState& link, long long now) {
  const std::string road = run.base.settings.outbound_dir.empty() ? "file attach" : "OUTBOUND";
  std::string text = "Link " + full_address_text(link.address) + ", served by " + road + "\n";
  text += "  connected:" + (link.connected.empty() ? std::string(" -") : link.connected) + "\n";
  text += "  passive:" + (link.passive.empty() ? std::string(" -") : link.passive) + "\n";
  // The oldest time, not the counters, decides whether anything waits, so a new kind of waiting
  // item must call note_age too.
  if (link.oldest < 0) return text + "  nothing waits\n";
  text += "  waiting: ";
  if (!run.base.settings.outbound_dir.empty())
    text += std::to_string(link.flow_lines) + " line(s) in its flow file, " +
            std::to_string(link.queued_lines) + " line(s) queued, ";
  return text + std::to_string(link.tics) + " TIC(s) in TICS, " + std::to_string(link.owed) +
         " owed send(s); the oldest " + age_text(now - link.oldest) + " old\n";
}

/// Files and bytes of each area's directory, its description list aside.
std::string area_totals(EchoRun& run) {
  // Areas that share a directory each count all of its files, so the totals of the areas may
  // overlap.
  std::string text;
  for (const AreaRecord& area : run.base.settings.areas) {
    const std::string dir = area_directory(run.base.settings, area);
    long long files = 0, bytes = 0;
    for (const std::string& name : dos_find_files(dir + "*.*")) {
      if (equal_ignore_case(name, description_list_name(area))) continue;
      const long long size = dos_file_length(dir + name);
      // A file whose length cannot be had adds neither to the files nor to the bytes.
      if (size < 0) continue;
      ++files;
      bytes += size;
    }
    text += "Area " + log_safe(area.name) + ": " + std::to_string(files) + " file(s), " +
            std::to_string(bytes) + " bytes\n";
  }
  return text;
}

}  // namespace

void print_link_status(EchoRun& run, const FidoAddress* only) {
  const std::string tics = tics_directory(run.base.settings);
  LinkIndex index;
  index_areas(run, index);
  index_tics(run, index, tics);
  index_records(run, index, tics);
  // Makes an entry for the link asked for even when no area, TIC or record names it, so that it is
  // still printed.
  if (only != nullptr) link_of(index, *only);
  for (const std::string& name : dos_find_files(tics + "*.BXQ")) {
    FidoAddress address;
    // The right side is evaluated first, so the entry exists before the left side looks it up and
    // adding it cannot upset the reference assigned to.
    if (outbound_queue_link(name, address))
      link_of(index, address).queued_lines = file_lines(tics + name, link_of(index, address));
  }
  const long long now = dos_seconds();
  std::string text;
  for (LinkState& link : index.links) {
    if (only != nullptr && !(link.address == *only)) continue;
    OutboundPlace place;
    // Flow files are read only for links that are printed. Without an outbound place the count
    // stays 0. Nothing in this loop adds links, so the reference holds.
    if (outbound_place(run, link.address, place)) link.flow_lines = file_lines(place.flow_file, link);
    text += link_text(run, link, now);
  }
  dos_print(text + "\n" + area_totals(run));
}
