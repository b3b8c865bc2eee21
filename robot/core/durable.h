// The house rules of every writer: one run per node, and nothing deleted before what replaces
// it is on the disk.
#pragma once

struct Run;

/// Puts everything this run wrote so far on the disk. False (logged) when that failed: then
/// nothing that the writes replace may be deleted.
bool flush_before_deleting(Run& run);

/// Takes the node's lock (once per run): waits for another run that holds it, telling so once
/// on the console, for up to BRINDLEX_LOCK_WAIT seconds (default 600). From then on SIGINT,
/// SIGTERM and SIGHUP ask the run to stop in order. False (logged) when the wait ran out or the
/// lock cannot be taken; the run must then end without changing anything.
bool hold_node_lock(Run& run);

/// Marks the lock file as free again: the run ends in order.
void release_node_lock(Run& run);

/// The number of seconds the environment variable gives (up to 7 digits), else `fallback`.
int seconds_from_env(const char* name, int fallback);

/// The seconds to wait for the lock: BRINDLEX_LOCK_WAIT when it is a number, else 600.
int node_lock_wait();
