#include "robot/netmail/netmail.h"

#include <cstdio>
#include <set>

#include "robot/core/constants.h"
#include "robot/core/log.h"
#include "robot/netmail/netmail_run.h"
#include "robot/core/text.h"
#include "robot/platform/dos.h"

namespace {

// Field offsets and widths of the stored-message header.
constexpr std::size_t from_offset = 0;
constexpr std::size_t to_offset = 36;
constexpr std::size_t name_width = 36;
constexpr std::size_t subject_offset = 72;
constexpr std::size_t subject_width = 72;
constexpr std::size_t date_offset = 144;
constexpr std::size_t date_width = 20;
constexpr std::size_t reply_to_offset = 184;

constexpr std::size_t name_capacity = name_width - 1;
constexpr std::size_t subject_capacity = subject_width - 1;

// Message numbers are 16-bit; brindlex never writes 1.MSG, the tossers' high-water mark.
constexpr int lowest_number = 2;
constexpr int highest_number = 32767;

const char* const msgid_state_name = "BRINDLEX.SID";

std::uint16_t get_word(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

void put_word(std::string& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

// A NUL-terminated text of a fixed field; a field without its NUL gives at most `capacity`.
std::string get_text(const std::string& bytes, std::size_t offset, std::size_t width,
                     std::size_t capacity) {
  std::string text;
  for (std::size_t i = 0; i < width && text.size() < capacity; ++i) {
    char c = bytes[offset + i];
    if (c == '\0') break;
    text += c;
  }
  return text;
}

// Copies a text and its NUL into a field, never past the field.
void put_text(std::string& bytes, std::size_t offset, std::size_t width, const std::string& text) {
  std::string cut = cut_text(text, width - 1);
  bytes.replace(offset, cut.size(), cut);
  bytes[offset + cut.size()] = '\0';
}

// Finds "\1<kludge> " at the start of a line of the text after the header; when present, turns
// the line feeds in positions 2 to 6 after the blank into NULs (so the kludge's line ends there)
// and returns the unsigned 16-bit number right after the blank. 0 when the kludge is missing,
// has no digits or a number beyond 65535.
std::int16_t kludge_point(std::string& buffer, const std::string& kludge) {
  if (buffer.size() <= netmail_header_size) return 0;
  const std::string key = std::string("\1") + kludge + " ";
  std::size_t at = buffer.find(key, netmail_header_size);
  // A kludge stands at the start of a line; one inside a line is text. A NUL counts as a line
  // end: the LF after a TOPT is one by now.
  while (at != std::string::npos && at != netmail_header_size && buffer[at - 1] != '\n' &&
         buffer[at - 1] != '\r' && buffer[at - 1] != '\0')
    at = buffer.find(key, at + 1);
  if (at == std::string::npos) return 0;
  std::size_t start = at + key.size();
  for (std::size_t i = start + 1; i < start + 6 && i < buffer.size(); ++i)
    if (buffer[i] == '\n') buffer[i] = '\0';
  unsigned long value = 0;
  for (std::size_t i = start; i < buffer.size() && buffer[i] >= '0' && buffer[i] <= '9'; ++i) {
    value = value * 10 + static_cast<unsigned long>(buffer[i] - '0');
    if (value > 0xFFFFul) return 0;
  }
  // Kept as the 16 bits of the point field; written back unsigned.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

std::string with_separator(const std::string& dir) {
  if (dir.empty() || dos_ends_in_separator(dir)) return dir;
  return dir + "\\";
}

// The number at the start of a message file name; 0 when it does not start with a digit.
// Numbers beyond the 16-bit range count as the highest one.
int message_number(const std::string& name) {
  long value = 0;
  for (std::size_t i = 0; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    value = value * 10 + (name[i] - '0');
    if (value > highest_number) return highest_number;
  }
  return static_cast<int>(value);
}

// The replyTo of 1.MSG: the number up to which *.MSG tossers have already processed.
int high_water_mark(const std::string& path) {
  std::string bytes;
  if (!dos_read_file(path, false, netmail_header_size, bytes)) return 0;
  if (bytes.size() < reply_to_offset + 2) return 0;
  return get_word(bytes, reply_to_offset);
}

// Message numbers in use in the netmail directory (1.MSG's mark counted as one more).
std::vector<int> numbers_in_use(const std::string& netmail_dir) {
  std::vector<int> numbers;
  for (const std::string& name : dos_find_files(netmail_dir + "*.MSG")) {
    numbers.push_back(message_number(name));
    if (equal_ignore_case(name, "1.MSG")) {
      int mark = high_water_mark(netmail_dir + name);
      numbers.push_back(mark > highest_number ? highest_number : mark);
    }
  }
  return numbers;
}

// After the numbers ran out at the top: the lowest number from 2 up that no file has, or 0.
int lowest_free_number(const std::string& netmail_dir) {
  std::set<int> used;
  for (const std::string& name : dos_find_files(netmail_dir + "*.MSG"))
    used.insert(message_number(name));
  for (int n = lowest_number; n <= highest_number; ++n)
    if (!used.count(n)) return n;
  return 0;
}

/// How many serials one write of the state file reserves.
constexpr unsigned long msgid_block = 4096;

std::string msgid_state_path(const NetmailRun& run) {
  DosPathParts log_parts = dos_split_path(run.settings.log_file);
  return log_parts.drive + log_parts.dir + msgid_state_name;
}

// The serial kept in the state file, 0 when there is none.
unsigned long stored_msgid(const std::string& state_path) {
  std::string state;
  if (!dos_read_file(state_path, true, 32, state)) return 0;
  unsigned long stored = 0;
  std::size_t digits = 0;
  for (char c : state) {
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (d < 0) break;
    stored = stored * 16 + static_cast<unsigned long>(d);
    if (++digits > 8) break;
  }
  return digits > 0 && digits <= 8 ? stored : 0;
}

bool store_msgid(NetmailRun& run, unsigned long serial) {
  char text[32];
  std::snprintf(text, sizeof text, "%lx\n", serial);
  const std::string state_path = msgid_state_path(run);
  if (dos_write_file_safely(dos_made_name(state_path), text)) return true;
  log_text(run, "Error writing message serial file " + state_path + " !");
  return false;
}

// The MSGID serial: the time in seconds, but always above every serial handed out from this
// working directory. The state file beside the log holds the top of the block of serials this
// run may use, so a killed run's serials are never given again; it is written once a block.
unsigned long next_msgid_serial(NetmailRun& run) {
  NetmailNumbering& n = run.numbering;
  if (!n.msgid_loaded) {
    n.last_msgid = stored_msgid(msgid_state_path(run));
    n.reserved_msgid = n.last_msgid;
    n.msgid_loaded = true;
  }
  long long now = dos_seconds();
  unsigned long serial = now > 0 ? static_cast<unsigned long>(now) & 0xFFFFFFFFul : 0;
  if (serial <= n.last_msgid) serial = n.last_msgid + 1;
  if (serial > n.reserved_msgid) {
    // Without a block on disk every message takes a write of its own.
    const unsigned long top = serial + msgid_block - 1;
    n.reserved_msgid = store_msgid(run, top) ? top : serial;
  }
  n.last_msgid = serial;
  return serial;
}

std::string format_date_time(const DosTime& t) {
  static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int year = t.year > 1999 ? t.year - 2000 : t.year - 1900;
  int month = (t.month >= 1 && t.month <= 12) ? t.month - 1 : 0;
  // "%02d": two digits at least, a sign counting as one.
  auto two_digits = [](std::string& out, int value) {
    if (value >= 0 && value < 10) out += '0';
    append_decimal(out, value);
  };
  std::string text;
  two_digits(text, t.day % 100);
  text += ' ';
  text += months[month];
  text += ' ';
  two_digits(text, year % 100);
  text += "  ";
  two_digits(text, t.hour % 100);
  text += ':';
  two_digits(text, t.minute % 100);
  text += ':';
  two_digits(text, t.second % 100);
  text += ' ';
  return cut_text(text, date_width);
}

}  // namespace

bool is_robot_name(const std::string& name, const std::string& robot_names) {
  const std::string upper_name = upper_ascii(name);
  const std::string upper_names = upper_ascii(robot_names);
  std::size_t start = 0;
  while (start <= upper_names.size()) {
    std::size_t slash = upper_names.find('/', start);
    if (slash == std::string::npos) slash = upper_names.size();
    std::string one = upper_names.substr(start, slash - start);
    if (!one.empty() && one == upper_name) return true;
    start = slash + 1;
  }
  return false;
}

NetmailHeader decode_netmail_header(const std::string& bytes) {
  NetmailHeader h;
  if (bytes.size() < netmail_header_size) return h;
  h.fromUserName = get_text(bytes, from_offset, name_width, name_capacity);
  h.toUserName = get_text(bytes, to_offset, name_width, name_capacity);
  h.subject = get_text(bytes, subject_offset, subject_width, subject_capacity);
  h.DateTime = get_text(bytes, date_offset, date_width, date_width);
  h.timesRead = get_word(bytes, 164);
  h.destNode = get_word(bytes, 166);
  h.origNode = get_word(bytes, 168);
  h.cost = get_word(bytes, 170);
  h.origNet = get_word(bytes, 172);
  h.destNet = get_word(bytes, 174);
  h.destZone = get_word(bytes, 176);
  h.origZone = get_word(bytes, 178);
  h.destPoint = get_word(bytes, 180);
  h.origPoint = get_word(bytes, 182);
  h.replyTo = get_word(bytes, 184);
  h.Attribute = get_word(bytes, 186);
  h.nextReply = get_word(bytes, 188);
  return h;
}

std::string encode_netmail_header(const NetmailHeader& h) {
  std::string bytes(netmail_header_size, '\0');
  bytes.replace(subject_offset, subject_capacity, subject_capacity, ' ');
  put_text(bytes, from_offset, name_width, h.fromUserName);
  put_text(bytes, to_offset, name_width, h.toUserName);
  put_text(bytes, subject_offset, subject_width, h.subject);
  std::string date = cut_text(h.DateTime, date_width);
  bytes.replace(date_offset, date.size(), date);
  put_word(bytes, 164, h.timesRead);
  put_word(bytes, 166, h.destNode);
  put_word(bytes, 168, h.origNode);
  put_word(bytes, 170, h.cost);
  put_word(bytes, 172, h.origNet);
  put_word(bytes, 174, h.destNet);
  put_word(bytes, 176, h.destZone);
  put_word(bytes, 178, h.origZone);
  put_word(bytes, 180, h.destPoint);
  put_word(bytes, 182, h.origPoint);
  put_word(bytes, 184, h.replyTo);
  put_word(bytes, 186, h.Attribute);
  put_word(bytes, 188, h.nextReply);
  return bytes;
}

NetmailRead read_netmail_header(const std::string& path, const std::vector<FidoAddress>& aka_list,
                                const std::string& robot_names) {
  NetmailRead read;
  std::string& buffer = read.buffer;
  NetmailHeader& header = read.header;
  FidoAddress& destination = read.destination;
  FidoAddress& origin = read.origin;
  if (!dos_read_file(path, false, netmail_read_limit, buffer)) {
    dos_print_error(path + ": " + dos_error_text());
    buffer.clear();
    return read;
  }
  if (buffer.size() < netmail_header_size) return read;

  header = decode_netmail_header(buffer);
  header.toUserName = upper_ascii(header.toUserName);
  read.verdict = NetmailVerdict::not_for_robot;
  if (!is_robot_name(header.toUserName, robot_names)) return read;

  read.verdict = NetmailVerdict::foreign_robot;
  destination.net = static_cast<std::int16_t>(header.destNet);
  destination.node = static_cast<std::int16_t>(header.destNode);
  destination.point = 0;
  bool node_matched = false;
  for (const FidoAddress& aka : aka_list)
    if (aka.net == destination.net && aka.node == destination.node) {
      node_matched = true;
      break;
    }
  if (!node_matched) return read;

  destination.point = kludge_point(buffer, "TOPT");
  const FidoAddress* own = nullptr;
  for (const FidoAddress& aka : aka_list)
    if (aka.net == destination.net && aka.node == destination.node &&
        aka.point == destination.point) {
      own = &aka;
      break;
    }
  if (!own) return read;

  destination.zone = own->zone;
  origin.zone = own->zone;
  origin.net = static_cast<std::int16_t>(header.origNet);
  origin.node = static_cast<std::int16_t>(header.origNode);
  origin.point = kludge_point(buffer, "FMPT");
  read.verdict = NetmailVerdict::request;
  return read;
}

void finish_msgid_serials(NetmailRun& run) {
  NetmailNumbering& n = run.numbering;
  if (!n.msgid_loaded || n.reserved_msgid <= n.last_msgid) return;
  if (store_msgid(run, n.last_msgid)) n.reserved_msgid = n.last_msgid;
}

namespace {

/// True when the names and the subject fit their fields and the addressee is no robot; else
/// the refusal is logged. A cut subject would be another file for a file attach, a cut name
/// another addressee, so texts that do not fit are refused whole.
bool fits_a_message(NetmailRun& run, const std::string& from_name, const std::string& to_name,
                    const std::string& subject, const std::string& destination_text) {
  if (from_name.size() > name_capacity || to_name.size() > name_capacity) {
    log_text(run, "Netmail to " + destination_text +
                      " not written: a name is longer than 35 characters !");
    return false;
  }
  // A robot answers whatever reaches it: nothing brindlex writes may start a dialogue of robots.
  if (is_robot_name(to_name, run.robot_names)) {
    log_text(run, "Netmail to " + destination_text + " not written: it is addressed to the "
                      "robot name " + log_safe(to_name) + " !");
    return false;
  }
  if (subject.size() > subject_capacity) {
    log_text(run, "Netmail to " + destination_text +
                      " not written: its subject is longer than 71 characters !");
    return false;
  }
  return true;
}

NetmailHeader message_header(const std::string& from_name, const FidoAddress& origin,
                             const std::string& to_name, const FidoAddress& destination,
                             const std::string& subject, NetmailKind kind) {
  NetmailHeader header;
  header.fromUserName = from_name;
  header.toUserName = to_name;
  header.subject = subject;
  header.DateTime = format_date_time(dos_local_time());
  header.origZone = static_cast<std::uint16_t>(origin.zone);
  header.origNet = static_cast<std::uint16_t>(origin.net);
  header.origNode = static_cast<std::uint16_t>(origin.node);
  header.origPoint = static_cast<std::uint16_t>(origin.point);
  header.destZone = static_cast<std::uint16_t>(destination.zone);
  header.destNet = static_cast<std::uint16_t>(destination.net);
  header.destNode = static_cast<std::uint16_t>(destination.node);
  header.destPoint = static_cast<std::uint16_t>(destination.point);
  header.Attribute = attribute_local | attribute_kill_sent;
  if (kind != NetmailKind::plain) header.Attribute |= attribute_file_attached;
  return header;
}

/// The kludge lines, the text and the tear line (LF line ends).
std::string message_body(NetmailRun& run, const FidoAddress& origin,
                         const FidoAddress& destination, NetmailKind kind,
                         const std::string& text) {
  std::string body;
  body.reserve(200 + text.size());
  body += "\1INTL ";
  append_zone_net_node(body, destination);
  body += ' ';
  append_zone_net_node(body, origin);
  body += '\n';
  // Points are unsigned 16-bit numbers in the kludges.
  if (origin.point != 0) {
    body += "\1FMPT ";
    append_decimal(body, static_cast<std::uint16_t>(origin.point));
    body += '\n';
  }
  if (destination.point != 0) {
    body += "\1TOPT ";
    append_decimal(body, static_cast<std::uint16_t>(destination.point));
    body += '\n';
  }
  body += "\1MSGID ";
  body += format_address(origin);
  body += ' ';
  append_hex(body, next_msgid_serial(run), false);
  body += '\n';
  if (kind == NetmailKind::file_attach) body += "\1FLAGS DIR\n";
  if (kind == NetmailKind::attach_kill_sent) body += "\1FLAGS DIR KFS\n";
  const auto add_program = [&body](const char* before) {
    body += before;
    body += program_name;
    body += ' ';
    body += program_version;
    body += '\n';
  };
  add_program("\1PID ");

  // The tear line must begin a line of its own; a text that does not end its last line (with
  // LF, or with CR, the line end of stored messages) gets one.
  body += text;
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') body += '\n';
  add_program("--- ");
  return body;
}

/// Gives the written temporary file the next free message number; false (logged, the file
/// gone) when no number is left or the rename failed.
bool take_message_number(NetmailRun& run, const std::string& netmail_dir, DosTempFile& tmp,
                         std::string* written_path) {
  NetmailNumbering& numbering = run.numbering;
  if (!numbering.scanned) {
    int greatest = 0;
    for (int n : numbers_in_use(netmail_dir))
      if (n > greatest) greatest = n;
    numbering.next_number = greatest + 1 < lowest_number ? lowest_number : greatest + 1;
    numbering.scanned = true;
  }
  bool rescanned = false;
  for (;;) {
    if (numbering.next_number > highest_number || numbering.next_number < lowest_number) {
      int free_number = rescanned ? 0 : lowest_free_number(netmail_dir);
      rescanned = true;
      if (free_number == 0) {
        dos_temp_discard(tmp);
        log_text(run, "No free message number in " + netmail_dir + " !");
        return false;
      }
      numbering.next_number = free_number;
    }
    std::string target =
        dos_made_name(netmail_dir + std::to_string(numbering.next_number) + ".MSG");
    DosResult result = dos_temp_commit(tmp, target, false);
    if (result == DosResult::ok) {
      ++numbering.next_number;
      if (written_path) *written_path = target;
      return true;
    }
    if (result == DosResult::failed) {
      dos_temp_discard(tmp);
      log_text(run, "Error writing netmail message !");
      return false;
    }
    ++numbering.next_number;
  }
}

}  // namespace

bool write_netmail(NetmailRun& run, const std::string& from_name, const FidoAddress& origin,
                   const std::string& to_name, const FidoAddress& destination,
                   const std::string& subject, const std::string& text, NetmailKind kind,
                   std::string* written_path) {
  const std::string destination_text = format_address(destination);
  if (!fits_a_message(run, from_name, to_name, subject, destination_text)) return false;
  if (kind == NetmailKind::plain) log_text(run, "Sending mail to " + destination_text);

  // A name from outside shows its control bytes as '?' (none may start a kludge).
  const NetmailHeader header = message_header(from_name, origin, log_safe(to_name), destination,
                                              subject, kind);
  const std::string body = message_body(run, origin, destination, kind, text);

  // Written whole under a temporary name, then renamed without replacement: the mailer never
  // sees half a message, and a number another writer took meanwhile is passed over.
  const std::string netmail_dir = with_separator(run.settings.netmail_dir);
  DosTempFile tmp;
  // The text part as a DOS text-mode write stores it: every LF as CR LF.
  std::string bytes = encode_netmail_header(header);
  bytes += dos_text_bytes(body);
  if (!dos_temp_create(netmail_dir, bytes, tmp)) {
    dos_temp_discard(tmp);
    log_text(run, "Error writing netmail message !");
    return false;
  }
  return take_message_number(run, netmail_dir, tmp, written_path);
}
