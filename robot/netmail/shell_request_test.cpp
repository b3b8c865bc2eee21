// The sysop's commands from the shell: the address the sysop gives, the own address that
// answers, and how the replies are laid out.
#include "robot/netmail/shell_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ParseShellAddress, TakesOnlyAWholeAddressOfNumbersInRange) {
  const FidoAddress main{2, 5020, 100, 0};
  struct Row {
    const char* text;
    bool ok;
    FidoAddress link;
  };
  // The refused rows stop at different steps: 3 and 2:5020 lack the slash, 2:5020/ and 2:5020/3.
  // lack digits after a separator, and 2:502O/3 has a letter O, so the net ends at 502 and no
  // slash follows.
  const std::vector<Row> rows = {
      {"2:5020/3", true, {2, 5020, 3, 0}},
      {"2:5020/3.7", true, {2, 5020, 3, 7}},
      {"5020/3", true, {2, 5020, 3, 0}},
      {"1:234/5.6", true, {1, 234, 5, 6}},
      {"2:32767/32767.32767", true, {2, 32767, 32767, 32767}},
      {"2:5020/32768", false, {}},
      {"2:70000/1", false, {}},
      {"0:5020/3", false, {}},
      {"3", false, {}},
      {"2:5020", false, {}},
      {"2:5020/", false, {}},
      {"2:5020/3.", false, {}},
      {"2:5020/3x", false, {}},
      {"2:502O/3", false, {}},
      {"2:5020/3@fidonet", false, {}},
      {"Name, 2:5020/3", false, {}},
      {" 2:5020/3", false, {}},
      {"2:5020/3 ", false, {}},
      {"-2:5020/3", false, {}},
      {"", false, {}},
  };
  for (const Row& row : rows) {
    // An address no row uses, so that a failed parse that wrote to its output would show.
    FidoAddress link{9, 9, 9, 9};
    EXPECT_EQ(parse_shell_address(row.text, main, link), row.ok) << row.text;
    if (row.ok) {
      EXPECT_EQ(link, row.link) << row.text;
    } else {
      EXPECT_EQ(link, (FidoAddress{9, 9, 9, 9})) << row.text;
    }
  }
}

TEST(OwnAddressToward, SameNetThenSameZoneThenTheMainAddress) {
  // Zone 2 stands here twice with different nets, so the net has to win over the order of the
  // list: 2:463/1 gets the third address, while 2:5030/1 falls back to the first of the zone.
  const std::vector<FidoAddress> akas = {{2, 5020, 100, 0}, {1, 234, 5, 0}, {2, 463, 7, 0}};
  EXPECT_EQ(own_address_toward(akas, {2, 463, 1, 0}), akas[2]);
  EXPECT_EQ(own_address_toward(akas, {2, 5030, 1, 0}), akas[0]);
  EXPECT_EQ(own_address_toward(akas, {1, 100, 1, 0}), akas[1]);
  // An equal net in another zone does not count, so this link gets the main address.
  EXPECT_EQ(own_address_toward(akas, {3, 5020, 1, 0}), akas[0]);
}

TEST(ShellRepliesText, EachReplyStandsBetweenItsOwnLines) {
  ShellRequest shell;
  shell.link_text = "2:5020/3.0";
  EXPECT_EQ(shell_replies_text(shell), "==== No reply to 2:5020/3.0 ====\n");
  // One text ends with a line end and the other does not; both must give the same layout.
  shell.replies = {{"Brindlex reply", "one\n"}, {"Brindlex 1.11 help", "two"}};
  EXPECT_EQ(shell_replies_text(shell),
            "==== Reply 1 of 2 to 2:5020/3.0: Brindlex reply ====\none\n"
            "==== End of reply 1 of 2 ====\n"
            "==== Reply 2 of 2 to 2:5020/3.0: Brindlex 1.11 help ====\ntwo\n"
            "==== End of reply 2 of 2 ====\n");
}

}  // namespace
