// The toss as a good citizen of a FidoNet network: links that have seen a file are not sent it
// again, files that come round again (loops) or twice (dupes) are refused, every system is
// named by its full address, and no area is created that brindlex.ctl could not read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

// The PK\3\4 at the front is the mark a ZIP entry starts with, but no archive follows. The tests
// compare the text byte for byte and never unpack it.
const std::string zip_bytes = "PK\3\4 this week's nodelist\r\n";

/// The lines of a text with this keyword, as "Keyword value".
std::vector<std::string> lines_with(const std::string& text, const std::string& keyword) {
  std::vector<std::string> out;
  // The blank after the keyword keeps a longer word with the same beginning from matching, and
  // rfind at position 0 looks at the start of the line alone. Matches stay in the order of the
  // text, which the comparisons below count on.
  for (const std::string& line : lines_of(text))
    if (line.rfind(keyword + " ", 0) == 0) out.push_back(line);
  return out;
}

/// The TIC sent to 2:5020/<node>, "" when there is none.
std::string tic_sent_to(const TossNode& node, unsigned link) {
  // A served link has two attaches, the file and its TIC, and each subject is a path on disk. The
  // subject under TICS is opened and read; after several tosses the first one stored would be
  // returned.
  for (const Mail& m : node.attaches_to(link))
    if (m.header.subject.find("/TICS/") != std::string::npos) return read_file(m.header.subject);
  return "";
}

struct SeenCase {
  const char* what;
  std::vector<std::string> extra;         ///< lines the TIC brings besides "SeenBy 2:5020/2"
  std::vector<unsigned> served;           ///< of links 1 and 4
  std::vector<std::string> seenby_out;    ///< the SeenBy lines that go out
};

TEST(TossNetwork, ALinkTheIncomingSeenByNamesIsNotServedAndOurAddressIsAddedOnce) {
  // Traced: "SeenBy 4" is read within 2:5020, so link 4 is left out while the line itself goes on
  // as written. "SeenBy 2:5020/1 100" names both 2:5020/1 and 2:5020/100, so only link 4 is served
  // and no further line for our own address is added.
  const std::vector<SeenCase> cases = {
      {"nobody has seen it", {}, {1, 4},
       {"SeenBy 2:5020/2", "SeenBy 2:5020/1", "SeenBy 2:5020/4", "SeenBy 2:5020/100"}},
      {"link 4 in short form", {"SeenBy 4"}, {1},
       {"SeenBy 4", "SeenBy 2:5020/2", "SeenBy 2:5020/1", "SeenBy 2:5020/100"}},
      {"link 4 with its point", {"SeenBy 2:5020/4.0"}, {1},
       {"SeenBy 2:5020/4.0", "SeenBy 2:5020/2", "SeenBy 2:5020/1", "SeenBy 2:5020/100"}},
      {"two on one line, ours among them", {"SeenBy 2:5020/1 100"}, {4},
       {"SeenBy 2:5020/1 100", "SeenBy 2:5020/2", "SeenBy 2:5020/4"}},
      {"every link has seen it", {"SeenBy 5020/1", "SeenBy 5020/4"}, {},
       {"SeenBy 5020/1", "SeenBy 5020/4", "SeenBy 2:5020/2"}},
  };
  for (const SeenCase& c : cases) {
    SCOPED_TRACE(c.what);
    TossNode node;
    node.setup();
    TicSpec tic;
    tic.extra = c.extra;
    node.deliver("NODE.TIC", tic, &zip_bytes);
    ASSERT_EQ(node.run().exit_code, 0);
    EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/NODE.ZIP"), zip_bytes);
    // Link 2 sent the TIC and link 3 sleeps, which leaves 1 and 4 as the links of NODELIST that
    // could be served.
    for (unsigned link : {1u, 4u}) {
      const bool served = std::find(c.served.begin(), c.served.end(), link) != c.served.end();
      EXPECT_EQ(node.attaches_to(link).size(), served ? 2u : 0u) << link;
      if (!served) continue;
      const std::string sent = tic_sent_to(node, link);
      // Whole lists are compared, so order and spelling count: incoming lines first, then the
      // links served, then our address. Both links get the same list, each finding itself in it.
      EXPECT_EQ(lines_with(sent, "SeenBy"), c.seenby_out) << sent;
    }
  }
}

TEST(TossNetwork, ALinkWrittenShortIsNamedInFullInToSeenByAndTheLog) {
  TossNode node;
  // Set before setup(), which writes brindlex.ctl from the fields. Missing parts are filled in
  // from the main address 2:5020/100: "4" becomes 2:5020/4 and "463/58" becomes 2:463/58, although
  // the Aka 1:463/50 has the same net number.
  node.areas = "Echo NODELIST\nPath FILES\\NODELIST\\\nRw 2:5020/2\nRo 4\nRo 463/58\n";
  node.setup();
  node.deliver("NODE.TIC", TicSpec{}, &zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);
  const std::string sent = tic_sent_to(node, 4);
  EXPECT_EQ(lines_with(sent, "To"), std::vector<std::string>{"To 2:5020/4"}) << sent;
  EXPECT_EQ(lines_with(sent, "SeenBy"),
            (std::vector<std::string>{"SeenBy 2:5020/2", "SeenBy 2:5020/4", "SeenBy 2:463/58",
                                      "SeenBy 2:5020/100"}));
  EXPECT_TRUE(node.logged(msg("DSTR", {"NODE.ZIP", "NODELIST", "2:5020/4"})));
  EXPECT_TRUE(node.logged(msg("DSTR", {"NODE.ZIP", "NODELIST", "2:463/58"})));
  // The Path stamp: our address, the seconds since 1970 as an unsigned number, the time.
  const std::vector<std::string> path = lines_with(sent, "Path");
  // The first Path line is the sender's, written by TicSpec::text(); the second is the one the
  // toss adds.
  ASSERT_EQ(path.size(), 2u);
  // The last 1 is the first digit of a count such as 1700000000; a minus sign in its place would
  // fail here.
  EXPECT_EQ(path[1].rfind("Path 2:5020/100 1", 0), 0u) << path[1];
}

TEST(TossNetwork, ATicWhosePathHoldsOneOfOurAddressesIsALoop) {
  // The second address is the Aka of the node, 1:463/50, written with point 0, so the check must
  // cover every own address and treat ".0" as no point.
  for (const std::string& own : {std::string("2:5020/100"), std::string("1:463/50.0")}) {
    SCOPED_TRACE(own);
    TossNode node;
    node.setup();
    TicSpec tic;
    // Extra lines come before the sender's own Path line, so our address stands in an earlier
    // stamp and not in the last one.
    tic.extra = {"Path " + own + " 1700000000 Tue Nov 14 22:13:20 2023 UTC"};
    node.deliver("LOOP.TIC", tic, &zip_bytes);
    ASSERT_EQ(node.run().exit_code, 0);

    EXPECT_TRUE(node.logged("Loop: NODE.ZIP of TIC LOOP.TIC from 2:5020/2 has been here before "
                            "(our address is in its Path); the TIC goes to BADTICS and the file "
                            "is deleted."))
        << read_file(node.dir / "brindlex.log");
    // The inbound ends up empty because a loop deletes the file, unlike other refusals, which
    // leave it there.
    EXPECT_TRUE(node.list("IN").empty());
    EXPECT_EQ(node.list("BADTICS").size(), 1u);
    EXPECT_FALSE(file_exists(node.dir / "FILES/NODELIST/NODE.ZIP"));
    EXPECT_TRUE(node.attaches_to(1).empty());
    ASSERT_EQ(node.notes().size(), 1u);
    EXPECT_NE(node.notes()[0].text.find("Loops from 2:5020/2: 1\n"), std::string::npos)
        << node.notes()[0].text;
    EXPECT_TRUE(node.violations().empty());
  }
}

struct DupeCase {
  const char* what;
  std::string globals;
  std::string second_bytes;   ///< what the second TIC brings
  bool dupe;
};

TEST(TossNetwork, TheSameFileTossedAgainWithinDupedaysIsADupe) {
  const std::vector<DupeCase> cases = {
      {"the same bytes again", "", zip_bytes, true},
      {"the same bytes, DUPEDAYS 3", "DupeDays 3\n", zip_bytes, true},
      {"other bytes under the same name", "", "PK\3\4 next week's nodelist\r\n", false},
      {"DUPEDAYS 0 turns the check off", "DupeDays 0\n", zip_bytes, false},
  };
  for (const DupeCase& c : cases) {
    SCOPED_TRACE(c.what);
    TossNode node;
    node.globals = c.globals;
    node.setup();
    node.deliver("FIRST.TIC", TicSpec{}, &zip_bytes);
    ASSERT_EQ(node.run().exit_code, 0);
    ASSERT_EQ(node.attaches_to(1).size(), 2u);

    TicSpec again;
    // The second TIC comes from link 1 with its own password, so a dupe is known by what was
    // tossed into the area and not by who sent it.
    again.from = again.origin = "2:5020/1";
    again.pw = "UPPW";
    node.deliver("AGAIN.TIC", again, &c.second_bytes);
    ASSERT_EQ(node.run().exit_code, 0);
    const std::string described = read_file(node.dir / "FILES/NODELIST/FILES.BBS");
    if (c.dupe) {
      EXPECT_TRUE(node.logged("Dupe: NODE.ZIP of TIC AGAIN.TIC from 2:5020/1 was tossed into "
                              "NODELIST before; the TIC goes to BADTICS and the file is "
                              "deleted."))
          << read_file(node.dir / "brindlex.log");
      EXPECT_TRUE(node.list("IN").empty());
      EXPECT_EQ(node.list("BADTICS").size(), 1u);
      EXPECT_EQ(node.attaches_to(1).size(), 2u) << "nothing more sent";
      EXPECT_EQ(node.attaches_to(4).size(), 2u);
      // One line in FILES.BBS means the refused file was not described a second time.
      EXPECT_EQ(lines_of(described).size(), 1u) << described;
      ASSERT_EQ(node.notes().size(), 1u);
      EXPECT_NE(node.notes()[0].text.find("Dupes from 2:5020/1: 1\n"), std::string::npos);
    } else {
      EXPECT_FALSE(node.logged_part("Dupe: "));
      EXPECT_FALSE(dir_exists(node.dir / "BADTICS"));
      EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/NODE.ZIP"), c.second_bytes);
      // This time link 1 is the sender and its TIC names nobody else as having seen the file, so
      // link 2, which sent the first one, is served.
      EXPECT_EQ(node.attaches_to(2).size(), 2u) << "the second time it goes to 2 as well";
    }
  }
}

TEST(TossNetwork, TheDupeRecordForgetsFilesOlderThanDupedays) {
  TossNode node;
  node.globals = "DupeDays 2\n";
  node.setup();
  make_dirs(node.dir / "TICS");
  // Tossed three days ago: forgotten, so the file is taken again, and the line goes.
  const std::string old_line = "1000 " + std::to_string(zip_bytes.size()) + " " +
                               hex(zip_crc(zip_bytes)) + " NODELIST NODE.ZIP\n";
  // Size, CRC, area and name all match the file delivered next, so nothing but the first field,
  // the time, can keep it from being a dupe.
  write_file(node.dir / "TICS/tossed.bxd", old_line);
  node.deliver("NODE.TIC", TicSpec{}, &zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/NODE.ZIP"), zip_bytes);
  const std::string record = read_file(node.dir / "TICS/tossed.bxd");
  EXPECT_EQ(record.find("1000 "), std::string::npos) << record;
  EXPECT_NE(record.find(" NODELIST NODE.ZIP\n"), std::string::npos) << record;
}

struct TagCase {
  const char* what;
  std::string globals;
  std::size_t length;
  bool created;
};

// The limit is 80 characters for the kind word, a blank and the tag. "Private " takes 8, so 72
// fits and 73 makes 81; "Transit " with 75 makes 83; "Echo " takes 5, so 75 still fits.
TEST(TossNetwork, AnAreaIsCreatedOnlyWhenItsKindLineFitsTheConfiguration) {
  const std::vector<TagCase> cases = {
      {"Private, 72 characters", "NewAreaType P\n", 72, true},
      {"Private, 73 characters", "NewAreaType P\n", 73, false},
      {"Private, 75 characters", "NewAreaType P\n", 75, false},
      {"Transit by its pattern, 75 characters", "TransitString TRANSIT\n", 75, false},
      {"Echo, 75 characters", "", 75, true},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.what);
    TossNode node;
    node.globals = c.globals;
    node.setup();
    TicSpec tic;
    // The length counts the 7 letters of TRANSIT, so it must be at least 7. That beginning is what
    // the TransitString case matches.
    tic.area = "TRANSIT" + std::string(c.length - 7, 'X');
    // Link 1 is the Uplink in brindlex.ctl, so a refusal can only be due to the tag.
    tic.from = tic.origin = "2:5020/1";
    tic.pw = "UPPW";
    node.deliver("NEW.TIC", tic, &zip_bytes);
    ASSERT_EQ(node.run().exit_code, 0);
    // The blank before and the line end after make sure the tag was written whole and not cut.
    const bool in_ctl = node.ctl().find(" " + tic.area + "\r\n") != std::string::npos;
    EXPECT_EQ(in_ctl, c.created);
    if (c.created) continue;
    EXPECT_TRUE(node.logged(msg("BADAREA", {tic.area, "NEW.TIC"}) +
                            "The tag is too long for a line of brindlex.ctl with its kind (80 "
                            "characters), so the area is never created. " + msg("BADTIC")))
        << read_file(node.dir / "brindlex.log");
    // A_UZEL belongs to the report on a sender that is no uplink, which would be the wrong reason
    // here.
    EXPECT_FALSE(node.logged_part(msg("A_UZEL")));
    EXPECT_EQ(node.list("IN"), std::vector<std::string>{"NODE.ZIP"});
  }
}

}  // namespace
