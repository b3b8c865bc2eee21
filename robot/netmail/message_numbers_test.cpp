// Message numbers after the greatest one and the high-water mark, and MSGID serials that a
// killed run never hands out again.
#include "robot/netmail/message_numbers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "robot/netmail/netmail.h"
#include "robot/netmail/netmail_run.h"
#include "tests/support/netmail_node.h"
#include "tests/support/robot_fixtures.h"
#include "tests/support/test_support.h"

namespace {

TEST(WriteNetmail, MsgidSerialsAreUniqueWithinAndAcrossRuns) {
  TempDir dir;
  make_dirs(dir / "NETMAIL");
  std::vector<unsigned long> serials;
  for (int run_index = 0; run_index < 2; ++run_index) {
    NetmailRecords run_records;
    ::NetmailRun& run = run_records.netmail;
    run.base.settings.log_file = dir / "brindlex.log";
    run.base.settings.netmail_dir = dir.path + "/NETMAIL/";
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(write_netmail(run, "Brindlex", addr(2, 5020, 100, 0), "Link",
                                addr(2, 5020, 200, 0), "Brindlex reply", "x\n", NetmailKind::plain));
  }
  for (int n = 2; n <= 7; ++n) {
    std::string serial = msgid_serial(read_file(dir / ("NETMAIL/" + std::to_string(n) + ".MSG")));
    ASSERT_FALSE(serial.empty());
    serials.push_back(std::stoul(serial, nullptr, 16));
  }
  for (std::size_t i = 1; i < serials.size(); ++i) EXPECT_GT(serials[i], serials[i - 1]);
  // Nothing the netmail directory's *.MSG search would pick up was left there.
  EXPECT_EQ(list_dir(dir / "NETMAIL"),
            (std::vector<std::string>{"2.MSG", "3.MSG", "4.MSG", "5.MSG", "6.MSG", "7.MSG"}));
}

TEST(WriteNetmail, MsgidSerialContinuesAboveTheStoredOne) {
  // A serial stored by an earlier run that lies ahead of the clock is counted on from.
  NetmailNode node;
  write_file(node.dir / "BRINDLEX.SID", "7fffff0e\n");
  ASSERT_TRUE(node.write());
  ASSERT_TRUE(node.write());
  EXPECT_EQ(msgid_serial(read_file(node.netmail("2.MSG"))), "7fffff0f");
  EXPECT_EQ(msgid_serial(read_file(node.netmail("3.MSG"))), "7fffff10");
  // A run that ends in order keeps its last serial; the next one goes on from there.
  finish_msgid_serials(node.run);
  EXPECT_EQ(read_file(node.dir / "BRINDLEX.SID"), "7fffff10\n");

  NetmailRecords next_records;
  ::NetmailRun& next = next_records.netmail;
  next.base.settings.log_file = node.run.base.settings.log_file;
  next.base.settings.netmail_dir = node.run.base.settings.netmail_dir;
  ASSERT_TRUE(write_netmail(next, "Brindlex", addr(2, 5020, 100, 0), "Link",
                            addr(2, 5020, 200, 0), "Brindlex reply", "x\n", NetmailKind::plain));
  EXPECT_EQ(msgid_serial(read_file(node.netmail("4.MSG"))), "7fffff11");
}

TEST(WriteNetmail, OneWriteOfTheStateFileReservesABlockThatAKilledRunNeverSharesAgain) {
  NetmailNode node;
  write_file(node.dir / "BRINDLEX.SID", "7fff0000\n");
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(node.write());
  // The state file holds the top of the block, not each serial.
  EXPECT_EQ(read_file(node.dir / "BRINDLEX.SID"), "7fff1000\n");

  // The run ends without finish_msgid_serials (killed): the next one starts above the block.
  NetmailRecords next_records;
  ::NetmailRun& next = next_records.netmail;
  next.base.settings.log_file = node.run.base.settings.log_file;
  next.base.settings.netmail_dir = node.run.base.settings.netmail_dir;
  ASSERT_TRUE(write_netmail(next, "Brindlex", addr(2, 5020, 100, 0), "Link",
                            addr(2, 5020, 200, 0), "Brindlex reply", "x\n", NetmailKind::plain));
  EXPECT_EQ(msgid_serial(read_file(node.netmail("7.MSG"))), "7fff1001");
}

TEST(WriteNetmail, NumberFollowsTheGreatestNumberAndTheHighWaterMark) {
  struct Row {
    const char* what;
    std::vector<std::string> files;
    unsigned mark;  // replyTo of 1.MSG, when it is among the files
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"gaps and a name without a number", {"1.MSG", "2.MSG", "7.MSG", "README.MSG"}, 0, "8.MSG"},
      {"empty directory", {}, 0, "2.MSG"},
      {"only 1.MSG", {"1.MSG"}, 0, "2.MSG"},
      {"high-water mark above the files", {"1.MSG", "3.MSG"}, 40, "41.MSG"},
      {"high-water mark below the files", {"1.MSG", "50.MSG"}, 40, "51.MSG"},
      {"only README", {"12.MSG", "README.MSG"}, 0, "13.MSG"},
      {"names in lower case", {"5.msg", "9.txt"}, 0, "6.MSG"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    NetmailNode node;
    for (const std::string& name : row.files) {
      std::string bytes(190, '\0');
      bytes[184] = static_cast<char>(row.mark & 0xFF);
      bytes[185] = static_cast<char>(row.mark >> 8);
      write_file(node.netmail(name), bytes);
    }
    make_dirs(node.netmail("90.MSG"));  // a directory is no message
    ASSERT_TRUE(node.write());
    EXPECT_TRUE(file_exists(node.netmail(row.expected)));
    for (const std::string& name : row.files)
      EXPECT_EQ(read_file(node.netmail(name)).size(), 190u) << name;
  }
}

TEST(WriteNetmail, CountsOnAndPassesOverANumberTakenMeanwhile) {
  NetmailNode node;
  ASSERT_TRUE(node.write("first\n"));
  ASSERT_TRUE(node.write("second\n"));
  // Another program writes 4.MSG behind brindlex's back.
  write_file(node.netmail("4.MSG"), "not ours");
  ASSERT_TRUE(node.write("third\n"));
  EXPECT_EQ(read_file(node.netmail("4.MSG")), "not ours");
  EXPECT_NE(read_file(node.netmail("2.MSG")).find("first"), std::string::npos);
  EXPECT_NE(read_file(node.netmail("3.MSG")).find("second"), std::string::npos);
  EXPECT_NE(read_file(node.netmail("5.MSG")).find("third"), std::string::npos);
  EXPECT_EQ(list_dir(node.dir / "NETMAIL"),
            (std::vector<std::string>{"2.MSG", "3.MSG", "4.MSG", "5.MSG"}));
}

TEST(WriteNetmail, AfterTheHighestNumberTakesTheLowestFree) {
  NetmailNode node;
  for (const char* name : {"2.MSG", "3.MSG", "5.MSG", "32767.MSG"})
    write_file(node.netmail(name), "old");
  ASSERT_TRUE(node.write("a\n"));
  ASSERT_TRUE(node.write("b\n"));
  EXPECT_NE(read_file(node.netmail("4.MSG")).find("a\r\n"), std::string::npos);
  EXPECT_NE(read_file(node.netmail("6.MSG")).find("b\r\n"), std::string::npos);
  for (const char* name : {"2.MSG", "3.MSG", "5.MSG", "32767.MSG"})
    EXPECT_EQ(read_file(node.netmail(name)), "old");
}

TEST(WriteNetmail, NoFreeNumberWritesNothing) {
  NetmailNode node;
  for (int n = 2; n <= 32767; ++n) {
    std::ofstream out(node.netmail(std::to_string(n) + ".MSG"));
  }
  EXPECT_FALSE(node.write());
  EXPECT_NE(
      node.log().find("No free message number in " + node.run.base.settings.netmail_dir + " !\r\n"),
      std::string::npos);
  EXPECT_EQ(list_dir(node.dir / "NETMAIL").size(), 32766u);
  EXPECT_FALSE(file_exists(node.netmail("1.MSG")));
}

}  // namespace
