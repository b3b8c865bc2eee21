// The link-list rules on areas held in memory: no files are read or written.
#include "robot/netmail/link_rules.h"

#include <gtest/gtest.h>

#include "robot/netmail/netmail_run.h"
#include "tests/support/robot_fixtures.h"

namespace {

RobotRequest link_request() {
  return make_request(addr(2, 5020, 100), addr(2, 5020, 200), "Link", "FILEMGR", "pw");
}

TEST(ConnectRule, StandingAfterConnect) {
  struct Row {
    AreaKind kind;
    bool uplink, sleeping, inactive;
    bool read_write;
  } rows[] = {
      {AreaKind::Free, false, false, false, true},
      {AreaKind::Echo, false, false, false, false},
      {AreaKind::Echo, true, false, false, true},
      {AreaKind::Echo, false, true, false, true},
      {AreaKind::Echo, false, true, true, false},
      {AreaKind::Free, false, false, true, false},
      {AreaKind::Private, false, false, false, false},
  };
  for (const Row& row : rows) {
    NetmailRecords run_records;
    ::NetmailRun& run = run_records.netmail;
    RobotRequest request = link_request();
    if (row.uplink) run.base.settings.uplinks.push_back("5020/200");
    AreaRecord area;
    area.kind = row.kind;
    area.rw_links = {"2:5020/200"};
    if (row.sleeping) area.sleeping_links = {"5020/200"};
    if (row.inactive) area.inactive_links = {"200"};
    EXPECT_EQ(connect_rule(run, request, area), row.read_write);
    TextList mine = {"2:5020/200.0"};
    EXPECT_EQ(area.rw_links, row.read_write ? mine : TextList{});
    EXPECT_EQ(area.ro_links, row.read_write ? TextList{} : mine);
    EXPECT_TRUE(area.sleeping_links.empty());
    EXPECT_TRUE(area.inactive_links.empty());
  }
}

TEST(PassiveAndActiveRules, GiveBackTheStandingAndLeaveOthersAlone) {
  RobotRequest request = link_request();
  AreaRecord rw, ro;
  rw.rw_links = {"2:5020/300", "2:5020/200"};
  ro.ro_links = {"5020/200", "2:5020/200.1"};
  EXPECT_TRUE(passive_rule(request, rw));
  EXPECT_TRUE(passive_rule(request, ro));
  EXPECT_EQ(rw.rw_links, TextList{"2:5020/300"});
  EXPECT_EQ(rw.sleeping_links, TextList{"2:5020/200.0"});
  EXPECT_EQ(ro.ro_links, TextList{"2:5020/200.1"});
  EXPECT_EQ(ro.inactive_links, TextList{"2:5020/200.0"});
  EXPECT_TRUE(active_rule(request, rw));
  EXPECT_TRUE(active_rule(request, ro));
  EXPECT_EQ(rw.rw_links, (TextList{"2:5020/300", "2:5020/200.0"}));
  EXPECT_EQ(ro.ro_links, (TextList{"2:5020/200.1", "2:5020/200.0"}));
  EXPECT_TRUE(rw.sleeping_links.empty());
  EXPECT_TRUE(ro.inactive_links.empty());
  AreaRecord none;
  EXPECT_FALSE(passive_rule(request, none));
  EXPECT_FALSE(active_rule(request, none));
}

TEST(MailRules, OffAddsOnceAndOnRemovesEveryEntry) {
  RobotRequest request = link_request();
  AreaRecord area;
  mail_off_rule(request, area);
  mail_off_rule(request, area);
  EXPECT_EQ(area.nomail_links, TextList{"2:5020/200.0"});
  area.nomail_links.push_back("5020/200");
  area.nomail_links.push_back("2:5020/201");
  mail_on_rule(request, area);
  EXPECT_EQ(area.nomail_links, TextList{"2:5020/201"});
}

}  // namespace

namespace {

TEST(MaskMatches, OverTheWholeTagWithoutRegardToCase) {
  struct Row {
    const char* mask;
    const char* name;
    bool match;
  } rows[] = {
      {"NODE*", "NODELIST", true},     {"node*", "NodeList", true},
      {"NODE*", "NODE", true},         {"NODE*", "XNODE", false},
      {"*LIST", "NODELIST", true},     {"*LIST", "NODELISTS", false},
      {"N?DE*", "NODEDIFF", true},     {"N?DE*", "NDE", false},
      {"?", "A", true},                {"?", "", false},
      {"*", "", true},                 {"*", "ANY.AREA", true},
      {"*A*B*", "XAYBZ", true},        {"*A*B*", "XBYAZ", false},
      {"A**B", "AB", true},            {"A*B", "AXXBXB", true},
      {"A*B", "AXXBX", false},         {"NODELIST", "NODELIST", true},
      {"NODEL", "NODELIST", false},    {"*?*?*?", "AB", false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(mask_matches(row.mask, row.name), row.match) << row.mask << " " << row.name;
}

TEST(MaskMatches, AMaskLongerThanTheTagIsRefusedAtOnce) {
  // Many stars and one letter too many: settled before any backtracking.
  const std::string mask = std::string(5000, '*') + std::string(80, 'A') + "*";
  EXPECT_FALSE(mask_matches(mask, std::string(79, 'A')));
  EXPECT_TRUE(mask_matches(std::string(5000, '*') + "A", std::string(79, 'A')));
}

TEST(TagIsMask, StarOrQuestionMarkAnywhere) {
  for (const char* tag : {"*", "NODE*", "N?DE", "?"}) EXPECT_TRUE(tag_is_mask(tag)) << tag;
  for (const char* tag : {"", "NODELIST", "ABC-DEF"}) EXPECT_FALSE(tag_is_mask(tag)) << tag;
}

}  // namespace
