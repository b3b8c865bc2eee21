#include "robot/echo/tic.h"

#include <string_view>
#include <utility>

#include "robot/core/config.h"
#include "robot/core/constants.h"
#include "robot/core/text.h"
#include "robot/echo/echo_run.h"
#include "robot/platform/dos.h"

namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// One value for each row of tic_keywords. A new keyword needs a value here, a row there and a case
// in store_tic_value.
enum class TicKey { area, areadesc, origin, from, to, file, lfile, desc, magic, replaces, pw,
                    crc, ldesc, seenby, path };

struct TicKeyword {
  const char* keyword;
  TicKey key;
};

// In this order; the blank or TAB after a keyword keeps "AREADESC x" from matching "AREA".
constexpr TicKeyword tic_keywords[] = {
    {"AREA", TicKey::area},         {"AREADESC", TicKey::areadesc},
    {"ORIGIN", TicKey::origin},     {"FROM", TicKey::from},
    {"TO", TicKey::to},             {"FILE", TicKey::file},
    {"LFILE", TicKey::lfile},       {"DESC", TicKey::desc},
    {"MAGIC", TicKey::magic},       {"REPLACES", TicKey::replaces},
    {"PW", TicKey::pw},             {"CRC", TicKey::crc},
    {"LDESC", TicKey::ldesc},       {"SEENBY", TicKey::seenby},
    {"PATH", TicKey::path},
};

// Gives -1 for other characters, since 0 is itself a digit value.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The range from TAB to CR also takes in line feed, vertical tab and form feed.
bool is_scan_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads a number as "%lX" does (white space, a sign, an optional 0x, hexadecimal digits); false
// when there is no digit, and `value` is then left alone.
bool scan_hex(const std::string& text, std::uint32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && is_scan_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The 0x is skipped only when a digit follows: "0x1F" goes on at the 1, while "0xZ" stays on the
  // 0 and gives 0 instead of failing.
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      hex_digit(text[i + 2]) >= 0)
    i += 2;
  if (i >= text.size() || hex_digit(text[i]) < 0) return false;
  std::uint32_t number = 0;
  // Digits beyond the eighth push the earliest out at the top: "123456789" gives 0x23456789.
  for (; i < text.size() && hex_digit(text[i]) >= 0; ++i)
    number = (number << 4) | static_cast<std::uint32_t>(hex_digit(text[i]));
  // A minus sign negates modulo 2^32, so "-1" gives 0xFFFFFFFF.
  value = negative ? 0u - number : number;
  return true;
}

void store_tic_value(TicRecord& tic, TicKey key, const std::string& value) {
  switch (key) {
    case TicKey::area:
      tic.area = cut_text(value, field_capacity);
      tic.has_area = !value.empty();
      break;
    case TicKey::areadesc: tic.areadesc = cut_text(value, field_capacity); break;
    case TicKey::origin: tic.origin = cut_text(value, field_capacity); break;
    case TicKey::from: tic.from = cut_text(value, field_capacity); break;
    case TicKey::to: tic.to = cut_text(value, field_capacity); break;
    case TicKey::file:
      tic.file = cut_text(value, tic_name_capacity);
      tic.has_file = !value.empty();
      break;
    case TicKey::lfile: tic.lfile = cut_text(value, tic_name_capacity); break;
    case TicKey::desc: tic.desc = cut_text(value, field_capacity); break;
    case TicKey::magic: tic.magic = cut_text(value, field_capacity); break;
    case TicKey::replaces: tic.replaces = cut_text(value, tic_name_capacity); break;
    case TicKey::pw: tic.pw = cut_text(value, field_capacity); break;
    case TicKey::crc:
      if (!value.empty()) scan_hex(value, tic.crc);
      break;
    // A flood of lines would be multiplied into FILES.BBS, every covering note and every TIC
    // sent on.
    case TicKey::ldesc:
      if (!value.empty() && tic.ldesc.size() < ldesc_line_limit)
        append_text_line(tic.ldesc, cut_text(value, ldesc_width_limit));
      break;
    // Other robots' SeenBy and Path lines are kept whole, however long: a cut one would name
    // a system that never saw the file, or drop one that did.
    case TicKey::seenby:
      if (!value.empty()) tic.seenby.push_back(value);
      break;
    case TicKey::path:
      if (!value.empty()) tic.path.push_back(value);
      break;
  }
}

// The first keyword that matches takes the line; a line that matches none is dropped silently.
void parse_tic_line(TicRecord& tic, std::string_view line) {
  if (line.empty()) return;
  const char first = upper_char(line[0]);
  for (const TicKeyword& k : tic_keywords) {
    // The table is in upper case, so folding the line's first letter is enough, and a line with a
    // leading blank matches nothing.
    if (k.keyword[0] != first) continue;  // a keyword begins the line, in any case
    std::string value;
    if (!match_keyword(line, k.keyword, value)) continue;  // the value ends at a NUL
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    store_tic_value(tic, k.key, value);
    return;
  }
}

// One line "<keyword> <value>". A line end or a Ctrl-Z inside the value would end the line or
// the whole file for the reader, so those become blanks; a zero byte ends the value.
void add_tic_line(std::string& out, const char* keyword, const std::string& value) {
  out += keyword;
  out += ' ';
  // An offset and not a pointer, because the append below may move the buffer.
  const std::size_t start = out.size();
  // Without a zero byte find gives npos, and append then takes the whole value.
  out.append(value, 0, value.find('\0'));
  char* const end = out.data() + out.size();
  // The three characters lie at or below 0x1A, so one comparison passes ordinary text; the cast
  // keeps bytes from 0x80 up from counting as negative. Each is replaced singly: a CR LF becomes
  // two blanks.
  for (char* c = out.data() + start; c != end; ++c)
    if (static_cast<unsigned char>(*c) <= 0x1A && (*c == '\r' || *c == '\n' || *c == '\x1A'))
      *c = ' ';
  out += "\r\n";
}

}  // namespace

void clear_tic(TicRecord& tic, const GlobalSettings& settings) {
  tic.area = "UNDEFINED_AREA";
  tic.areadesc.clear();
  tic.origin = "0:0/0.0";
  tic.from = "0:0/0.0";
  tic.to = settings.aka_texts.empty() ? std::string() : settings.aka_texts.front();
  tic.file = "NO_FILE";
  tic.lfile.clear();
  tic.desc = "?";
  tic.magic.clear();
  tic.replaces.clear();
  tic.ldesc.clear();
  tic.crc = 0;
  tic.path.clear();
  tic.seenby.clear();
  tic.pw = "?";
  tic.has_area = false;
  tic.has_file = false;
}

TicRead read_tic(TicRecord& tic, const std::string& path, std::string* bytes) {
  // The limit counts bytes of the file, so the text translation is done here on the raw bytes.
  std::string raw;
  bool more = false;
  if (!dos_read_file(path, false, tic_file_limit, raw, &more)) return TicRead::unreadable;
  if (more) return TicRead::too_long;
  parse_tic_text(tic, raw);
  if (bytes != nullptr) *bytes = std::move(raw);
  return TicRead::read;
}

void parse_tic_text(TicRecord& tic, const std::string& raw) {
  std::string_view text(raw);
  text = text.substr(0, text.find('\x1A'));
  if (text.starts_with(utf8_bom)) text.remove_prefix(utf8_bom.size());
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      parse_tic_line(tic, text.substr(start));
      return;
    }
    parse_tic_line(tic, text.substr(start, end - start));
    start = end + 1;
    // A CR LF is one line end; the size test covers a CR that is the last byte.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
}

TicRead read_tic(TicRecord& tic, const std::string& path, const GlobalSettings& settings) {
  TicRecord fresh;
  clear_tic(fresh, settings);
  const TicRead result = read_tic(fresh, path);
  if (result != TicRead::read) return result;
  tic = std::move(fresh);
  return TicRead::read;
}

TicTextParts tic_text_parts(const TicRecord& tic) {
  TicTextParts parts;
  std::string& head = parts.head;
  head += "Created by " + program_name + " " + program_version + " " + edition_tag +
          " - the file echo robot for FidoNet\r\n";
  add_tic_line(head, "Area", tic.area);
  add_tic_line(head, "Areadesc", tic.areadesc);
  add_tic_line(head, "Origin", tic.origin);
  add_tic_line(head, "From", tic.from);
  std::string& out = parts.body;
  std::size_t size = 64 + tic.file.size() + tic.desc.size();
  for (const std::string& line : tic.ldesc) size += 8 + line.size();
  for (const std::string& line : tic.path) size += 7 + line.size();
  for (const std::string& line : tic.seenby) size += 9 + line.size();
  out.reserve(size);
  add_tic_line(out, "File", tic.file);
  if (!tic.lfile.empty()) add_tic_line(out, "LFile", tic.lfile);
  if (!tic.magic.empty()) add_tic_line(out, "Magic", tic.magic);
  if (!tic.replaces.empty()) add_tic_line(out, "Replaces", tic.replaces);
  add_tic_line(out, "Desc", tic.desc);
  for (const std::string& line : tic.ldesc) add_tic_line(out, "LDesc", line);
  for (const std::string& line : tic.path) add_tic_line(out, "Path", line);
  for (const std::string& line : tic.seenby) add_tic_line(out, "SeenBy", line);
  std::string crc;
  append_hex(crc, tic.crc, true);
  add_tic_line(out, "Crc", crc);
  return parts;
}

std::string tic_text_for(const TicTextParts& parts, const std::string& to, const std::string& pw) {
  std::string out;
  out.reserve(parts.head.size() + parts.body.size() + to.size() + pw.size() + 16);
  out += parts.head;
  add_tic_line(out, "To", to);
  out += parts.body;
  if (!pw.empty()) add_tic_line(out, "Pw", pw);
  return out;
}

std::string tic_file_text(const TicRecord& tic) {
  return tic_text_for(tic_text_parts(tic), tic.to, tic.pw);
}

std::size_t forwarded_tic_size_bound(const TicRecord& tic, std::size_t links) {
  // Each field that sending fills in holds a setting or an address text of a field at most.
  constexpr std::size_t field_line = 16 + field_capacity;
  // "Path <from> <seconds> <time stamp>".
  constexpr std::size_t path_line = 5 + field_capacity + 1 + 10 + 1 + 32 + 2;
  return tic_file_text(tic).size() + 4 * field_line + path_line + (links + 1) * field_line;
}

bool write_tic(EchoRun& run, const TicRecord& tic, const std::string& path) {
  (void)run;
  const DosPathParts parts = dos_split_path(path);
  DosTempFile tmp;
  if (!dos_temp_create(parts.drive + parts.dir, tic_file_text(tic), tmp)) return false;
  // If the commit fails the temporary file must be discarded, or it would stay beside the target.
  if (dos_temp_commit(tmp, path, true) != DosResult::ok) {
    dos_temp_discard(tmp);
    return false;
  }
  return true;
}
