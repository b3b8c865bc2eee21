// Lists of addresses as the areas and the password file hold them: membership, removal, and the
// password entry of an address.
#pragma once

#include "robot/core/address.h"
#include "robot/core/settings.h"
#include "robot/core/text.h"

/// True when some entry of `list`, parsed on `base`, equals `address`.
bool address_in_list(const FidoAddress& address, const TextList& list, const FidoAddress& base);

/// Removes every entry of `list` that, parsed on `base`, equals `address`; the rest keep order.
void remove_address_from_list(const FidoAddress& address, TextList& list, const FidoAddress& base);

/// The password file's first entry for `address` (the only one that counts), nullptr when it
/// has none.
const PasswordEntry* first_password_entry(const GlobalSettings& settings,
                                          const FidoAddress& address);
