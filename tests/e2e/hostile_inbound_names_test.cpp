// Inbound files whose host names no DOS name can stand for: a backslash would make the name a
// path out of the inbound, a control byte would reach the log and other programs. The toss
// skips them, says so once each, and tosses the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

const std::string zip_bytes = "PK\3\4 this week's nodelist";

TEST(HostileInboundNames, NamesHoldingABackslashOrAControlByteAreSkippedWithOneLineEach) {
  TossNode node;
  // The mailer's tree lies in MAIL\NODE; the victim beside it.
  node.setup();
  std::string ctl = node.ctl();
  const std::string inbound_line = "Inbound IN\\\r\n";
  ASSERT_NE(ctl.find(inbound_line), std::string::npos);
  ctl.replace(ctl.find(inbound_line), inbound_line.size(), "Inbound MAIL\\NODE\\IN\\\r\n");
  write_file(node.dir / "brindlex.ctl", ctl);
  make_dirs(node.dir / "MAIL/NODE/IN");

  // A TIC outside the inbound that the backslash name would reach, with its file.
  TicSpec victim;
  victim.file = "IMPORTANT.ZIP";
  victim.pw = "WRONG";
  const std::string victim_tic = victim.text();
  write_file(node.dir / "MAIL/victim/IMPORTANT.TIC", victim_tic);
  write_file(node.dir / "MAIL/victim/IMPORTANT.ZIP", zip_bytes);

  struct Row {
    std::string name, shown;
  };
  const std::vector<Row> rows = {
      {"X\\..\\..\\..\\victim\\IMPORTANT.TIC", "X\\..\\..\\..\\victim\\IMPORTANT.TIC"},
      {"EVIL\x1b[2J.TIC", "EVIL?[2J.TIC"},
      {"TAB\tNAME.TIC", "TAB?NAME.TIC"},
  };
  TicSpec hostile;
  hostile.file = "NODE.ZIP";
  for (const Row& row : rows) write_file(node.dir / ("MAIL/NODE/IN/" + row.name), hostile.text());

  // The normal TIC beside them.
  TicSpec good;
  good.crc = hex(own_crc(zip_bytes));
  write_file(node.dir / "MAIL/NODE/IN/NODE.ZIP", zip_bytes);
  write_file(node.dir / "MAIL/NODE/IN/GOOD.TIC", good.text());

  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  // Nothing outside the inbound was read or moved.
  EXPECT_EQ(read_file(node.dir / "MAIL/victim/IMPORTANT.TIC"), victim_tic);
  EXPECT_EQ(read_file(node.dir / "MAIL/victim/IMPORTANT.ZIP"), zip_bytes);
  EXPECT_FALSE(dir_exists(node.dir / "BADTICS"));
  // The normal TIC is tossed; the skipped names stay as they came.
  EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/NODE.ZIP"), zip_bytes);
  std::vector<std::string> left;
  for (const Row& row : rows) left.push_back(row.name);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(node.list("MAIL/NODE/IN"), left);
  for (const Row& row : rows)
    EXPECT_EQ(read_file(node.dir / ("MAIL/NODE/IN/" + row.name)), hostile.text());

  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown);
    const std::string line = "Skipping " + row.shown +
                             " in MAIL\\NODE\\IN\\: no DOS name stands for it (a backslash or a "
                             "control byte)";
    int times = 0;
    for (const std::string& l : node.log()) times += l == line ? 1 : 0;
    EXPECT_EQ(times, 1);
  }
  for (const std::string& l : node.log()) EXPECT_EQ(l.find('\x1b'), std::string::npos) << l;
}

}  // namespace
