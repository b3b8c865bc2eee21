// The sweep of temporary files that a killed run left behind.
#pragma once

struct EchoRun;

/// After a run that did not end in order: removes the temporary files it left in the
/// directories where brindlex writes (node, netmail, inbound, TICS, BADTICS, area directories).
void remove_stale_temps(EchoRun& run);
