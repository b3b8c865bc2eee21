// Files sent again on a link's request: the areas' listings that %RESEND and %RESCAN look in,
// and the sends they promised, each kept in a record until its link is served.
#pragma once

#include <vector>

#include "robot/netmail/resend_wants.h"

struct EchoRun;

/// A lookup of the files that an area's description list names and that lie in its directory,
/// each area read once per run at its first use; files listed twice count once, names with a
/// path or a parent are not taken. The Replaces of a file is the one the dupe record keeps.
AreaListingLookup area_listing_lookup(EchoRun& run);

/// Sends each wanted file to its link with a TIC of its own, by the road the link is served by,
/// each noted first in a record that a later toss takes up when the run is killed or a send
/// fails. A want repeated in the run is sent once. False (logged) when a record could not be
/// written: the wants from there on are not sent.
bool send_resends(EchoRun& run, const AreaListingLookup& lookup,
                  const std::vector<ResendWant>& wants);
