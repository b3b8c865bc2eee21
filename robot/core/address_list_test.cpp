/*
 * Checks lookup and removal in address lists whose entries are spelled in full, in part or with a
 * point, all parsed on 2:5020/1.
 */
#include "robot/core/address_list.h"

#include <gtest/gtest.h>

#include "tests/support/robot_fixtures.h"

namespace {

TEST(AddressList, MembershipOnTheBase) {
  const FidoAddress base = addr(2, 5020, 1);
  // On this base "5020/7" is 2:5020/7 and "8" is 2:5020/8. "3:1/1.4" names a point, so 3:1/1
  // itself is not a member.
  const TextList list = {"2:1/1", "5020/7", "8", "3:1/1.4"};
  struct Row {
    FidoAddress address;
    bool expected;
  } rows[] = {
      {addr(2, 1, 1), true},       {addr(2, 5020, 7), true}, {addr(2, 5020, 8), true},
      {addr(3, 1, 1, 4), true},    {addr(3, 1, 1), false},   {addr(2, 1, 1, 1), false},
      {addr(1, 5020, 7), false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(address_in_list(r.address, list, base), r.expected) << format_address(r.address);
  }
  EXPECT_FALSE(address_in_list(addr(2, 1, 1), TextList{}, base));
}

TEST(AddressList, RemoveTakesEveryEqualEntryAndKeepsTheOrder) {
  const FidoAddress base = addr(2, 5020, 1);
  // In the first row "2:1/1", "1/1" and "2:1/1.0" all mean 2:1/1 and go.
  struct Row {
    TextList before;
    TextList after;
  } rows[] = {
      {{"2:1/1", "2:5020/7", "1/1", "2:1/2", "2:1/1.0", "2:1/3"},
       {"2:5020/7", "2:1/2", "2:1/3"}},
      {{"1/1", "1/1", "1/1"}, {}},
      {{"2:1/2"}, {"2:1/2"}},
      {{}, {}},
  };
  for (Row& r : rows) {
    remove_address_from_list(addr(2, 1, 1), r.before, base);
    EXPECT_EQ(r.before, r.after);
  }
}

}  // namespace
