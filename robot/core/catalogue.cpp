#include "robot/core/catalogue.h"

#include <algorithm>
#include <cstdio>

#include "robot/core/run.h"
#include "robot/core/text.h"
#include "robot/platform/dos.h"

namespace {

constexpr std::size_t current_text_capacity = 1023;
constexpr std::size_t handle_capacity = 40;
// A width or precision above this is a broken text, not a layout: such a directive is written
// out as it stands instead of growing the output without bound.
constexpr unsigned long max_field = 4096;

struct Directive {
  std::string flags;
  bool has_width = false;
  unsigned long width = 0;
  bool has_precision = false;
  unsigned long precision = 0;
  bool star = false;         // '*' for width or precision: not supported
  bool too_wide = false;     // width or precision above max_field
  std::string length;        // "", "h", "l" or "ll"
  char conversion = 0;       // 0 when the format ends inside the directive
};

bool has_flag(const Directive& d, char flag) {
  return d.flags.find(flag) != std::string::npos;
}

// Reads the directive that starts at format[start] == '%'; `end` is set behind it.
Directive parse_directive(const std::string& format, std::size_t start, std::size_t& end) {
  Directive d;
  std::size_t i = start + 1;
  while (i < format.size() && std::string("-+ #0").find(format[i]) != std::string::npos)
    d.flags += format[i++];
  auto read_number = [&](unsigned long& value) {
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      if (value <= max_field) value = value * 10 + static_cast<unsigned long>(format[i] - '0');
      ++i;
    }
    if (value > max_field) d.too_wide = true;
  };
  if (i < format.size() && format[i] == '*') {
    d.star = true;
    ++i;
  } else if (i < format.size() && format[i] >= '0' && format[i] <= '9') {
    d.has_width = true;
    read_number(d.width);
  }
  if (i < format.size() && format[i] == '.') {
    ++i;
    d.has_precision = true;
    if (i < format.size() && format[i] == '*') {
      d.star = true;
      ++i;
    } else {
      read_number(d.precision);
    }
  }
  if (i < format.size() && format[i] == 'h') {
    d.length = "h";
    ++i;
  } else if (i < format.size() && format[i] == 'l') {
    d.length = "l";
    ++i;
    if (i < format.size() && format[i] == 'l') {
      d.length = "ll";
      ++i;
    }
  }
  if (i < format.size()) d.conversion = format[i++];
  end = i;
  return d;
}

bool is_integer_conversion(char c) {
  return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'c';
}

std::string pad(const std::string& body, const Directive& d) {
  if (!d.has_width || body.size() >= d.width) return body;
  std::string fill(d.width - body.size(), ' ');
  return has_flag(d, '-') ? body + fill : fill + body;
}

std::string format_integer(const Directive& d, long long value) {
  if (d.conversion == 'c') return pad(std::string(1, static_cast<char>(value)), d);
  // The directive is rebuilt from checked pieces, so the C library sees only what we allow.
  std::string spec = "%" + d.flags;
  if (d.has_width) spec += std::to_string(d.width);
  if (d.has_precision) spec += "." + std::to_string(d.precision);
  spec += "ll";
  spec += d.conversion == 'i' ? 'd' : d.conversion;
  std::vector<char> buffer(d.width + d.precision + 64);
  if (d.conversion == 'd' || d.conversion == 'i') {
    std::snprintf(buffer.data(), buffer.size(), spec.c_str(), value);
  } else {
    // Unsigned conversions: a negative number shows as its 32-bit two's complement, as the
    // 32-bit long of the texts' home system printed it (a CRC kept in a signed variable).
    unsigned long long bits = value < 0 ? static_cast<unsigned long long>(value) & 0xFFFFFFFFull
                                        : static_cast<unsigned long long>(value);
    std::snprintf(buffer.data(), buffer.size(), spec.c_str(), bits);
  }
  return buffer.data();
}

std::string format_text(const Directive& d, const std::string& value) {
  std::string body = d.has_precision ? cut_text(value, d.precision) : value;
  return pad(body, d);
}

}  // namespace

// Each directive takes the next argument. A directive whose argument is missing or of the
// wrong kind is written out as it stands, and the argument it would have used is still taken,
// so the directives after it keep the arguments their positions give them. A directive that
// is not one we know ('*', %f, %n, %p, ...) takes no argument and is written as it stands.
std::string format_checked(const std::string& format, const std::vector<FormatArg>& args) {
  std::string out;
  std::size_t next_arg = 0;
  std::size_t i = 0;
  out.reserve(format.size() + 64);
  while (i < format.size()) {
    if (format[i] != '%') {
      const std::size_t percent = std::min(format.find('%', i), format.size());
      out.append(format, i, percent - i);
      i = percent;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    std::size_t end = i;
    Directive d = parse_directive(format, i, end);
    std::string as_written = format.substr(i, end - i);
    i = end;
    bool known = d.conversion == 's' || is_integer_conversion(d.conversion);
    if (!known || d.star) {
      out += as_written;
      continue;
    }
    if (next_arg >= args.size()) {
      out += as_written;
      continue;
    }
    const FormatArg& arg = args[next_arg++];
    if (d.too_wide) {
      out += as_written;
    } else if (d.conversion == 's') {
      out += arg.kind == FormatArg::Kind::text ? format_text(d, arg.text) : as_written;
    } else {
      out += arg.kind == FormatArg::Kind::integer ? format_integer(d, arg.number) : as_written;
    }
  }
  return out;
}

bool load_catalogue(Run& run, const std::string& file_name) {
  std::string text;
  if (!dos_read_file(run.settings.home_dir + file_name, true, catalogue_capacity, text))
    return false;
  run.catalogue.catalogue_text = cut_text(text, catalogue_capacity);
  run.catalogue.texts.clear();
  run.catalogue.loaded = true;
  return true;
}

namespace {

/// The text of `handle` as the catalogue gives it, looked up once per run.
const std::string& catalogue_entry(MessageCatalogue& cat, const std::string& handle) {
  auto known = cat.texts.find(handle);
  if (known != cat.texts.end()) return known->second;
  const std::string search = "\n" + cut_text(handle, handle_capacity) + " \"";
  const std::size_t found = cat.catalogue_text.find(search);
  std::string text;
  if (found == std::string::npos) {
    // The handle comes from the program, but a '%' in it would turn the text into a format
    // when a caller fills it in; shown as '?', the text reads the same printed or formatted.
    std::string shown = handle;
    for (char& ch : shown)
      if (ch == '%') ch = '?';
    text = cut_text("<unknown message with handle " + shown + ">", current_text_capacity);
  } else {
    text = cat.catalogue_text.substr(found + search.size(), current_text_capacity);
    const std::size_t close = text.find("\"\n");
    if (close != std::string::npos) text.resize(close);
  }
  return cat.texts.emplace(handle, std::move(text)).first->second;
}

}  // namespace

std::string message_text(Run& run, const std::string& handle,
                         const std::vector<FormatArg>& args) {
  if (!run.catalogue.loaded) return std::string();
  const std::string& text = catalogue_entry(run.catalogue, handle);
  // A text shown without arguments is used as it stands: a "%%" in it is printed as written.
  if (args.empty()) return text;
  return format_checked(text, args);
}
