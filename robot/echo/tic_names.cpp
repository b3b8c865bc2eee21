#include "robot/echo/tic_names.h"

#include <random>

#include "robot/core/free_name.h"
#include "robot/core/text.h"
#include "robot/echo/echo_run.h"
#include "robot/platform/dos.h"

namespace {

constexpr unsigned tic_name_count = 65536;
constexpr unsigned tic_random_range = 32000;

std::string tic_name_for(unsigned number) {
  std::string name = "BRDX";
  append_hex(name, number & 0xFFFFu, true);
  name += ".TIC";
  return name;
}

// The number to try first in `dir`: a random start on the first call of the run, then one past
// the last name made there. The key is the host path, so "TICS\" and "tics/" share it.
unsigned first_tic_number(EchoRun& run, const std::string& dir, std::string& key) {
  key = dos_to_host(dir.empty() ? std::string(".") : dir);
  auto it = run.tic_name_next.find(key);
  if (it != run.tic_name_next.end()) return it->second & 0xFFFFu;
  std::mt19937 generator(static_cast<std::uint32_t>(dos_seconds()));
  const std::uint32_t r = generator() % 32768u;
  const unsigned start = static_cast<unsigned>(r * tic_random_range / 32768u);
  run.tic_name_next[key] = start;
  return start;
}

// Tries the BRDX names of `dir` upwards with `try_name` (given the DOS path to create, through
// dos_made_name) until one is not taken: true with `name_out` set, false on a real failure or
// when every number is taken.
template <typename TryName>
bool claim_tic_name(EchoRun& run, const std::string& dir, std::string& name_out, TryName try_name) {
  std::string key;
  const unsigned first = first_tic_number(run, dir, key);
  if (key.empty()) return false;  // a drive the map does not hold
  auto number_at = [first](std::size_t step) {
    return (first + static_cast<unsigned>(step)) & 0xFFFFu;
  };
  std::size_t step = 0;
  if (!claim_free_name(
          tic_name_count, [&](std::size_t i) { return dir + tic_name_for(number_at(i)); },
          [&](const std::string& dos_name) { return try_name(dos_made_name(dos_name)); }, step,
          name_out))
    return false;
  run.tic_name_next[key] = (number_at(step) + 1) & 0xFFFFu;
  return true;
}

}  // namespace

bool write_unique_tic(EchoRun& run, const TicRecord& tic, const std::string& dir,
                      std::string& name_out,
                      const std::function<bool(const std::string&)>& before) {
  // Made in place under its new name: nothing reads it before the messages or flow lines that
  // name it, and those are written after it is whole. A run killed while writing it leaves an
  // empty TIC under the name that `before` was told.
  const std::string text = tic_file_text(tic);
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
