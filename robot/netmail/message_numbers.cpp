// Numbering stored messages after the netmail directory's greatest number, and MSGID serials
// kept above every earlier one through a state file beside the log.
#include "robot/netmail/message_numbers.h"

#include <cstdio>
#include <set>
#include <vector>

#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/netmail/netmail_header.h"
#include "robot/netmail/netmail_run.h"

namespace {

// Message numbers are 16-bit; brindlex never writes 1.MSG, the tossers' high-water mark.
constexpr int lowest_number = 2;
constexpr int highest_number = 32767;

const char* const msgid_state_name = "BRINDLEX.SID";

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
  if (bytes.size() < netmail_reply_to_offset + 2) return 0;
  return netmail_header_word(bytes, netmail_reply_to_offset);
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
  DosPathParts log_parts = dos_split_path(run.base.settings.log_file);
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
  log_text(run.base, "Error writing message serial file " + state_path + " !");
  return false;
}

}  // namespace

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

void finish_msgid_serials(NetmailRun& run) {
  NetmailNumbering& n = run.numbering;
  if (!n.msgid_loaded || n.reserved_msgid <= n.last_msgid) return;
  if (store_msgid(run, n.last_msgid)) n.reserved_msgid = n.last_msgid;
}

bool message_numbers_gone(const NetmailRun& run) { return run.numbering.gone; }

namespace {

// Makes the counter point at a number worth trying: counting on after one scan of the
// directory per run, from the lowest free number once the top is passed (at most one search
// per message, `searched`). False once every number is taken; that is said once in the run.
bool number_to_try(NetmailRun& run, const std::string& netmail_dir, bool& searched) {
  NetmailNumbering& numbering = run.numbering;
  if (numbering.gone) return false;
  if (!numbering.scanned) {
    int greatest = 0;
    for (int n : numbers_in_use(netmail_dir))
      if (n > greatest) greatest = n;
    numbering.next_number = greatest + 1 < lowest_number ? lowest_number : greatest + 1;
    numbering.scanned = true;
  }
  if (numbering.next_number <= highest_number && numbering.next_number >= lowest_number)
    return true;
  const int free_number = searched ? 0 : lowest_free_number(netmail_dir);
  searched = true;
  if (free_number == 0) {
    numbering.gone = true;
    log_text(run.base, "No free message number in " + netmail_dir + " !");
    return false;
  }
  numbering.next_number = free_number;
  return true;
}

}  // namespace

bool message_number_free(NetmailRun& run, const std::string& netmail_dir) {
  bool searched = false;
  return number_to_try(run, netmail_dir, searched);
}

bool take_message_number(NetmailRun& run, const std::string& netmail_dir, DosTempFile& tmp,
                         std::string* written_path) {
  NetmailNumbering& numbering = run.numbering;
  bool searched = false;
  for (;;) {
    if (!number_to_try(run, netmail_dir, searched)) {
      dos_temp_discard(tmp);
      return false;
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
      log_text(run.base, "Error writing netmail message !");
      return false;
    }
    ++numbering.next_number;
  }
}
