/*
 * Runs claim_free_name against scripted answers instead of a disk, then checks the result, the
 * names tried and the outputs.
 */
#include "robot/core/free_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string name_for(std::size_t i) { return "N" + std::to_string(i); }

TEST(ClaimFreeName, TakesTheFirstNameNotTakenAndStopsAtAFailure) {
  struct Row {
    const char* what;
    std::vector<DosResult> answers;  ///< what each try gives, in order
    std::size_t count;
    bool made;
    std::size_t index;  ///< of the name made
    std::size_t tries;
  };
  const DosResult ok = DosResult::ok, exists = DosResult::exists, failed = DosResult::failed;
  // In the third row the ok after failed must not be reached, so two tries are expected, not
  // three.
  for (const Row& row : {Row{"the first is free", {ok}, 5, true, 0, 1},
                         Row{"two are taken", {exists, exists, ok}, 5, true, 2, 3},
                         Row{"a failure ends the search", {exists, failed, ok}, 5, false, 0, 2},
                         Row{"every name is taken", {exists, exists, exists}, 3, false, 0, 3},
                         Row{"no name to try", {}, 0, false, 0, 0}}) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> tried;
    std::size_t index = 99;
    std::string name = "untouched";
    const bool made = claim_free_name(
        row.count, name_for,
        [&](const std::string& candidate) {
          tried.push_back(candidate);
          // Tries beyond the script get failed, so a search that runs on too long ends and shows
          // up in the count of tries.
          return tried.size() <= row.answers.size() ? row.answers[tried.size() - 1] : failed;
        },
        index, name);
    EXPECT_EQ(made, row.made);
    ASSERT_EQ(tried.size(), row.tries);
    // Candidates must come in order from N0: two taken names give N0, N1, N2 and index 2.
    for (std::size_t i = 0; i < tried.size(); ++i) EXPECT_EQ(tried[i], name_for(i));
    if (row.made) {
      EXPECT_EQ(index, row.index);
      EXPECT_EQ(name, name_for(row.index));
    } else {
      // A failed search must leave the caller's name as it was.
      EXPECT_EQ(name, "untouched");
    }
  }
}

}  // namespace
