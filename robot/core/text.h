// Text lines and small text helpers: capacities, log-safe texts, lines of a file, case, digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// A list of text lines in the order they were appended (configuration lists, link lists, TIC
/// description, SeenBy and Path lines, FILE_ID.DIZ lines, reply lines).
using TextList = std::vector<std::string>;

/// Capacity of one line of a TextList.
constexpr std::size_t text_line_capacity = 127;
/// Capacity of a setting, an area field or a TIC field.
constexpr std::size_t field_capacity = 79;

/// The first `capacity` characters of `text`.
std::string cut_text(const std::string& text, std::size_t capacity);

/// Appends `text`, cut to 127 characters, at the tail of `list`.
void append_text_line(TextList& list, const std::string& text);

/// Ends `buffer` at `position` and then removes the blanks before it, never going back past the
/// character just after `line_start` (the line's first character is never removed).
void trim_trailing_blanks(std::string& buffer, std::size_t position, std::size_t line_start);

/// `text` with every byte below 32 shown as '?', for log lines built from outside input.
std::string log_safe(const std::string& text);

/// The lines of `bytes` that end in LF, without it. A last line without its LF (cut short when a
/// run was killed while appending) is left out, and so is a line that was closed later by
/// `cut_line_end`.
TextList complete_lines(const std::string& bytes);

/// Appended to a file of lines whose last line is cut, before anything else is appended: it
/// closes the cut line as cut, so the next line starts on a line of its own.
extern const std::string cut_line_end;

/// True when `bytes` end inside a line: not empty, and the last byte is not LF.
bool ends_mid_line(const std::string& bytes);

/// ASCII upper case of one character.
char upper_char(char c);

/// ASCII upper case of `text`.
std::string upper_ascii(std::string text);

/// True when `text` begins with `prefix`, without regard to ASCII case.
bool begins_with_ignore_case(std::string_view text, std::string_view prefix);

/// True when both texts are equal without regard to ASCII case.
bool equal_ignore_case(const std::string& a, const std::string& b);

/// The decimal digits of a number, with a minus sign first when it is negative.
struct DecimalText {
  char digits[24];     // room for the lowest long long and its sign
  std::uint8_t start;  // where the digits begin; an offset, so nothing points into the object
  explicit DecimalText(long long value);
  DecimalText(const DecimalText&) = delete;
  DecimalText& operator=(const DecimalText&) = delete;
  std::string_view view() const& { return {digits + start, sizeof digits - start}; }
  // A view of a temporary would outlive its digits.
  std::string_view view() const&& = delete;
};

/// Appends the decimal digits of `value`, with a minus sign first when it is negative.
void append_decimal(std::string& out, long long value);

/// Reads a text of 1 to 18 decimal digits and nothing else into `value`; false for any other.
bool parse_decimal(const std::string& text, long long& value);

/// Appends `value` in hexadecimal digits (upper or lower case), zeros before it up to `width`.
void append_hex(std::string& out, unsigned long long value, bool upper, int width = 1);
