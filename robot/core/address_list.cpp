/*
 * Parses each text entry on the given base before comparing, so different spellings of one address
 * match; the password entries hold parsed addresses and are compared directly.
 */
#include "robot/core/address_list.h"

#include <algorithm>

bool address_in_list(const FidoAddress& address, const TextList& list, const FidoAddress& base) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
    return parse_address(entry, base) == address;
  });
}

void remove_address_from_list(const FidoAddress& address, TextList& list, const FidoAddress& base) {
  std::erase_if(list, [&](const std::string& entry) {
    return parse_address(entry, base) == address;
  });
}

// The result points into `settings.passwords` and is valid only until that vector changes.
const PasswordEntry* first_password_entry(const GlobalSettings& settings,
                                          const FidoAddress& address) {
  for (const PasswordEntry& entry : settings.passwords)
    if (entry.address == address) return &entry;
  return nullptr;
}
