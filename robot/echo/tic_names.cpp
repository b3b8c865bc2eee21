#include "robot/echo/tic_names.h"

#include <random>
#include <set>

#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/echo/echo_run.h"
#include "robot/netmail/sysop_note.h"
#include "robot/platform/dos.h"

namespace {

const std::string tic_name_prefix = "BRDX";
constexpr char digits36[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr unsigned tic_random_range = 32000;

int digit36(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

// The names of `dir` as this run knows them: a random start on the first call of the run, then
// one past the last name made there. The key is the host path, so "TICS\" and "tics/" share it.
TicNameSpace* space_of(EchoRun& run, const std::string& dir) {
  const std::string key = dos_to_host(dir.empty() ? std::string(".") : dir);
  if (key.empty()) return nullptr;  // a drive the map does not hold
  auto [it, added] = run.tic_names.try_emplace(key);
  if (added) {
    std::mt19937 generator(static_cast<std::uint32_t>(dos_seconds()));
    const std::uint32_t r = generator() % 32768u;
    it->second.next = static_cast<unsigned>(r * tic_random_range / 32768u);
  }
  return &it->second;
}

// Tries the names of `dir` from the run's next number upwards with `try_name` (given the DOS
// path to create, through dos_made_name) until one is made: true with `name_out` set, false on
// a real failure or when every name is taken. Names that the platform's directory index holds
// are passed over without a system call; one that another program made since the index was
// read is found by `try_name` (whose lookup checks the index against the disk) and passed over
// too.
template <typename TryName>
bool claim_tic_name(EchoRun& run, const std::string& dir, std::string& name_out, TryName try_name) {
  TicNameSpace* space = space_of(run, dir);
  if (space == nullptr || space->full) return false;
  std::set<unsigned> found_taken;  // made by others behind the index's back
  const auto taken = [&](unsigned n) {
    return found_taken.count(n) != 0 || dos_name_known(dir + tic_name_of(n));
  };
  unsigned number = 0;
  while (next_untaken_number(space->next, tic_name_count, taken, number)) {
    const std::string path = dir + tic_name_of(number);
    const DosResult result = try_name(dos_made_name(path));
    if (result == DosResult::failed) return false;
    space->next = (number + 1) % tic_name_count;
    if (result == DosResult::ok) {
      name_out = path;
      return true;
    }
    found_taken.insert(number);
  }
  space->full = true;
  const std::string line = "Every TIC name in " + log_safe(dir.empty() ? "." : dir) +
                           " is taken: the sends that need one stay owed to the next run !";
  log_text(run.base, line);
  if (!run.base.aka_list.empty()) notify_sysop(run.netmail, run.base.aka_list.front(), line);
  return false;
}

}  // namespace

std::string tic_name_of(unsigned number) {
  std::string name = tic_name_prefix + "0000.TIC";
  for (std::size_t i = tic_name_prefix.size() + 4; i-- > tic_name_prefix.size();) {
    name[i] = digits36[number % 36];
    number /= 36;
  }
  return name;
}

bool tic_name_number(const std::string& name, unsigned& number) {
  if (name.size() != 12 || !begins_with_ignore_case(name, tic_name_prefix) ||
      !equal_ignore_case(name.substr(8), ".TIC"))
    return false;
  unsigned n = 0;
  for (std::size_t i = 4; i < 8; ++i) {
    const int d = digit36(name[i]);
    if (d < 0) return false;
    n = n * 36 + static_cast<unsigned>(d);
  }
  number = n;
  return true;
}

bool next_untaken_number(unsigned next, unsigned count,
                         const std::function<bool(unsigned)>& taken, unsigned& number) {
  unsigned n = next % count;
  for (unsigned step = 0; step < count; ++step) {
    if (!taken(n)) {
      number = n;
      return true;
    }
    n = n + 1 == count ? 0 : n + 1;
  }
  return false;
}

bool write_unique_tic(EchoRun& run, const TicRecord& tic, const std::string& dir,
                      std::string& name_out,
                      const std::function<bool(const std::string&)>& before) {
  return write_unique_tic_text(run, tic_file_text(tic), dir, name_out, before);
}

bool write_unique_tic_text(EchoRun& run, const std::string& text, const std::string& dir,
                           std::string& name_out,
                           const std::function<bool(const std::string&)>& before) {
  // Made in place under its new name: nothing reads it before the messages or flow lines that
  // name it, and those are written after it is whole. A run killed while writing it leaves an
  // empty TIC under the name that `before` was told.
  // A `before` that refuses ends the search as a failure: nothing is made.
  return claim_tic_name(run, dir, name_out, [&](const std::string& target) {
    if (!before) return dos_create_exclusive(target, text);
    return dos_create_exclusive(target, text, [&] { return before(target); });
  });
}

bool move_to_unique_tic_name(EchoRun& run, const std::string& from, const std::string& dir,
                             std::string& name_out) {
  return claim_tic_name(run, dir, name_out, [&](const std::string& target) {
    return dos_rename(from, target, false);
  });
}

bool tic_names_full(const EchoRun& run, const std::string& dir) {
  const auto it = run.tic_names.find(dos_to_host(dir.empty() ? std::string(".") : dir));
  return it != run.tic_names.end() && it->second.full;
}
