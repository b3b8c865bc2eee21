// The house rule of every writer: nothing deleted before what replaces it is on the disk.
#pragma once

struct Run;

/// Puts everything this run wrote so far on the disk. False (logged) when that failed: then
/// nothing that the writes replace may be deleted.
bool flush_before_deleting(Run& run);
