// Writing the area definitions back into brindlex.ctl.
#pragma once

struct Run;

/// Writes the head of the configuration and every area back into brindlex.ctl; false when it
/// could not be written (the old file then stays as it was).
bool rewrite_configuration(Run& run);

/// Writes the areas back when one changed since the last write-back: true when brindlex.ctl
/// holds them (also when nothing changed), false when the write failed (logged; they stay
/// marked as changed).
bool write_back_if_changed(Run& run);
