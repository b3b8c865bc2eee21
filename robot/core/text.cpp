/*
 * Cuts, cleans, compares and converts text byte by byte, without a locale: case folding touches
 * only a to z, and bytes above 127 pass unchanged. Numbers are written through small buffers
 * filled from the right, and parse_decimal sets its output only when the whole text is accepted.
 * complete_lines and cut_line_end must agree on the byte that marks a line as cut.
 */
#include "robot/core/text.h"

std::string cut_text(const std::string& text, std::size_t capacity) {
  return text.size() <= capacity ? text : text.substr(0, capacity);
}

void append_text_line(TextList& list, const std::string& text) {
  list.push_back(cut_text(text, text_line_capacity));
}

void trim_trailing_blanks(std::string& buffer, std::size_t position, std::size_t line_start) {
  if (position < buffer.size()) buffer.resize(position);
  while (buffer.size() > line_start + 1 && buffer.back() == ' ') buffer.pop_back();
}

std::string log_safe(const std::string& text) {
  std::string out = text;
  // As a signed char, a byte such as 0xF6 would be negative and so below 32; the cast keeps it
  // from turning into '?'.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = '?';
  return out;
}

// CAN, which no line of ours holds.
const std::string cut_line_end = "\x18\n";

TextList complete_lines(const std::string& bytes) {
  TextList lines;
  std::size_t start = 0;
  for (std::size_t end = bytes.find('\n'); end != std::string::npos;
       end = bytes.find('\n', start)) {
    // "ab\x18\ncd\n" gives only "cd". The test for an empty line comes first, because at offset 0
    // there is no byte before the LF.
    if (end == start || bytes[end - 1] != cut_line_end[0])
      lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool ends_mid_line(const std::string& bytes) { return !bytes.empty() && bytes.back() != '\n'; }

char upper_char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_ascii(std::string text) {
  for (char& c : text) c = upper_char(c);
  return text;
}

bool begins_with_ignore_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (upper_char(text[i]) != upper_char(prefix[i])) return false;
  return true;
}

bool equal_ignore_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_char(a[i]) != upper_char(b[i])) return false;
  return true;
}

DecimalText::DecimalText(long long value) {
  // Built backwards from the last digit; the magnitude as unsigned also holds the lowest value.
  char* at = digits + sizeof digits;
  unsigned long long rest = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                      : static_cast<unsigned long long>(value);
  // Runs at least once, so 0 gives "0". For 42 the digits fill the last two of the 24 places and
  // start becomes 22.
  do {
    *--at = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0) *--at = '-';
  start = static_cast<std::uint8_t>(at - digits);
}

bool parse_decimal(const std::string& text, long long& value) {
  // Eighteen nines are still below the largest long long, so the sum below can't overflow.
  if (text.empty() || text.size() > 18) return false;
  long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  value = n;
  return true;
}

void append_decimal(std::string& out, long long value) {
  const DecimalText text(value);
  out += text.view();
}

void append_hex(std::string& out, unsigned long long value, bool upper, int width) {
  const char* const set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char digits[16];
  char* const end = digits + sizeof digits;
  char* at = end;
  do {
    *--at = set[value & 0xF];
    value >>= 4;
  } while (value != 0);
  // Zeros only fill up: 0xA at width 8 gets seven of them, while a number longer than the width is
  // never cut.
  if (end - at < width) out.append(static_cast<std::size_t>(width - (end - at)), '0');
  out.append(at, end);
}
