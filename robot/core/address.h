// FidoNet addresses: zone:net/node.point.
#pragma once

#include <cstdint>
#include <string>

struct FidoAddress {
  std::int16_t zone = 0;
  std::int16_t net = 0;
  std::int16_t node = 0;
  std::int16_t point = 0;
};

/// Equal when zone, net, node and point are all equal.
bool operator==(const FidoAddress& a, const FidoAddress& b);

/// Parses an address text relative to `base`: what the text leaves out comes from the base
/// (zone, net, node; the point is 0 unless given).
FidoAddress parse_address(const std::string& text, const FidoAddress& base);

/// True when the text is an address and nothing else, as brindlex.ctl must give one: any of
/// zone:net/node.point with parts left out as parse_address allows, a "@domain" after it, a
/// name and a comma before it, blanks after it. False for "2:502O/2" or "2:5020/2x", which
/// parse_address would read as another system.
bool whole_address_text(const std::string& text);

/// "%d:%d/%d.%d", the point always written.
std::string format_address(const FidoAddress& address);

/// The full address as other systems read it: "zone:net/node", and ".point" for a point.
std::string full_address_text(const FidoAddress& address);

/// Appends "zone:net/node" of `address` (the form of the INTL kludge).
void append_zone_net_node(std::string& out, const FidoAddress& address);
