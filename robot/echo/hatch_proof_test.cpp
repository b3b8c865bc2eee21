/*
 * Builds an EchoRun in memory from a list of passwords and checks which of them prove a hatch; the
 * front of aka_list, 2:5020/100, is the main address.
 */
#include "robot/echo/hatch_proof.h"

#include <gtest/gtest.h>

#include "robot/echo/echo_run.h"

namespace {

::EchoRun run_with(const std::vector<PasswordEntry>& passwords) {
  ::EchoRun run;
  run.aka_list = {FidoAddress{2, 5020, 100, 0}, FidoAddress{1, 463, 50, 0}};
  run.settings.passwords = passwords;
  return run;
}

// The entry for point 1 comes first but is passed over, as the point has to match too; MAIN is
// then the first entry that fits.
TEST(HatchProof, TheFirstEntryOfTheMainAddressCounts) {
  ::EchoRun run = run_with({{{2, 5020, 100, 1}, "POINT"},
                      {{1, 463, 50, 0}, "AKA"},
                      {{2, 5020, 100, 0}, "MAIN"},
                      {{2, 5020, 100, 0}, "LATER"}});
  EXPECT_EQ(main_address_password(run), "MAIN");
  EXPECT_TRUE(proves_own_hatch(run, "main"));
  EXPECT_FALSE(proves_own_hatch(run, "LATER"));
  EXPECT_FALSE(proves_own_hatch(run, "AKA"));
  EXPECT_FALSE(proves_own_hatch(run, "MAIN "));
  EXPECT_FALSE(proves_own_hatch(run, ""));
}

TEST(HatchProof, NoOrAnEmptyPasswordProvesNothing) {
  ::EchoRun none = run_with({{{1, 463, 50, 0}, "AKA"}});
  EXPECT_EQ(main_address_password(none), "");
  EXPECT_FALSE(proves_own_hatch(none, ""));
  EXPECT_FALSE(proves_own_hatch(none, "?"));

  ::EchoRun empty = run_with({{{2, 5020, 100, 0}, ""}});
  EXPECT_FALSE(proves_own_hatch(empty, ""));

  ::EchoRun no_address;
  // With an empty aka_list there is no front() to look up, so the function must return before it.
  EXPECT_EQ(main_address_password(no_address), "");
  EXPECT_FALSE(proves_own_hatch(no_address, ""));
}

}  // namespace
