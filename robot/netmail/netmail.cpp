// Reading stored messages for the robot and writing new ones under the next free number.
#include "robot/netmail/netmail.h"

#include "robot/core/constants.h"
#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/netmail/message_numbers.h"
#include "robot/netmail/netmail_run.h"
#include "robot/platform/dos.h"

namespace {

constexpr std::size_t name_capacity = netmail_name_capacity;
constexpr std::size_t subject_capacity = netmail_subject_capacity;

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
  return cut_text(text, netmail_date_width);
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

namespace {

/// True when the names and the subject fit their fields and the addressee is no robot; else
/// the refusal is logged. A cut subject would be another file for a file attach, a cut name
/// another addressee, so texts that do not fit are refused whole.
bool fits_a_message(NetmailRun& run, const std::string& from_name, const std::string& to_name,
                    const std::string& subject, const std::string& destination_text,
                    bool to_robot) {
  if (from_name.size() > name_capacity || to_name.size() > name_capacity) {
    log_text(run.base, "Netmail to " + destination_text +
                           " not written: a name is longer than 35 characters !");
    return false;
  }
  // A robot answers whatever reaches it: nothing brindlex writes may start a dialogue of robots.
  if (!to_robot && is_robot_name(to_name, run.robot_names)) {
    log_text(run.base, "Netmail to " + destination_text +
                           " not written: it is addressed to the "
                           "robot name " +
                           log_safe(to_name) + " !");
    return false;
  }
  if (subject.size() > subject_capacity) {
    log_text(run.base, "Netmail to " + destination_text +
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

bool write_message(NetmailRun& run, const std::string& from_name, const FidoAddress& origin,
                   const std::string& to_name, const FidoAddress& destination,
                   const std::string& subject, const std::string& text, NetmailKind kind,
                   std::string* written_path, bool to_robot);

}  // namespace

bool netmail_number_free(NetmailRun& run) {
  return message_number_free(run, with_separator(run.base.settings.netmail_dir));
}

bool write_netmail(NetmailRun& run, const std::string& from_name, const FidoAddress& origin,
                   const std::string& to_name, const FidoAddress& destination,
                   const std::string& subject, const std::string& text, NetmailKind kind,
                   std::string* written_path) {
  return write_message(run, from_name, origin, to_name, destination, subject, text, kind,
                       written_path, false);
}

bool write_netmail_to_robot(NetmailRun& run, const std::string& from_name,
                            const FidoAddress& origin, const std::string& to_name,
                            const FidoAddress& destination, const std::string& subject,
                            const std::string& text) {
  return write_message(run, from_name, origin, to_name, destination, subject, text,
                       NetmailKind::plain, nullptr, true);
}

namespace {

bool write_message(NetmailRun& run, const std::string& from_name, const FidoAddress& origin,
                   const std::string& to_name, const FidoAddress& destination,
                   const std::string& subject, const std::string& text, NetmailKind kind,
                   std::string* written_path, bool to_robot) {
  // Said once when it happened: the rest of the run costs nothing more.
  if (message_numbers_gone(run)) return false;
  const std::string destination_text = format_address(destination);
  if (!fits_a_message(run, from_name, to_name, subject, destination_text, to_robot)) return false;
  if (kind == NetmailKind::plain) log_text(run.base, "Sending mail to " + destination_text);

  // A name from outside shows its control bytes as '?' (none may start a kludge).
  const NetmailHeader header = message_header(from_name, origin, log_safe(to_name), destination,
                                              subject, kind);
  const std::string body = message_body(run, origin, destination, kind, text);

  // Written whole under a temporary name, then renamed without replacement: the mailer never
  // sees half a message, and a number another writer took meanwhile is passed over.
  const std::string netmail_dir = with_separator(run.base.settings.netmail_dir);
  DosTempFile tmp;
  // The text part as a DOS text-mode write stores it: every LF as CR LF.
  std::string bytes = encode_netmail_header(header);
  bytes += dos_text_bytes(body);
  if (!dos_temp_create(netmail_dir, bytes, tmp)) {
    dos_temp_discard(tmp);
    log_text(run.base, "Error writing netmail message !");
    return false;
  }
  return take_message_number(run, netmail_dir, tmp, written_path);
}

}  // namespace
