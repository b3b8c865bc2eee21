// TICs that no area can take, whoever sends them, and files that arrived damaged: refused into
// BADTICS at once, with a report to the sysop and no word to the link; a long name is taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

const std::string fresh_bytes = "PK\3\4 a fresh archive\r\n";
const std::string good_old_bytes = "PK\3\4 last week's archive\r\n";

std::string fixture(const std::string& name) {
  return read_file(source_dir() + "/tests/fixtures/tic/refused/" + name);
}

struct RefuseCase {
  const char* fixture;
  std::string inbound_file;  ///< what lies in the inbound besides the TIC
  std::string bytes;
  std::string report;        ///< the report, without the BADTIC text
};

TEST(TossRefuse, WhatNoAreaCanTakeGoesToBadticsBeforeAnyPasswordIsLookedAt) {
  const std::vector<RefuseCase> cases = {
      {"no-area.tic", "NODE.ZIP", fresh_bytes, "The TIC REFUSED.TIC has no Area line. "},
      {"no-file.tic", "NODE.ZIP", fresh_bytes, "The TIC REFUSED.TIC has no File line. "},
      {"dir-name.tic", "NODE.ZIP", fresh_bytes,
       "The File pub/nodelist/NODE.ZIP of TIC REFUSED.TIC is refused: it holds a drive or a "
       "directory. "},
      // Damaged on the way: cut short. The older good copy in the area stays as it was.
      {"damaged.tic", "NODE.ZIP", fresh_bytes.substr(0, 10),
       "The file NODE.ZIP of TIC REFUSED.TIC from 2:5020/2 is damaged: its CRC-32 is " +
           hex(zip_crc(fresh_bytes.substr(0, 10))) + " (brindlex's kind " +
           hex(own_crc(fresh_bytes.substr(0, 10))) +
           "), the TIC says 2D640596. It stays in the inbound and is not stored. "},
  };
  for (const RefuseCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    TossNode node;
    node.setup();
    const std::string before = node.ctl();
    write_file(node.dir / "FILES/NODELIST/NODE.ZIP", good_old_bytes);
    write_file(node.dir / ("IN/" + c.inbound_file), c.bytes);
    write_file(node.dir / "IN/REFUSED.TIC", fixture(c.fixture));
    ASSERT_EQ(node.run().exit_code, 0);

    const std::string line = c.report + msg("BADTIC");
    EXPECT_TRUE(node.logged(line)) << read_file(node.dir / "brindlex.log");
    EXPECT_EQ(node.list("BADTICS").size(), 1u);
    EXPECT_EQ(read_file(node.dir / ("BADTICS/" + node.list("BADTICS")[0])), fixture(c.fixture));
    EXPECT_EQ(node.list("IN"), std::vector<std::string>{c.inbound_file});
    EXPECT_EQ(read_file(node.dir / ("IN/" + c.inbound_file)), c.bytes);
    EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/NODE.ZIP"), good_old_bytes);
    // The sysop is told; the link is sent nothing, no violation report among it.
    ASSERT_EQ(node.notes().size(), 1u);
    EXPECT_EQ(node.notes()[0].text, line + "\n");
    EXPECT_EQ(node.mails().size(), 1u);
    EXPECT_FALSE(dir_exists(node.dir / "TICS") && !node.list("TICS").empty());
    // No area is ever created for it.
    EXPECT_EQ(node.ctl(), before);
    EXPECT_FALSE(dir_exists(node.dir / "NEWAREAS"));
  }
}

TEST(TossRefuse, ALongFileNameIsStoredForwardedAndDescribedUnderItsName) {
  TossNode node;
  node.setup();
  write_file(node.dir / "IN/nodelist-2026.zip", fresh_bytes);
  write_file(node.dir / "IN/LONG.TIC", fixture("long-name.tic"));
  ASSERT_EQ(node.run().exit_code, 0);

  EXPECT_TRUE(node.list("IN").empty());
  EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/nodelist-2026.zip"), fresh_bytes);
  EXPECT_FALSE(node.logged_part("not in the inbound"));
  // The name is followed by one blank where it is longer than the 12 columns.
  EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/FILES.BBS"),
            crlf("nodelist-2026.zip [00] Nodelist under its long name\n"));
  for (unsigned link : {1u, 4u}) {
    std::vector<Mail> attaches = node.attaches_to(link);
    ASSERT_EQ(attaches.size(), 2u) << link;
    EXPECT_TRUE(ends_with(attaches[0].header.subject, "/FILES/NODELIST/nodelist-2026.zip"));
    const std::string tic = read_file(attaches[1].header.subject);
    EXPECT_NE(tic.find("\r\nFile nodelist-2026.zip\r\n"), std::string::npos) << tic;
    EXPECT_NE(tic.find("\r\nLFile nodelist-2026.zip\r\n"), std::string::npos) << tic;
  }
}

}  // namespace
