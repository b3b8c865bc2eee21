/*
 * Checks, on runs with hand-made address and password lists, which entry counts as the main
 * address's password and when it proves a hatch.
 */
#include "robot/echo/hatch_proof.h"

#include <gtest/gtest.h>

#include "robot/echo/echo_run.h"

namespace {

void set_up(::EchoRun& run, const std::vector<PasswordEntry>& passwords) {
  // The order matters: the first address is the main one, the second a mere AKA.
  run.base.aka_list = {FidoAddress{2, 5020, 100, 0}, FidoAddress{1, 463, 50, 0}};
  run.base.settings.passwords = passwords;
}

TEST(HatchProof, TheFirstEntryOfTheMainAddressCounts) {
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  // The first entry differs by its point and the second is the AKA's, so MAIN is the first exact
  // match and LATER is never reached.
  set_up(run, {{{2, 5020, 100, 1}, "POINT"},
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
  RunRecords none_records;
  ::EchoRun& none = none_records.echo;
  set_up(none, {{{1, 463, 50, 0}, "AKA"}});
  EXPECT_EQ(main_address_password(none), "");
  EXPECT_FALSE(proves_own_hatch(none, ""));
  EXPECT_FALSE(proves_own_hatch(none, "?"));

  RunRecords empty_records;
  ::EchoRun& empty = empty_records.echo;
  set_up(empty, {{{2, 5020, 100, 0}, ""}});
  EXPECT_FALSE(proves_own_hatch(empty, ""));

  // set_up is not called here, so there is no main address to look up.
  RunRecords no_address_records;
  ::EchoRun& no_address = no_address_records.echo;
  EXPECT_EQ(main_address_password(no_address), "");
  EXPECT_FALSE(proves_own_hatch(no_address, ""));
}

}  // namespace
