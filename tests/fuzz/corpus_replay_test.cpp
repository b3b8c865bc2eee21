// Replays the committed fuzz corpus through the fuzz targets' entry functions, so every build
// keeps what the fuzzer found without needing clang.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tests/support/test_support.h"

namespace {

// The failure handler's signature has no room for the input's path, so it is left here before each
// entry call.
std::string current_input;

// Records the failure and returns, where the default handler aborts. The target runs on after a
// broken invariant, so one input can report several.
void report_failure(const char* what, const char* file, int line) {
  ADD_FAILURE_AT(file, line) << "invariant broken: " << what << "\n  input: " << current_input;
}

struct Target {
  const char* name;
  int (*entry)(const std::uint8_t*, std::size_t);
};

// Each name is both the corpus directory under tests/fixtures/fuzz and the test's suffix, so it
// must be unique and hold only letters, digits and underscores.
const Target targets[] = {
    {"tic", fuzz_tic},           {"config", fuzz_config},   {"lists", fuzz_lists},
    {"netmail", fuzz_netmail},   {"address", fuzz_address}, {"format", fuzz_format},
    {"catalogue", fuzz_catalogue}, {"pattern", fuzz_pattern},
    {"toss_record", fuzz_toss_record}, {"dupes", fuzz_dupes},
    {"flow", fuzz_flow},         {"filecfg", fuzz_filecfg},
};

/// Shown by name in the test listing.
void PrintTo(const Target& target, std::ostream* os) { *os << target.name; }

class CorpusReplay : public ::testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EveryInputKeepsTheInvariants) {
  fuzz_failed = report_failure;
  const std::string dir = source_dir() + "/tests/fixtures/fuzz/" + GetParam().name;
  std::vector<std::string> names = list_dir(dir);
  // Without this a missing or empty corpus would pass, as the loop would run no entry.
  ASSERT_GE(names.size(), 10u) << "no corpus in " << dir;
  for (const std::string& name : names) {
    // An entry may change the current directory through fuzz_dir, so this path must not depend on
    // it.
    current_input = dir + "/" + name;
    const std::string bytes = read_file(current_input);
    GetParam().entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(targets),
                         [](const ::testing::TestParamInfo<Target>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
