// Forwarding a stored file to the area's links, and the link-list operations.
#pragma once

#include <string>

#include "robot/core/address.h"
#include "robot/core/settings.h"
#include "robot/core/text.h"
#include "robot/echo/tic.h"

struct Run;

/// True when some entry of `list`, parsed on `base`, equals `address`.
bool address_in_list(const FidoAddress& address, const TextList& list, const FidoAddress& base);

/// Removes every entry of `list` that, parsed on `base`, equals `address`; the rest keep order.
void remove_address_from_list(const FidoAddress& address, TextList& list, const FidoAddress& base);

/// Sends the file that lies in `area_dir` under tic.file to every link of the area's rw_links and
/// ro_links except `came_from`: a TIC of its own in tics_dir and the messages that carry both.
/// Changes SeenBy, From, Path and Areadesc of `tic` once, To and Pw per link.
void forward_to_links(Run& run, TicRecord& tic, const std::string& area_dir, AreaRecord& area,
                      const FidoAddress& base, const FidoAddress& came_from);
