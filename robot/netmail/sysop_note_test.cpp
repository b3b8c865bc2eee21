#include "robot/netmail/sysop_note.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robot/core/catalogue.h"
#include "robot/core/constants.h"
#include "robot/core/run.h"
#include "robot/netmail/netmail.h"
#include "tests/support/robot_fixtures.h"
#include "tests/support/test_support.h"

namespace {

TEST(NotifySysop, SendsTheTextToTheSysopAtTheOwnAddress) {
  Station s;
  const FidoAddress own = addr(2, 5020, 100, 0);
  const std::string note = "File X.ZIP for area DEMO had a wrong CRC";
  EXPECT_TRUE(notify_sysop(s.run, own, note));
  ASSERT_EQ(s.messages(), std::vector<std::string>{"2.MSG"});
  StoredMessage r = decode_stored_message(read_file(s.dir / "NETMAIL/2.MSG"));
  EXPECT_EQ(r.header.fromUserName, "Brindlex");
  EXPECT_EQ(r.header.toUserName, "Olga Sysop");
  EXPECT_EQ(r.header.subject, "Brindlex 1.11: note to the sysop");
  EXPECT_EQ(r.header.destNet, 5020u);
  EXPECT_EQ(r.header.destNode, 100u);
  EXPECT_EQ(r.header.origNode, 100u);
  EXPECT_EQ(r.text, note + "\n");
  EXPECT_NE(s.log().find("Sending mail to 2:5020/100.0"), std::string::npos);

  s.run.base.settings.netmail_dir = s.dir.path + "/MISSING/";
  EXPECT_FALSE(notify_sysop(s.run, own, note));
}

TEST(NotifySysop, ASysopWhoTookARobotNameGetsNoNote) {
  Station s;
  s.run.base.settings.sysop_name = "BRINDLEX";
  EXPECT_FALSE(notify_sysop(s.run, addr(2, 5020, 100, 0), "A note"));
  EXPECT_TRUE(s.messages().empty());
  EXPECT_NE(s.log().find("not written: it is addressed to the robot name BRINDLEX !"),
            std::string::npos);
}

}  // namespace
