// brindlex.ctl near the most its reader takes: write-backs and the sysop's one note about it.
#pragma once

#include <string>

struct NetmailRun;

/// Writes the areas back when they changed (write_back_if_changed) and tells the sysop once a
/// run when a change was refused because brindlex.ctl would grow longer than it may be.
bool write_back_areas(NetmailRun& run);

/// Logs a change refused because brindlex.ctl would grow too long and tells the sysop, once a
/// run (later refusals are not repeated).
void tell_config_full(NetmailRun& run, const std::string& text);
