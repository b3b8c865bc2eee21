#include "robot/core/address.h"

#include <algorithm>

#include "robot/core/text.h"

bool operator==(const FidoAddress& a, const FidoAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

namespace {

// atoi as the C library has it: blanks, a sign, digits; nothing else read. Wraps to 16 bits.
std::int16_t read_number(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + static_cast<unsigned long>(text[i] - '0');
  unsigned short bits = static_cast<unsigned short>(value & 0xFFFFu);
  if (negative) bits = static_cast<unsigned short>(0u - bits);
  return static_cast<std::int16_t>(bits);
}

}  // namespace

FidoAddress parse_address(const std::string& text, const FidoAddress& base) {
  FidoAddress result;
  result.zone = base.zone;
  result.net = base.net;
  result.node = base.node;
  result.point = 0;

  // A name before a comma (or a blank) is skipped: "Name, 2:5020/1" gives the address.
  std::string rest = text;
  std::size_t cut = rest.find(',');
  if (cut == std::string::npos) cut = rest.find(' ');
  if (cut != std::string::npos) {
    rest = rest.substr(cut + 1);
    std::size_t first = rest.find_first_not_of(' ');
    rest = first == std::string::npos ? std::string() : rest.substr(first);
  }

  std::size_t colon = rest.find(':');
  if (colon != std::string::npos) {
    result.zone = read_number(rest.substr(0, colon));
    rest = rest.substr(colon + 1);
  }
  std::size_t slash = rest.find('/');
  if (slash != std::string::npos) {
    result.net = read_number(rest.substr(0, slash));
    rest = rest.substr(slash + 1);
  }
  std::size_t dot = rest.find('.');
  if (dot != std::string::npos) {
    if (dot > 0) result.node = read_number(rest.substr(0, dot));
    result.point = read_number(rest.substr(dot + 1));
  } else {
    result.node = read_number(rest);
  }
  return result;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// Moves `i` past the digits at it; true when there was at least one.
bool skip_digits(const std::string& text, std::size_t& i) {
  const std::size_t start = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  return i > start;
}

}  // namespace

bool whole_address_text(const std::string& text) {
  std::size_t i = 0;
  const std::size_t comma = text.find(',');
  if (comma != std::string::npos) i = comma + 1;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::size_t end = text.size();
  while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  const std::string part = text.substr(i, end - i);

  std::size_t at = 0;
  bool digits = false;
  // zone: and net/ are each a number and their separator; the node may be left out before a
  // point.
  for (char separator : {':', '/'}) {
    std::size_t j = at;
    if (skip_digits(part, j) && j < part.size() && part[j] == separator) {
      at = j + 1;
      digits = true;
    }
  }
  digits = skip_digits(part, at) || digits;
  if (at < part.size() && part[at] == '.') {
    ++at;
    if (!skip_digits(part, at)) return false;
    digits = true;
  }
  if (at < part.size() && part[at] == '@') {
    const std::size_t domain = ++at;
    while (at < part.size() && (is_digit(part[at]) || (part[at] >= 'a' && part[at] <= 'z') ||
                                (part[at] >= 'A' && part[at] <= 'Z') || part[at] == '.' ||
                                part[at] == '-' || part[at] == '_'))
      ++at;
    if (at == domain) return false;
  }
  return digits && at == part.size();
}

namespace {

// The parts of an address are written into a small buffer and appended at once: an address is
// written for every link of every TIC.
struct AddressText {
  char text[32];  // four 16-bit numbers with their signs (six characters each) and separators
  char* end = text;  // points into the object: never copied
  AddressText() = default;
  AddressText(const AddressText&) = delete;
  AddressText& operator=(const AddressText&) = delete;
  void number(std::int16_t value) {
    const DecimalText digits(value);
    const std::string_view v = digits.view();
    end = std::copy(v.begin(), v.end(), end);
  }
  void put(char c) { *end++ = c; }
  void zone_net_node(const FidoAddress& a) {
    number(a.zone);
    put(':');
    number(a.net);
    put('/');
    number(a.node);
  }
};

}  // namespace

void append_zone_net_node(std::string& out, const FidoAddress& a) {
  AddressText t;
  t.zone_net_node(a);
  out.append(t.text, t.end);
}

std::string full_address_text(const FidoAddress& a) {
  AddressText t;
  t.zone_net_node(a);
  if (a.point != 0) {
    t.put('.');
    t.number(a.point);
  }
  return std::string(t.text, t.end);
}

std::string format_address(const FidoAddress& a) {
  AddressText t;
  t.zone_net_node(a);
  t.put('.');
  t.number(a.point);
  return std::string(t.text, t.end);
}
