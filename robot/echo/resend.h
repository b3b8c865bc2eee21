// Files sent again on a link's request: the areas' listings that %RESEND and %RESCAN look in,
// and the sends they promised, each kept in a record until its link is served.
#pragma once

#include <vector>

#include "robot/echo/toss_record.h"
#include "robot/netmail/resend_wants.h"

struct EchoRun;

/// A lookup of the files that an area's description list names and that lie in its directory,
/// each area read once per run at its first use; files listed twice count once, names with a
/// path or a parent are not taken. The Replaces of a file is the one the dupe record keeps.
AreaListingLookup area_listing_lookup(EchoRun& run);

/// The sends of files asked for again, noted in their record file and not yet made.
struct NotedResends {
  TossRecordFile file;
  std::vector<TossRecord> records;
};

/// Notes a record per wanted file (its area and the listed file still there) in one record file
/// that a later toss takes up when the run is killed or a send fails; a want repeated in the
/// run, or one that a record left by a killed run still owes, is not noted again. False
/// (logged) when a record could not be written: the wants from there on are not noted.
bool note_resends(EchoRun& run, const AreaListingLookup& lookup,
                  const std::vector<ResendWant>& wants, NotedResends& noted);

/// Sends each noted file to its link with a TIC of its own, by the road the link is served by;
/// the record file goes once every link is served, else it keeps what stays owed. Through the
/// outbound the covering notes stay owed in their journal for the caller's next note pass.
void send_noted_resends(EchoRun& run, NotedResends& noted);
