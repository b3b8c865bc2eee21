/*
 * Serves requests for files to be sent again in two phases, so that a killed run loses no promise.
 * note_resends checks each want against the area listings and writes a toss record for it;
 * send_noted_resends then forwards the files and deletes the record file or marks the served
 * entries in it. NotedResends carries the state between the two and must be filled before it is
 * sent. The listings come from a lookup that reads an area at its first use and keeps the result.
 */
#include "robot/echo/resend.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "robot/core/durable.h"
#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/echo/area_dir.h"
#include "robot/echo/describe.h"
#include "robot/echo/dupes.h"
#include "robot/echo/echo_run.h"
#include "robot/echo/forward.h"
#include "robot/echo/tic.h"
#include "robot/echo/tics_dir.h"
#include "robot/echo/toss_record.h"
#include "robot/platform/dos.h"

namespace {

/// Most bytes of a description list that are read.
constexpr std::size_t listing_read_limit = 16u << 20;

struct Listings {
  std::map<std::string, AreaListing> areas;  ///< by upper-cased tag
  DupeStore dupes;
};

// When the description list can't be read, the listing stays empty, and the lookup keeps that
// empty result for the run.
void read_listing(EchoRun& run, Listings& all, const AreaRecord& area, AreaListing& listing) {
  const std::string dir = area_directory(run.base.settings, area);
  std::string text;
  if (!dos_read_file(dir + description_list_name(area), true, listing_read_limit, text)) return;
  std::vector<ListedFile> files;
  std::set<std::string> seen;
  std::string name, description;
  for (const std::string& line : complete_lines(text + "\n")) {
    if (!description_entry(line, name, description) || !plain_listed_name(name)) continue;
    // The first entry for a name wins. The name is recorded before the file is looked for, so
    // later duplicates of a missing file are skipped too.
    if (!seen.insert(upper_ascii(name)).second) continue;
    DosFileStamp stamp;
    if (!dos_file_stamp(dir + name, stamp)) continue;
    ListedFile file;
    file.name = name;
    file.modified = stamp.modified_ns / 1000000000;
    file.description = description;
    file.replaces = dupe_replaces(run, all.dupes, area.name, name);
    files.push_back(std::move(file));
  }
  // Times are whole seconds here, so files stamped within the same second compare equal; the
  // stable sort leaves those in list order.
  std::stable_sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) {
    return a.modified < b.modified;
  });
  listing.files = std::move(files);
  // Built after the sort, because the map stores positions in the sorted vector.
  for (std::size_t i = 0; i < listing.files.size(); ++i)
    listing.by_name[upper_ascii(listing.files[i].name)] = i;
}

/// The TIC that goes with a file sent again: its name, area and description.
TicRecord resend_tic(EchoRun& run, const AreaRecord& area, const ListedFile& file) {
  TicRecord tic;
  clear_tic(tic, run.base.settings);
  tic.area = area.name;
  tic.file = file.name;
  tic.desc = file.description;
  tic.has_area = tic.has_file = true;
  // The area's own address comes first, then the first configured address text. The last fallback
  // needs a non-empty aka_list, which note_resends checks before it gets here.
  if (!area.use_aka.empty())
    tic.origin = area.use_aka;
  else if (!run.base.settings.aka_texts.empty())
    tic.origin = run.base.settings.aka_texts.front();
  else
    tic.origin = format_address(run.base.aka_list.front());
  return tic;
}

}  // namespace

AreaListingLookup area_listing_lookup(EchoRun& run) {
  auto all = std::make_shared<Listings>();
  // The lambda keeps a reference to run, so run must outlive it. Returned references stay valid
  // while further areas are added, since std::map doesn't move its elements.
  return [&run, all](const AreaRecord& area) -> const AreaListing& {
    const auto [it, added] = all->areas.try_emplace(upper_ascii(area.name));
    if (added) read_listing(run, *all, area, it->second);
    return it->second;
  };
}

namespace {

/// "<link> <AREA> <FILE>": one file owed to one link.
std::string want_key(const std::string& link, const std::string& area, const std::string& file) {
  // Area and file are upper-cased, the link is not: "2:1/2", "Utils" and "a.zip" give "2:1/2 UTILS
  // A.ZIP".
  return link + " " + upper_ascii(area) + " " + upper_ascii(file);
}

/// The resends that records of earlier runs still owe: the next toss takes them up.
void left_resends(EchoRun& run, std::set<std::string>& keys) {
  const std::string dir = tics_directory(run.base.settings);
  for (const std::string& name : find_toss_records(dir)) {
    std::vector<TossRecord> records;
    int not_whole = 0;
    read_toss_records(dir + name, run.base.settings, records, not_whole);
    for (const TossRecord& r : records)
      if (!r.resend_to.empty() && r.done_links.count(r.resend_to) == 0)
        keys.insert(want_key(r.resend_to, r.area, r.target));
  }
}

}  // namespace

bool note_resends(EchoRun& run, const AreaListingLookup& lookup,
                  const std::vector<ResendWant>& wants, NotedResends& noted) {
  if (wants.empty() || run.base.aka_list.empty()) return true;
  GlobalSettings& s = run.base.settings;
  make_tics_dir(s);
  const FidoAddress own = run.base.aka_list.front();
  std::set<std::string> wanted;
  // Must come before the loop: with these keys already in the set, the insert below fails for a
  // want that an older record still owes.
  left_resends(run, wanted);
  for (const ResendWant& want : wants) {
    if (!wanted.insert(want_key(want.link, want.area, want.file)).second) continue;
    AreaRecord* area = find_area(s, want.area);
    if (area == nullptr) continue;
    const AreaListing& listing = lookup(*area);
    const auto at = listing.by_name.find(upper_ascii(want.file));
    if (at == listing.by_name.end()) continue;
    const ListedFile& listed = listing.files[at->second];
    TossRecord r;
    r.hatched = true;
    r.resend_to = want.link;
    r.area = area->name;
    r.area_dir = area_directory(s, *area);
    r.tic_path = r.area_dir + listed.name;
    r.receiving = r.sender = format_address(own);
    r.target = listed.name;
    // The file already lies in the area directory and its description list, so both steps count as
    // done and only the sending remains.
    r.moved = r.described = true;
    r.tic = resend_tic(run, *area, listed);
    // The record goes to disk before it joins noted.records, so sending never works on an entry
    // that was not written. Records from earlier passes stay noted on failure.
    if (!write_toss_record(r, noted.file, tics_directory(s))) {
      log_text(run.base, "Error writing the record of a resend into " +
                             log_safe(tics_directory(s)) + " ! " + log_safe(want.file) +
                             " and the files asked for after it are not sent now.");
      return false;
    }
    noted.records.push_back(std::move(r));
  }
  return true;
}

void send_noted_resends(EchoRun& run, NotedResends& noted) {
  if (noted.file.path.empty()) return;
  GlobalSettings& s = run.base.settings;
  const FidoAddress own = run.base.aka_list.front();
  std::vector<int> done;
  int owed_links = 0;
  for (TossRecord& r : noted.records) {
    AreaRecord* area = find_area(s, r.area);
    int owed = 0, waiting = 0;
    ForwardJournal journal = record_journal(run, r, owed, waiting);
    journal.settled = [](const std::string&) { return false; };
    // A copy, so that whatever forwarding changes in the TIC leaves the record's own one as it was
    // noted.
    TicRecord tic = r.tic;
    if (area != nullptr) forward_to_link(run, tic, r.area_dir, *area, own, r.resend_to, &journal);
    end_toss_steps(r);
    if (owed == 0)
      done.push_back(r.entry);
    else
      ++owed_links;
  }
  // owed_links counts records, not distinct links: of three records with one still owing, it is 1
  // and done holds the other two entries.
  if (owed_links == 0) {
    // If the flush fails, the record file stays on disk.
    if (flush_before_deleting(run.base)) dos_delete(noted.file.path);
  } else {
    mark_toss_records_done(noted.file.path, done);
    log_text(run.base, std::to_string(owed_links) +
                           " files asked for again stay owed: the next run (brindlex E or F) "
                           "sends them.");
  }
  dos_append_done(noted.file.path);
  // With the path empty again, a second call returns at once and later wants start from a fresh
  // state.
  noted = NotedResends{};
}
