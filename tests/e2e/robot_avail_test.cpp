// %AVAIL and requests passed on to uplinks: the areas the uplinks' lists offer, areas created
// for a link's request, the uplink's robot asked for them, and the caps on both.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/e2e/robot_node.h"

using namespace robot_e2e;

namespace {

const std::string uplink_lines =
    "UplinkAreas 2:5020/1 uplink1.na\nUplinkAreas 2:5020/2 uplink2.na FileFix\n";

/// A node with two uplinks' lists, their passwords, and the area CARRIED of its own.
void setup_uplinks(RobotNode& node, const std::string& more_globals = "",
                   const std::string& list_one_more = "") {
  node.globals = uplink_lines + more_globals;
  node.areas = "Echo CARRIED\n";
  node.setup();
  write_file(node.dir / "passwords.lst",
             crlf("2:5020/200 secret\n2:5020/300 other\n2:5020/1 UpOne\n2:5020/2 UpTwo\n"));
  write_file(node.dir / "uplink1.na",
             crlf("; the first uplink's areas\nNODELIST   The nodelist\nCARRIED    Here already\n"
                  "DUP        From the first\n" + list_one_more));
  write_file(node.dir / "uplink2.na",
             crlf("DUP From the second\n  ; indented comment\nPRIVNEWS  Hidden news\n"
                  "NODE*  A mask, no tag\nSOFT\tSome\tsoft\x01ware\n"));
}

std::string area_line(const std::string& name, const char* kind, const std::string& desc) {
  std::string n = name;
  if (n.size() < 16) n.append(16 - n.size(), ' ');
  return "+" + n + kind + desc + "\n";
}

/// The messages to the uplinks' robots, as "node to subject: text".
std::vector<std::string> uplink_requests(const RobotNode& node) {
  std::vector<std::string> out;
  for (const Reply& r : node.replies())
    if (r.dest_node < 100)
      out.push_back(std::to_string(r.dest_node) + " " + r.to + " " + r.subject + " from " +
                    r.from + "@" + std::to_string(r.orig_node) + ": " + r.text);
  return out;
}

/// The replies to the links, their text after the template.
std::vector<std::string> link_replies(const RobotNode& node) {
  std::vector<std::string> out;
  for (const Reply& r : node.replies())
    if (r.dest_node >= 100) out.push_back(r.text.substr(test_template.size()));
  return out;
}

struct AvailCase {
  const char* name;
  std::string globals;
  std::vector<std::string> shown;  ///< the %AVAIL lines after the head
};

void PrintTo(const AvailCase& c, std::ostream* os) { *os << c.name; }

class Avail : public testing::TestWithParam<AvailCase> {};

TEST_P(Avail, ListsWhatTheUplinksOfferAndTheHubLacks) {
  const AvailCase& c = GetParam();
  RobotNode node;
  setup_uplinks(node, c.globals);
  node.request("%AVAIL\n");
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string want = msg("AVAIL", {link_name, "2:5020/200.0", std::string(77, '-')});
  for (const std::string& line : c.shown) want += line;
  want += std::string(77, '-') + msg("AVAILABLE", {static_cast<int>(c.shown.size())});
  EXPECT_EQ(link_replies(node), std::vector<std::string>{want});
  EXPECT_TRUE(uplink_requests(node).empty());
  EXPECT_EQ(node.ctl(), node.ctl_text());  // %AVAIL changes nothing
}

INSTANTIATE_TEST_SUITE_P(
    Lists, Avail,
    testing::Values(
        // The first list's DUP wins; CARRIED is here already; a private area only to friends;
        // a mask is no tag; a description's TABs are blanks and its control bytes '?'.
        AvailCase{"Link",
                  "PrivateString PRIV\n",
                  {area_line("NODELIST", "Echo     ", "The nodelist"),
                   area_line("DUP", "Echo     ", "From the first"),
                   area_line("SOFT", "Echo     ", "Some soft?ware")}},
        AvailCase{"Friend",
                  "PrivateString PRIV\nFriend 2:5020/200\nFreeString SOFT\n",
                  {area_line("NODELIST", "Echo     ", "The nodelist"),
                   area_line("DUP", "Echo     ", "From the first"),
                   area_line("PRIVNEWS", "Private  ", "Hidden news"),
                   area_line("SOFT", "Free     ", "Some soft?ware")}}));

struct PassOnCase {
  const char* name;
  std::string globals;
  std::string text;
  std::string password;
  std::vector<std::string> links;     ///< link lines of brindlex.ctl afterwards
  std::vector<std::string> requests;  ///< messages to the uplinks' robots
  std::string reply;                  ///< the reply to the link after the template; "" none
};

void PrintTo(const PassOnCase& c, std::ostream* os) { *os << c.name; }

class PassOn : public testing::TestWithParam<PassOnCase> {};

TEST_P(PassOn, CreatesConnectsAndAsksTheUplink) {
  const PassOnCase& c = GetParam();
  RobotNode node;
  setup_uplinks(node, c.globals);
  node.request(c.text, c.password);
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(node.has("10.MSG"));
  EXPECT_EQ(node.links(), c.links);
  EXPECT_EQ(uplink_requests(node), c.requests);
  if (c.reply.empty()) {
    // At most a violation report, nothing said of an uplink.
    for (const std::string& reply : link_replies(node))
      EXPECT_EQ(reply.find("requested from"), std::string::npos) << reply;
  } else
    EXPECT_EQ(link_replies(node), std::vector<std::string>{c.reply});
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PassOn,
    testing::Values(
        PassOnCase{"OneArea", "", "+NODELIST\n", "secret",
                   {"NODELIST: Rw 2:5020/1.0", "NODELIST: Ro 2:5020/200.0"},
                   {"1 FileMgr UpOne from Sysop@100: +NODELIST\n"},
                   msg("RDONLY", {"NODELIST"}) + msg("PASSEDON", {"NODELIST", "2:5020/1"})},
        PassOnCase{"KindFromTheKeywords", "FreeString SOFT\n", "+soft\n", "secret",
                   {"SOFT: Rw 2:5020/2.0", "SOFT: Rw 2:5020/200.0"},
                   {"2 FileFix UpTwo from Sysop@100: +SOFT\n"},
                   msg("RDWR", {"SOFT"}) + msg("PASSEDON", {"SOFT", "2:5020/2"})},
        // The first list that offers DUP wins; one message per uplink holds its lines.
        PassOnCase{"TwoUplinks", "", "+NODELIST\n+SOFT\n+DUP\n", "secret",
                   {"NODELIST: Rw 2:5020/1.0", "NODELIST: Ro 2:5020/200.0",
                    "SOFT: Rw 2:5020/2.0", "SOFT: Ro 2:5020/200.0", "DUP: Rw 2:5020/1.0",
                    "DUP: Ro 2:5020/200.0"},
                   {"1 FileMgr UpOne from Sysop@100: +NODELIST\n+DUP\n",
                    "2 FileFix UpTwo from Sysop@100: +SOFT\n"},
                   msg("RDONLY", {"NODELIST"}) + msg("PASSEDON", {"NODELIST", "2:5020/1"}) +
                       msg("RDONLY", {"SOFT"}) + msg("PASSEDON", {"SOFT", "2:5020/2"}) +
                       msg("RDONLY", {"DUP"}) + msg("PASSEDON", {"DUP", "2:5020/1"})},
        // An area that no list offers stays refused as before: nothing changes, no reply.
        PassOnCase{"NotOffered", "", "+NOSUCH\n", "secret", {}, {}, ""},
        PassOnCase{"NotOfferedAmongOthers", "", "+NOSUCH\n+CARRIED\n", "secret",
                   {"CARRIED: Ro 2:5020/200.0"}, {}, msg("RDONLY", {"CARRIED"})},
        // An area the hub carries is connected, the uplink not asked.
        PassOnCase{"Carried", "", "+CARRIED\n", "secret", {"CARRIED: Ro 2:5020/200.0"}, {},
                   msg("RDONLY", {"CARRIED"})},
        // A private area is not created for a link that could not connect it.
        PassOnCase{"Private", "PrivateString PRIV\n", "+PRIVNEWS\n", "secret", {}, {},
                   msg("NOTCON")},
        // A forged request costs nothing: no area, no message to the uplink.
        PassOnCase{"WrongPassword", "", "+NODELIST\n", "wrong", {}, {}, ""}));

TEST(PassOn, SecondLinkIsJustConnected) {
  RobotNode node;
  setup_uplinks(node);
  node.request("+NODELIST\n");
  ASSERT_EQ(node.run().exit_code, 0);
  ASSERT_EQ(uplink_requests(node).size(), 1u);
  // Created as the uplink's TIC would create it, with the description its list gives.
  EXPECT_NE(node.ctl().find("\r\nEcho NODELIST\r\n"), std::string::npos) << node.ctl();
  EXPECT_NE(node.ctl().find(" The nodelist\r\n"), std::string::npos) << node.ctl();
  for (const Reply& r : node.replies())
    std::remove(std::string(node.dir / ("NETMAIL/" + std::to_string(r.number) + ".MSG")).c_str());

  node.put_request("10.MSG", request_bytes("+NODELIST\n", "other", "FileMgr", 100, link_name, 300));
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(node.links(), (std::vector<std::string>{"NODELIST: Rw 2:5020/1.0",
                                                    "NODELIST: Ro 2:5020/200.0",
                                                    "NODELIST: Ro 2:5020/300.0"}));
  EXPECT_TRUE(uplink_requests(node).empty());
  EXPECT_EQ(link_replies(node), std::vector<std::string>{msg("RDONLY", {"NODELIST"})});
}

struct CapCase {
  const char* name;
  std::string globals;
  int tags;      ///< the request asks for AREA1 .. AREAn
  int created;   ///< how many of them are created and requested
  std::string refusal;  ///< the reply line for each refused one, %s its tag
};

void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

class PassOnCap : public testing::TestWithParam<CapCase> {};

TEST_P(PassOnCap, BoundsTheAreasARequestCreates) {
  const CapCase& c = GetParam();
  std::string offered, text;
  for (int i = 1; i <= 12; ++i) offered += "AREA" + std::to_string(i) + " Offered\n";
  for (int i = 1; i <= c.tags; ++i) text += "+AREA" + std::to_string(i) + "\n";
  RobotNode node;
  setup_uplinks(node, c.globals, offered);
  node.request(text);
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string asked, reply;
  std::vector<std::string> links;
  for (int i = 1; i <= c.tags; ++i) {
    const std::string tag = "AREA" + std::to_string(i);
    if (i <= c.created) {
      asked += "+" + tag + "\n";
      links.push_back(tag + ": Rw 2:5020/1.0");
      links.push_back(tag + ": Ro 2:5020/200.0");
      reply += msg("RDONLY", {tag}) + msg("PASSEDON", {tag, "2:5020/1"});
    } else {
      reply += format_checked(c.refusal, {tag});
    }
  }
  EXPECT_EQ(node.links(), links);
  EXPECT_EQ(uplink_requests(node),
            std::vector<std::string>{"1 FileMgr UpOne from Sysop@100: " + asked});
  EXPECT_EQ(link_replies(node), std::vector<std::string>{reply});
}

INSTANTIATE_TEST_SUITE_P(
    Caps, PassOnCap,
    testing::Values(
        CapCase{"MaxNewAreas", "MaxNewAreas 2\n", 4, 2,
                msg("NOTPASSEDRUN", {"%s", "2:5020/1", 2})},
        CapCase{"PerRequest", "", 10, 8, msg("NOTPASSEDREQ", {"%s", "2:5020/1", 8})}));

}  // namespace
