// The message catalogue: texts found by handle in brindlex.msg, used as printf-style formats.
#pragma once

#include <map>
#include <string>
#include <vector>

struct MessageCatalogue {
  bool loaded = false;
  std::string catalogue_text;  ///< the first 8,000 characters of the file (text mode)
  /// The texts looked up so far (at most 1,023 characters each), by handle.
  std::map<std::string, std::string> texts;
};

struct Run;

/// One argument of a catalogue format: a text or an integer.
struct FormatArg {
  enum class Kind { text, integer };
  Kind kind;
  std::string text;
  long long number = 0;
  FormatArg(const char* s) : kind(Kind::text), text(s) {}
  FormatArg(const std::string& s) : kind(Kind::text), text(s) {}
  FormatArg(int v) : kind(Kind::integer), number(v) {}
  FormatArg(long v) : kind(Kind::integer), number(v) {}
  FormatArg(long long v) : kind(Kind::integer), number(v) {}
  FormatArg(unsigned v) : kind(Kind::integer), number(v) {}
  FormatArg(unsigned long v) : kind(Kind::integer), number(static_cast<long long>(v)) {}
};

/// Formats a printf-style text with checked arguments: flags, width, precision and the
/// conversions s, d, i, ld, u, x, X, lx, lX, c and %%. A directive whose argument is missing or
/// of another kind is written as it stands; nothing is ever read that was not passed.
std::string format_checked(const std::string& format, const std::vector<FormatArg>& args);

/// The characters of the catalogue that are read (a CR LF counts as one); the rest is ignored.
/// Room for the shipped texts of every command and keyword, with space to spare.
constexpr std::size_t catalogue_capacity = 64000;

/// Loads `file_name` from home_dir; false when it cannot be read.
bool load_catalogue(Run& run, const std::string& file_name);

/// The handle's text formatted with `args`; without arguments, the text as it stands. A handle
/// the catalogue lacks gives "<unknown message with handle %s>"; no catalogue loaded, "".
std::string message_text(Run& run, const std::string& handle,
                         const std::vector<FormatArg>& args = {});
