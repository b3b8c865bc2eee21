#include "robot/echo/outbound.h"

#include <cstdint>
#include <vector>

#include "robot/core/address_list.h"
#include "robot/core/constants.h"
#include "robot/core/durable.h"
#include "robot/core/log.h"
#include "robot/echo/echo_run.h"
#include "robot/core/text.h"
#include "robot/echo/covering_notes.h"
#include "robot/echo/ledger.h"
#include "robot/echo/tic_names.h"
#include "robot/echo/tics_dir.h"
#include "robot/netmail/netmail.h"
#include "robot/platform/dos.h"

namespace {

/// How often a busy flag is looked at again.
constexpr int busy_poll_ms = 250;

/// The extension of our queue files: no search for TICs, messages or transit files sees them.
const std::string queue_extension = ".bxq";

/// `value` as lower-case hexadecimal of at least `digits` digits.
std::string hex(unsigned value, std::size_t digits) {
  static const char digit_chars[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), digit_chars[value & 0xFu]);
    value >>= 4;
  } while (value != 0);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

/// The numbers of an address as the outbound names them (16-bit, never negative).
unsigned word(std::int16_t value) { return static_cast<std::uint16_t>(value); }

std::string net_node_name(const FidoAddress& link) {
  return hex(word(link.net), 4) + hex(word(link.node), 4);
}

/// The lower-case hexadecimal number `text`; false when it is empty, too long or not hex.
bool parse_hex(const std::string& text, std::size_t max_digits, unsigned& value) {
  if (text.empty() || text.size() > max_digits) return false;
  value = 0;
  for (char c : text) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    value = value * 16 + d;
  }
  return true;
}

/// True when a flow line could not hold `path` as one line of its own.
bool unfit_for_flow_line(const std::string& path) {
  for (char c : path)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
  return false;
}

enum class Flag { held, busy, failed };

/// What brindlex writes into the busy flags it creates, before its process id.
const std::string flag_owner = "brindlex ";

/// True when the flag is one of ours whose run is gone (killed before it removed it).
bool stale_own_flag(const std::string& flag) {
  std::string text;
  if (!dos_read_file(flag, false, 64, text)) return false;
  if (text.compare(0, flag_owner.size(), flag_owner) != 0) return false;
  long pid = 0;
  std::size_t i = flag_owner.size();
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && pid < 100000000; ++i)
    pid = pid * 10 + (text[i] - '0');
  // Our own id in an old flag is another process's from before a restart.
  return pid == dos_process_id() || !dos_process_alive(pid);
}

/// Creates the flag with our process id already in it, so that a run killed at any moment never
/// leaves a flag that does not say whose it is.
DosResult create_flag(const std::string& flag, const std::string& owner) {
  const DosPathParts parts = dos_split_path(flag);
  DosTempFile tmp;
  if (!dos_temp_create(parts.drive + parts.dir, owner, tmp)) {
    dos_temp_discard(tmp);
    return DosResult::failed;
  }
  const DosResult result = dos_temp_commit(tmp, flag, false);
  dos_temp_discard(tmp);
  return result;
}

/// Creates the link's busy flag exclusively, trying again for up to `wait_seconds`.
Flag take_flag(EchoRun& run, const OutboundPlace& place, int wait_seconds) {
  const long long limit_ms = static_cast<long long>(wait_seconds) * 1000;
  long long waited_ms = 0;
  const std::string owner = flag_owner + std::to_string(dos_process_id()) + "\n";
  for (;;) {
    switch (create_flag(place.busy_flag, owner)) {
      case DosResult::ok:
        return Flag::held;
      case DosResult::failed:
        return Flag::failed;
      case DosResult::exists:
        break;
    }
    if (stale_own_flag(place.busy_flag) && dos_delete(place.busy_flag)) {
      log_text(run.base, "Busy flag " + log_safe(place.busy_flag) +
                             " of a brindlex run that is gone removed");
      continue;
    }
    if (waited_ms >= limit_ms) return Flag::busy;
    dos_sleep_ms(busy_poll_ms);
    waited_ms += busy_poll_ms;
  }
}

/// True when the link's flow files lie in OUTBOUND itself, not in a zone directory beside it.
bool in_main_zone(const EchoRun& run, const FidoAddress& link) {
  return run.base.aka_list.empty() || run.base.aka_list.front().zone == link.zone;
}

/// The zone and point directories, when they are missing (names of our own making; the
/// sysop's OUTBOUND itself is never created).
void make_place_dirs(const EchoRun& run, const FidoAddress& link, const OutboundPlace& place) {
  if (!in_main_zone(run, link)) dos_make_dir(place.zone_dir);
  if (!place.point_dir.empty()) dos_make_dir(place.point_dir);
}

/// The whole queue file; false when it cannot be read.
bool read_queue(const std::string& path, std::string& bytes) {
  bytes.clear();
  return dos_read_chunks(path, 65536, [&](const char* data, std::size_t size) {
    bytes.append(data, size);
    return true;
  });
}

/// True when the file's last line has no line end; false for an empty or unreadable file.
bool ends_inside_line(const std::string& path) {
  char last = '\n';
  return dos_read_last_byte(path, last) && last != '\n';
}

/// With the flag held: the queued lines (when `have_queue`) and `lines` in one append to the flow
/// file. On a failed
/// write the flow file gets its old length back and the queue stays.
bool write_flow(EchoRun& run, const OutboundPlace& place, const std::string& lines,
                bool have_queue, std::string& problem) {
  std::string queued;
  if (have_queue && !read_queue(place.queue_file, queued)) {
    problem = "Error reading " + log_safe(place.queue_file) + " !";
    return false;
  }
  // A queued line that a failed write cut short would name a file that was never meant.
  std::string data;
  for (const std::string& line : complete_lines(queued)) data += line + "\n";
  data += lines;
  if (data.empty() && !have_queue) return true;
  // A last line that the mailer or an editor left without its line end must not swallow ours;
  // a failed write leaves the flow file as it was.
  if (!data.empty() && !dos_append_after_line(place.flow_file, data)) {
    problem = "Error writing " + log_safe(place.flow_file) + " !";
    return false;
  }
  if (have_queue && !dos_delete(place.queue_file))
    log_text(run.base, "Error deleting " + log_safe(place.queue_file) +
                           " after its lines went into " + log_safe(place.flow_file) + " !");
  return true;
}

/// True when the sysop's OUTBOUND directory is there. When it is not, nothing is made beside it
/// and one line per run says so.
bool outbound_present(EchoRun& run) {
  // Once there, it is taken as there for the rest of the run: one look, not one per send.
  if (run.outbound_seen) return true;
  if (dos_is_directory(run.base.settings.outbound_dir)) {
    run.outbound_seen = true;
    return true;
  }
  if (!run.outbound_missing_told) {
    run.outbound_missing_told = true;
    log_text(run.base, "OUTBOUND " + log_safe(run.base.settings.outbound_dir) +
                           " is missing: the lines for its links wait in the queue of " +
                           log_safe(tics_directory(run.base.settings)));
  }
  return false;
}

}  // namespace

bool outbound_place(const EchoRun& run, const FidoAddress& link, OutboundPlace& place) {
  place = OutboundPlace{};
  if (run.base.settings.outbound_dir.empty()) return false;
  std::string root = dos_to_host(run.base.settings.outbound_dir);
  if (root.empty()) return false;
  while (root.size() > 1 && root.back() == '/') root.pop_back();

  if (!in_main_zone(run, link)) root += "." + hex(word(link.zone), 3);
  place.zone_dir = dos_from_host(root);
  while (dos_ends_in_separator(place.zone_dir)) place.zone_dir.pop_back();

  std::string base = place.zone_dir + "\\";
  std::string name = net_node_name(link);
  if (link.point != 0) {
    place.point_dir = base + name + ".pnt";
    base = place.point_dir + "\\";
    name = hex(word(link.point), 8);
  }
  place.flow_file = base + name + ".dlo";
  place.busy_flag = base + name + ".bsy";
  place.queue_file = tics_directory(run.base.settings) + outbound_queue_name(link);
  return true;
}

std::string outbound_queue_name(const FidoAddress& link) {
  std::string name = hex(word(link.zone), 3) + "-" + net_node_name(link);
  if (link.point != 0) name += "-" + hex(word(link.point), 8);
  return name + ".dlo" + queue_extension;
}

bool outbound_queue_link(const std::string& name, FidoAddress& link) {
  const std::string tail = ".dlo" + queue_extension;
  if (name.size() <= tail.size() ||
      !equal_ignore_case(name.substr(name.size() - tail.size()), tail))
    return false;
  const std::string stem = name.substr(0, name.size() - tail.size());
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dash = stem.find('-', start);
    parts.push_back(stem.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  if (parts.size() < 2 || parts.size() > 3 || parts[1].size() != 8) return false;
  unsigned zone, net, node, point = 0;
  if (!parse_hex(parts[0], 4, zone) || !parse_hex(parts[1].substr(0, 4), 4, net) ||
      !parse_hex(parts[1].substr(4), 4, node))
    return false;
  if (parts.size() == 3 && (parts[2].size() != 8 || !parse_hex(parts[2], 8, point) ||
                            point == 0 || point > 0xFFFFu))
    return false;
  link.zone = static_cast<std::int16_t>(static_cast<std::uint16_t>(zone));
  link.net = static_cast<std::int16_t>(static_cast<std::uint16_t>(net));
  link.node = static_cast<std::int16_t>(static_cast<std::uint16_t>(node));
  link.point = static_cast<std::int16_t>(static_cast<std::uint16_t>(point));
  return true;
}

std::string outbound_flow_lines(const std::string& file_host, const std::string& tic_host) {
  return file_host + "\n^" + tic_host + "\n";
}

OutboundResult outbound_append(EchoRun& run, const FidoAddress& link, const std::string& link_text,
                               const std::string& file_text, const std::string& lines,
                               std::string& problem) {
  problem.clear();
  OutboundPlace place;
  if (!outbound_place(run, link, place)) {
    problem = "No outbound for " + log_safe(run.base.settings.outbound_dir) + " !";
    return OutboundResult::failed;
  }
  const bool present = outbound_present(run);
  if (present) make_place_dirs(run, link, place);

  // A link whose lines already wait in the queue is not waited for again.
  const bool have_queue = dos_name_taken(place.queue_file);
  const int wait = have_queue ? 0 : run.base.env.busy_wait_seconds;
  switch (present ? take_flag(run, place, wait) : Flag::busy) {
    case Flag::held: {
      const bool ok = write_flow(run, place, lines, have_queue, problem);
      dos_delete(place.busy_flag);
      return ok ? OutboundResult::appended : OutboundResult::failed;
    }
    case Flag::failed:
      problem = "Error creating " + log_safe(place.busy_flag) + " !";
      return OutboundResult::failed;
    case Flag::busy:
      break;
  }

  // A last line cut short by a failed write is closed as cut, so these lines stand on their own.
  const std::string queue_file = dos_made_name(place.queue_file);
  const std::string data = ends_inside_line(queue_file) ? cut_line_end + lines : lines;
  if (!dos_append_file(queue_file, data, false)) {
    problem = "Link " + link_text + " is busy and " + log_safe(place.queue_file) +
              " cannot be written !";
    return OutboundResult::failed;
  }
  if (present)
    log_text(run.base, "Link " + link_text + " is busy, " + file_text + " queued in " +
                           log_safe(place.queue_file));
  return OutboundResult::queued;
}

void deliver_queued_lines(EchoRun& run) {
  const std::string dir = tics_directory(run.base.settings);
  for (const std::string& name : dos_find_files(dir + "*" + queue_extension)) {
    FidoAddress link;
    if (!outbound_queue_link(name, link)) continue;
    const std::string queue = log_safe(dir + name);
    OutboundPlace place;
    if (!outbound_place(run, link, place)) {
      log_text(run.base, "Lines queued in " + queue + " wait for an OUTBOUND !");
      continue;
    }
    if (!outbound_present(run)) continue;
    make_place_dirs(run, link, place);
    const std::string link_text = format_address(link);
    switch (take_flag(run, place, run.base.env.busy_wait_seconds)) {
      case Flag::held: {
        std::string problem;
        const bool ok = write_flow(run, place, "", dos_file_exists(place.queue_file), problem);
        dos_delete(place.busy_flag);
        if (ok)
          log_text(run.base,
                   "Queued lines for " + link_text + " moved into " + log_safe(place.flow_file));
        else
          log_text(run.base, problem + " The lines stay queued in " + queue);
        break;
      }
      case Flag::failed:
        log_text(run.base, "Error creating " + log_safe(place.busy_flag) +
                               " ! The lines stay queued in " + queue);
        break;
      case Flag::busy:
        log_text(run.base, "Link " + link_text + " is busy, the lines stay queued in " + queue);
        break;
    }
  }
}

LinkSend send_by_outbound(EchoRun& run, const TicRecord& tic, const std::string& tic_text,
                          const std::string& file_path,
                          const FidoAddress& sender, const FidoAddress& link,
                          const std::string& link_text, bool nomail,
                          const std::function<bool(const std::string&)>& before,
                          const LeftSend& left) {
  const std::string file_text = log_safe(tic.file);
  const std::string link_shown = log_safe(link_text);
  const std::string failed_line = "Error sending " + file_text + " to " + link_shown + " !";

  const std::string file_host = dos_to_host(file_path);
  if (file_host.empty() || unfit_for_flow_line(file_host)) {
    drop_left_send(left);
    report_link_failure(run, "", failed_line);
    return LinkSend::refused;
  }

  std::string tic_path = left.tic_path;
  const char* what = "sent";
  if (!left.tic_sent) {
    if (tic_path.empty() &&
        !write_unique_tic_text(run, tic_text, tics_directory(run.base.settings), tic_path,
                               before)) {
      // Names that ran out were told once; the send stays owed.
      if (!tic_names_full(run, tics_directory(run.base.settings)))
        report_link_failure(run, "", failed_line);
      return LinkSend::failed;
    }
    const std::string tic_host = dos_to_host(tic_path);
    if (tic_host.empty() || unfit_for_flow_line(tic_host)) {
      dos_delete(tic_path);
      report_link_failure(run, "", failed_line);
      return LinkSend::refused;
    }

    std::string problem;
    const OutboundResult result = outbound_append(
        run, link, link_shown, file_text, outbound_flow_lines(file_host, tic_host), problem);
    if (result == OutboundResult::failed) {
      dos_delete(tic_path);
      report_link_failure(run, problem, failed_line);
      return LinkSend::failed;
    }
    if (result == OutboundResult::queued) what = "queued";
  }

  // The file is on its way; its mention in the link's note is owed until the run's end. A
  // journal that cannot be written keeps the link owed: the next run notes it again.
  if (!nomail && !left.note_sent && !owe_covering_note(run, tic, file_path, sender, link)) {
    report_link_failure(run, "Error writing " + log_safe(covering_notes_path(run)) + " !",
                        "Covering note for " + file_text + " to " + link_shown +
                            " stays owed; the next run writes it.");
    return LinkSend::failed;
  }
  const DosPathParts parts = dos_split_path(tic_path);
  const std::string tic_name = parts.name + parts.ext;
  ledger_line(run, what, tic.area, tic.file, full_address_text(link),
              std::string(what) == "queued" ? tic_name : "outbound " + tic_name);
  return LinkSend::sent;
}
