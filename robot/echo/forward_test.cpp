/*
 * Runs forward_to_links against an echo node of its own in each test and checks what is left on
 * disk: TICs in TICS, messages in NETMAIL, the log and the changed TicRecord. A test first fills
 * in links, settings and TIC fields, then calls forward(), and only afterwards reads the
 * directories back. Messages are expected in pairs for each served link, the file attach first and
 * the TIC attach behind it, so the indices used here rest on that order. The failure tests at the
 * end break a directory, a path length or the supply of message numbers and check that no
 * half-made send stays behind.
 */
#include "robot/echo/forward.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <ostream>
#include <zlib.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <regex>

#include "robot/core/constants.h"
#include "robot/core/run.h"
#include "robot/echo/echo_test_node.h"
#include "robot/echo/tic.h"
#include "robot/netmail/netmail.h"
#include "robot/netmail/sysop_note.h"
#include "robot/platform/dos.h"
#include "tests/support/robot_fixtures.h"
#include "tests/support/test_support.h"

namespace {

/// The echo node with a TIC that came to 2:5020/1 with SeenBy, Path and a password.
struct ForwardNode : EchoNode {
  // 2:1/2 is in the incoming SeenBy and is also the came_from of many tests. A test that wants
  // SeenBy alone to decide replaces the list and passes another came_from.
  ForwardNode() {
    tic.to = "2:5020/1";
    tic.ldesc = {"first long line", "second long line"};
    tic.seenby = {"2:9/9", "2:1/2"};
    tic.path = {"2:9/9 1000 earlier"};
    // A password that must not travel on: To and Pw belong to the receiving link, so this value
    // may not turn up in an outgoing TIC.
    tic.pw = "INBOUND";
  }

  // `base` only completes partial addresses, and `came_from` is the link that is passed over. The
  // sysop note has to go out here, before messages() is read, because the failure tests count it
  // among the messages.
  void forward(const FidoAddress& base, const FidoAddress& came_from) {
    forward_to_links(run, tic, area_dir, area, base, came_from);
    send_sysop_note(run.netmail);  // as the run's end does
  }

  std::vector<StoredMessage> messages() const { return stored_messages(dir / "NETMAIL"); }

  std::vector<std::string> tic_names() const { return list_dir(dir / "TICS"); }

};

// EXPECT is used because ASSERT needs a void function. After a failed read the record is still
// returned, so the caller's own checks go on and may fail too.
TicRecord read_back(const std::string& path) {
  TicRecord t;
  EXPECT_EQ(read_tic(t, dos_from_host(path)), TicRead::read) << path;
  return t;
}

bool same_address(const NetmailHeader& h, const FidoAddress& a) {
  return h.destZone == static_cast<std::uint16_t>(a.zone) &&
         h.destNet == static_cast<std::uint16_t>(a.net) &&
         h.destNode == static_cast<std::uint16_t>(a.node) &&
         h.destPoint == static_cast<std::uint16_t>(a.point);
}

// The search resumes one character after each hit, so overlapping hits count: "aa" in "aaa" is
// found at 0 and 1 and gives 2.
std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++n;
  }
  return n;
}

// Of the three links, 2:1/2 sent the file, which leaves 2:1/1 and 2:1/3 to be served.
TEST(ForwardToLinks, TwoOtherLinksGetTicAndBothAttaches) {
  ForwardNode node;
  node.area.rw_links = {"2:1/1", "2:1/2"};
  node.area.ro_links = {"2:1/3"};
  // Taken before the forward, so the time stamp in the Path line cannot be smaller.
  const long long before = static_cast<long long>(std::time(nullptr));
  node.forward(addr(2, 5020, 1), addr(2, 1, 2));

  std::vector<std::string> tics = node.tic_names();
  ASSERT_EQ(tics.size(), 2u);
  EXPECT_NE(tics[0], tics[1]);
  for (const std::string& name : tics) {
    EXPECT_TRUE(std::regex_match(name, std::regex("BRDX[0-9A-Z]{4}\\.TIC"))) << name;
  }

  std::vector<StoredMessage> msgs = node.messages();
  // Two served links with two messages each. The assertion stops the test before the loop would
  // index past the end.
  ASSERT_EQ(msgs.size(), 4u);
  const FidoAddress links[] = {addr(2, 1, 1), addr(2, 1, 3)};
  const std::string file_host = node.dir.path + "/AREA/FILE.ZIP";
  // Read-write links are served before read-only ones: i = 0 takes messages 0 and 1 for 2:1/1, i =
  // 1 takes messages 2 and 3 for 2:1/3.
  for (int i = 0; i < 2; ++i) {
    const StoredMessage& file_attach = msgs[2 * i];
    const StoredMessage& tic_attach = msgs[2 * i + 1];
    SCOPED_TRACE(format_address(links[i]));
    EXPECT_TRUE(same_address(file_attach.header, links[i]));
    EXPECT_TRUE(same_address(tic_attach.header, links[i]));
    EXPECT_EQ(file_attach.header.subject, file_host);
    EXPECT_EQ(file_attach.header.toUserName, "Sysop");
    EXPECT_EQ(file_attach.header.fromUserName, program_name);
    // Only the file-attached bit is tested, so other attribute bits may be set as well.
    EXPECT_EQ(file_attach.header.Attribute & attribute_file_attached, attribute_file_attached);
    // The line end in the pattern matters, as it keeps "DIR KFS" from passing for plain "DIR". KFS
    // has the mailer kill the file once sent, which suits a TIC made for one link but would remove
    // the stored file from the area.
    EXPECT_NE(file_attach.kludges.find("\1FLAGS DIR\n"), std::string::npos);
    EXPECT_NE(tic_attach.kludges.find("\1FLAGS DIR KFS\n"), std::string::npos);
    EXPECT_EQ(tic_attach.text, "");
    EXPECT_EQ(file_attach.text, std::string(test_template) +
                                    "Here is FILE.ZIP of area SOFTDOS: A file\n" + separator_line +
                                    "\nfirst long line\nsecond long line\n");

    // The TIC attach names a TIC that exists and is meant for this link.
    const std::string& subject = tic_attach.header.subject;
    // rfind with position 0 tests for a prefix. It is an assertion because the subject is opened
    // as a file next.
    ASSERT_EQ(subject.rfind(node.dir.path + "/TICS/", 0), 0u) << subject;
    ASSERT_TRUE(file_exists(subject));
    TicRecord written = read_back(subject);
    // To differs from link to link, while SeenBy below already names both receivers in the first
    // link's TIC. SeenBy must therefore be complete before the first TIC is written.
    EXPECT_EQ(written.to, i == 0 ? "2:1/1" : "2:1/3");
    EXPECT_EQ(written.from, "2:5020/1");
    EXPECT_EQ(written.areadesc, "Software for DOS");
    // The receivers and our own address, each once, behind what came in.
    EXPECT_EQ(written.seenby, (TextList{"2:9/9", "2:1/2", "2:1/1", "2:1/3", "2:5020/1"}));
    // Guards the two indexed reads that follow: the line that came in stays first and ours is
    // added behind it.
    ASSERT_EQ(written.path.size(), 2u);
    EXPECT_EQ(written.path[0], "2:9/9 1000 earlier");
    std::smatch m;
    // From, the seconds since 1970 and the time stamp "hh:mm:ss d/m/yyyy".
    const std::regex path_line(
        "2:5020/1 (-?[0-9]+) [ 0-9][0-9]:[0-9]{2}:[0-9]{2} [0-9]{1,2}/[0-9]{1,2}/[0-9]{4}");
    ASSERT_TRUE(std::regex_match(written.path[1], m, path_line))
        << written.path[1];
    const long long stamp = std::stoll(m[1].str());
    EXPECT_GE(stamp, before);
    // The upper bound leaves a minute for a slow machine.
    EXPECT_LE(stamp, before + 60);
    EXPECT_EQ(written.file, "FILE.ZIP");
    EXPECT_EQ(written.desc, "A file");
    EXPECT_EQ(written.ldesc, node.tic.ldesc);
    // The CRC-32 of the stored file as zlib computes it, whatever the incoming TIC said.
    const std::string stored = read_file(file_host);
    EXPECT_EQ(written.crc, crc32(0L, reinterpret_cast<const Bytef*>(stored.data()),
                                 static_cast<uInt>(stored.size())));
  }
  // The count of exactly two, together with the two names below, shows that 2:1/2 was not logged
  // as served.
  EXPECT_EQ(count_of(node.log(), "Sending FILE.ZIP of SOFTDOS to "), 2u);
  EXPECT_NE(node.log().find("Sending FILE.ZIP of SOFTDOS to 2:1/1\r\n"), std::string::npos);
  EXPECT_NE(node.log().find("Sending FILE.ZIP of SOFTDOS to 2:1/3\r\n"), std::string::npos);
}

// The row "3" is completed from 2:1/2 to 2:1/3, so only 2:1/1 is served and added. In the row with
// a tab, one line holds two addresses, and our own is not added a second time. Lines that came in
// keep their spelling, while added ones are written in full without ".0".
TEST(ForwardToLinks, ALinkTheIncomingSeenByNamesInAnyFormIsNotServedNorAddedAgain) {
  struct Row {
    TextList seenby;    ///< as it came in
    TextList written;   ///< as it goes out
    std::size_t served;
  };
  // Links 2:1/1 and 2:1/3.0; we are 2:5020/1; the base of partial addresses is 2:1/2.
  const std::vector<Row> rows = {
      {{"2:1/1"}, {"2:1/1", "2:1/3", "2:5020/1"}, 1},
      {{"2:1/1.0"}, {"2:1/1.0", "2:1/3", "2:5020/1"}, 1},
      {{"1/1"}, {"1/1", "2:1/3", "2:5020/1"}, 1},
      {{"3"}, {"3", "2:1/1", "2:5020/1"}, 1},
      {{"2:1/1 2:1/3"}, {"2:1/1 2:1/3", "2:5020/1"}, 0},
      {{"2:1/1\t2:5020/1"}, {"2:1/1\t2:5020/1", "2:1/3"}, 1},
      {{"2:5020/1", "2:1/3", "2:1/1"}, {"2:5020/1", "2:1/3", "2:1/1"}, 0},
      {{"2:1/4"}, {"2:1/4", "2:1/1", "2:1/3", "2:5020/1"}, 2},
  };
  for (const Row& row : rows) {
    ForwardNode node;
    node.tic.seenby = row.seenby;
    node.area.rw_links = {"2:1/1"};
    node.area.ro_links = {"2:1/3.0"};
    // No link is 2:9/9, so the SeenBy lines alone decide who is served. Our own address stays
    // 2:5020/1 although the base is 2:1/2.
    node.forward(addr(2, 1, 2), addr(2, 9, 9));
    EXPECT_EQ(node.tic.seenby, row.written) << row.seenby.front();
    // A served link gets two messages, so the last row, which names neither link, expects four.
    EXPECT_EQ(node.messages().size(), 2 * row.served) << row.seenby.front();
  }
}

// The row "100 1 x" is completed from the base to 2:5020/100 and is a loop. 2:5020/1000 and
// 2:5020/100.1 are not: whole addresses are compared, point included, and not the beginnings of
// words. The 1:463/50 row shows that the second own address counts as well.
TEST(PathHoldsOwnAddress, AnyOfOurAddressesInAnyFormIsALoop) {
  const std::vector<FidoAddress> own = {addr(2, 5020, 100), addr(1, 463, 50)};
  struct Row {
    TextList path;
    bool loop;
  };
  const std::vector<Row> rows = {
      {{}, false},
      {{"2:5020/2 1700000000 Tue Nov 14 22:13:20 2023 UTC"}, false},
      {{"2:5020/2 1 x", "2:5020/100 1700000000 Tue Nov 14 22:13:20 2023 UTC"}, true},
      {{"2:5020/100.0 1 x"}, true},
      {{"100 1 x"}, true},
      {{"1:463/50 4294967295 later"}, true},
      {{"2:5020/1000 1 x", "2:5021/100 1 x", "2:5020/100.1 1 x"}, false},
      {{"   2:5020/100   1 x"}, true},
  };
  // An empty path has no back() to print, so the message falls back to an empty string.
  for (const Row& row : rows)
    EXPECT_EQ(path_holds_own_address(row.path, own, addr(2, 5020, 100)), row.loop)
        << (row.path.empty() ? "" : row.path.back());
}

// "1/3" is completed from the base to 2:1/3. Such a link is still sent the file and its TIC; only
// the covering text is left out, so there are four messages as before.
TEST(ForwardToLinks, NomailLinkGetsAnEmptyText) {
  ForwardNode node;
  node.area.rw_links = {"2:1/1", "2:1/2"};
  node.area.ro_links = {"2:1/3"};
  node.area.nomail_links = {"1/3"};
  node.forward(addr(2, 5020, 1), addr(2, 1, 2));
  std::vector<StoredMessage> msgs = node.messages();
  ASSERT_EQ(msgs.size(), 4u);
  EXPECT_TRUE(same_address(msgs[0].header, addr(2, 1, 1)));
  EXPECT_NE(msgs[0].text.find("Here is FILE.ZIP"), std::string::npos);
  EXPECT_NE(msgs[0].text.find(test_template), std::string::npos);
  EXPECT_TRUE(same_address(msgs[2].header, addr(2, 1, 3)));
  EXPECT_EQ(msgs[2].text, "");
  EXPECT_EQ(msgs[2].header.subject, node.dir.path + "/AREA/FILE.ZIP");
}

// The AKA must show in the message origin, the MSGID, From and the new Path line alike.
TEST(ForwardToLinks, UseAkaIsFromOfEveryTicAndMessage) {
  ForwardNode node;
  node.area.rw_links = {"2:1/1"};
  node.area.ro_links = {"2:1/3"};
  node.area.use_aka = "2:5020/9";
  node.forward(addr(2, 5020, 1), addr(2, 1, 2));
  std::vector<StoredMessage> msgs = node.messages();
  ASSERT_EQ(msgs.size(), 4u);
  for (const StoredMessage& m : msgs) {
    EXPECT_EQ(m.header.origZone, 2);
    EXPECT_EQ(m.header.origNet, 5020);
    EXPECT_EQ(m.header.origNode, 9);
    EXPECT_NE(m.kludges.find("\1MSGID 2:5020/9.0 "), std::string::npos);
  }
  for (const std::string& name : node.tic_names()) {
    TicRecord t = read_back(node.dir / ("TICS/" + name));
    EXPECT_EQ(t.from, "2:5020/9");
    // The blank at the end of the prefix keeps an address such as 2:5020/90 from matching.
    EXPECT_EQ(t.path.back().rfind("2:5020/9 ", 0), 0u);
  }
  // The caller's own record is changed too, not just the copies written to disk.
  EXPECT_EQ(node.tic.from, "2:5020/9");
}

// 2:1/4 has two entries and the first one wins, so SECRET is expected and not LATER.
TEST(ForwardToLinks, PwLineOnlyForLinksWithAPassword) {
  ForwardNode node;
  node.area.rw_links = {"2:1/1", "2:1/4"};
  node.run.base.settings.passwords = {{addr(2, 1, 4), "SECRET"}, {addr(2, 1, 4), "LATER"}};
  node.forward(addr(2, 5020, 1), addr(2, 1, 2));
  int checked = 0;
  for (const std::string& name : node.tic_names()) {
    // The raw bytes are searched beside the parsed record, so that a Pw line with an empty value
    // would also be noticed.
    std::string bytes = read_file(node.dir / ("TICS/" + name));
    TicRecord t = read_back(node.dir / ("TICS/" + name));
    if (t.to == "2:1/4") {
      EXPECT_NE(bytes.find("\r\nPw SECRET\r\n"), std::string::npos);
      ++checked;
    } else {
      EXPECT_EQ(t.to, "2:1/1");
      EXPECT_EQ(bytes.find("\r\nPw "), std::string::npos);
      ++checked;
    }
  }
  // Without this count the test would pass if no TIC had been written at all.
  EXPECT_EQ(checked, 2);
}

// The zone comes from the base 2:5020/0, which makes "1/1" into 2:1/1.
TEST(ForwardToLinks, PartialLinkIsCompletedFromTheBase) {
  ForwardNode node;
  node.area.rw_links = {"1/1"};
  node.forward(addr(2, 5020, 0), addr(2, 9, 9));
  std::vector<StoredMessage> msgs = node.messages();
  ASSERT_EQ(msgs.size(), 2u);
  for (const StoredMessage& m : msgs) EXPECT_TRUE(same_address(m.header, addr(2, 1, 1, 0)));
  std::vector<std::string> tics = node.tic_names();
  ASSERT_EQ(tics.size(), 1u);
  TicRecord t = read_back(node.dir / ("TICS/" + tics[0]));
  // Written out in full, whatever the area holds.
  EXPECT_EQ(t.to, "2:1/1");
  EXPECT_EQ(t.seenby, (TextList{"2:9/9", "2:1/2", "2:1/1", "2:5020/1"}));
  EXPECT_NE(node.log().find("Sending FILE.ZIP of SOFTDOS to 2:1/1\r\n"), std::string::npos);
}

// 2:1/1 stands in both lists and is served from each: two TICs and four messages, but a single new
// SeenBy entry. "1/2" is completed to 2:1/2 and so is passed over just like the full form.
TEST(ForwardToLinks, LinkListedTwiceReceivesTwiceAndCameFromNeverReceives) {
  ForwardNode node;
  node.area.rw_links = {"2:1/1", "2:1/2", "1/2"};
  node.area.ro_links = {"2:1/1"};
  node.forward(addr(2, 5020, 1), addr(2, 1, 2));
  EXPECT_EQ(node.tic_names().size(), 2u);
  std::vector<StoredMessage> msgs = node.messages();
  ASSERT_EQ(msgs.size(), 4u);
  for (const StoredMessage& m : msgs) EXPECT_TRUE(same_address(m.header, addr(2, 1, 1)));
  EXPECT_EQ(node.tic.seenby, (TextList{"2:9/9", "2:1/2", "2:1/1", "2:5020/1"}));
}

// The only link is the one the file came from. From, Path, SeenBy and Areadesc are set all the
// same, because they are changed once for the TIC and not per link.
TEST(ForwardToLinks, AreaWithoutLinksStillChangesTheTic) {
  ForwardNode node;
  node.area.rw_links = {"2:1/2"};
  node.forward(addr(2, 5020, 1), addr(2, 1, 2));
  EXPECT_TRUE(node.tic_names().empty());
  EXPECT_TRUE(node.messages().empty());
  EXPECT_EQ(node.tic.seenby, (TextList{"2:9/9", "2:1/2", "2:5020/1"}));
  EXPECT_EQ(node.tic.path.size(), 2u);
  EXPECT_EQ(node.tic.from, "2:5020/1");
  EXPECT_EQ(node.tic.areadesc, "Software for DOS");
  EXPECT_EQ(node.log(), "");
}

TEST(ForwardToLinks, LongCoveringNoteIsNeverCut) {
  ForwardNode node;
  node.area.rw_links = {"2:1/1"};
  node.tic.ldesc.clear();
  for (int i = 0; i < 100; ++i)
    node.tic.ldesc.push_back("line " + std::to_string(i) + " " + std::string(110, 'x'));
  node.forward(addr(2, 5020, 1), addr(2, 9, 9));
  std::vector<StoredMessage> msgs = node.messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_GT(msgs[0].text.size(), 8049u);
  for (const std::string& line : node.tic.ldesc)
    EXPECT_NE(msgs[0].text.find(line + "\n"), std::string::npos) << line;
}

// In a FidoNet message a line starting with byte 1 is a kludge, so "\1FLAGS KFS" from a stranger's
// TIC could pass for a flag of ours. It comes out as "?FLAGS KFS", and the carriage return in the
// area name is replaced in the log in the same way.
TEST(ForwardToLinks, ControlBytesFromTheTicCannotStartAKludge) {
  ForwardNode node;
  node.area.rw_links = {"2:1/1"};
  node.tic.ldesc = {"\1FLAGS KFS", "plain"};
  node.tic.file = "FILE.ZIP";
  node.tic.area = "SOFT\rDOS";
  node.forward(addr(2, 5020, 1), addr(2, 9, 9));
  std::vector<StoredMessage> msgs = node.messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].text.find('\1'), std::string::npos);
  EXPECT_NE(msgs[0].text.find("?FLAGS KFS\nplain\n"), std::string::npos);
  EXPECT_NE(node.log().find("Sending FILE.ZIP of SOFT?DOS to 2:1/1"), std::string::npos);
}

// Incoming values are wrong, missing or, in the third row, right but of the other kind. None may
// be copied: the result depends on the stored bytes and tic_crc_zip alone.
TEST(ForwardToLinks, TheForwardedCrcIsThatOfTheStoredFileInTheKindTicCrcNames) {
  struct Row {
    bool zip;
    std::uint32_t incoming;  ///< the Crc the TIC came with (0: none)
    std::uint32_t written;
  };
  // "abc": CRC-32 0x352441C2, brindlex's own kind 0xCA6598D0.
  for (const Row& row : {Row{true, 0x1234ABCDu, 0x352441C2u}, Row{true, 0, 0x352441C2u},
                         Row{false, 0x352441C2u, 0xCA6598D0u}, Row{false, 0, 0xCA6598D0u}}) {
    ForwardNode node;
    // Replaces the node's file before the forward, so that the checksums are those of "abc".
    write_file(node.dir / "AREA/FILE.ZIP", "abc");
    node.run.base.settings.tic_crc_zip = row.zip;
    node.tic.crc = row.incoming;
    node.area.rw_links = {"2:1/1"};
    node.forward(addr(2, 5020, 1), addr(2, 9, 9));
    std::vector<std::string> tics = node.tic_names();
    ASSERT_EQ(tics.size(), 1u);
    EXPECT_EQ(read_back(node.dir / ("TICS/" + tics[0])).crc, row.written)
        << row.zip << " " << row.incoming;
  }
}

// A link that cannot be served whole gets nothing: no TIC, no attach; the sysop hears of it.
struct FailureCase {
  // Also becomes part of the test's name, so it may hold only characters that googletest accepts
  // there.
  const char* label;
  bool deep_area_dir;  ///< the file's host path is longer than a subject can hold
  bool deep_tics_dir;  ///< the TIC's host path is longer than a subject can hold
  bool tics_dir_is_file;
  // Looked for in the log and in the note to the sysop alike.
  const char* logged;
};

// googletest finds this by the argument's type and prints the label instead of the raw bytes of
// the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

class ForwardFailure : public ::testing::TestWithParam<FailureCase> {};

// One link, one fault per case. Whatever the fault, the single message left must be the note to
// the sysop.
TEST_P(ForwardFailure, LinkGetsNothingAndTheSysopIsTold) {
  const FailureCase& c = GetParam();
  ForwardNode node;
  // This alone is 1 + 40 + 1 + 30 = 72 characters. A stored message's subject field has 72 bytes
  // including its closing NUL, so the path is too long wherever the temporary directory lies.
  const std::string deep = "/" + std::string(40, 'd') + "/" + std::string(30, 'e');
  if (c.deep_area_dir) {
    write_file(node.dir / ("AREA" + deep + "/FILE.ZIP"), "zip bytes");
    node.area_dir = dos_from_host(node.dir / ("AREA" + deep)) + "\\";
  }
  std::string tics_host = node.dir / "TICS";
  if (c.deep_tics_dir) {
    tics_host = node.dir / ("TICS" + deep);
    // The directory must exist, so that the length of the path is the only thing wrong.
    make_dirs(tics_host);
  }
  if (c.tics_dir_is_file) {
    tics_host = node.dir / "TICFILE";
    write_file(tics_host, "not a directory");
  }
  // Set in every case, with the closing backslash that a directory setting carries here.
  node.run.base.settings.tics_dir = dos_from_host(tics_host) + "\\";
  node.area.rw_links = {"2:1/1"};
  node.forward(addr(2, 5020, 1), addr(2, 9, 9));

  // In the remaining case tics_host is an ordinary file and has no entries to list.
  if (!c.tics_dir_is_file) {
    EXPECT_TRUE(list_dir(tics_host).empty());
  }
  std::vector<StoredMessage> msgs = node.messages();
  ASSERT_EQ(msgs.size(), 1u) << "only the note to the sysop";
  // The note goes to our own address, not to the link that was missed.
  EXPECT_TRUE(same_address(msgs[0].header, addr(2, 5020, 1)));
  EXPECT_EQ(msgs[0].header.Attribute & attribute_file_attached, 0);
  const std::string log = node.log();
  EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  EXPECT_NE(msgs[0].text.find(c.logged), std::string::npos) << msgs[0].text;
  EXPECT_NE(log.find("2:1/1"), std::string::npos);
}

// The first two cases can never succeed and are logged as "not sent"; the third is a failed write
// and is logged as an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForwardFailure,
    ::testing::Values(
        FailureCase{"FilePathTooLong", true, false, false, "not sent to 2:1/1 !"},
        FailureCase{"TicPathTooLong", false, true, false, "not sent to 2:1/1 !"},
        FailureCase{"TicCannotBeWritten", false, false, true, "Error sending FILE.ZIP to 2:1/1 !"}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return row.param.label; });

// Both links are logged, so a failure at the first does not end the loop. The sysop note cannot be
// written here either, which is why only the log is checked.
TEST(ForwardToLinks, NetmailThatCannotBeWrittenLeavesNoTic) {
  ForwardNode node;
  node.area.rw_links = {"2:1/1", "2:1/3"};
  // The netmail directory is an ordinary file: no message can be written.
  std::string netmail = node.dir / "NETFILE";
  write_file(netmail, "not a directory");
  node.run.base.settings.netmail_dir = dos_from_host(netmail) + "\\";
  node.forward(addr(2, 5020, 1), addr(2, 9, 9));
  EXPECT_TRUE(node.tic_names().empty());
  const std::string log = node.log();
  EXPECT_NE(log.find("Error sending FILE.ZIP to 2:1/1 !"), std::string::npos) << log;
  EXPECT_NE(log.find("Error sending FILE.ZIP to 2:1/3 !"), std::string::npos) << log;
}

TEST(ForwardToLinks, TicAttachThatCannotBeWrittenTakesTheFileAttachBack) {
  ForwardNode node;
  node.area.rw_links = {"2:1/1"};
  // Every message number but the last is taken: the file attach gets 32767, the TIC attach
  // finds no number left.
  for (int n = 2; n <= 32766; ++n) {
    // O_EXCL fails on a number that already exists, so the count of files checked below is exact.
    int fd = ::open((node.dir / ("NETMAIL/" + std::to_string(n) + ".MSG")).c_str(),
                    O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  node.forward(addr(2, 5020, 1), addr(2, 9, 9));

  EXPECT_TRUE(node.tic_names().empty());
  // The number given back is not taken again: the run knows that none is free.
  EXPECT_FALSE(file_exists(node.dir / "NETMAIL/32767.MSG"));
  // Numbers 2 to 32766 make 32765 files. One more would mean that an attach or a note had been
  // left behind.
  EXPECT_EQ(list_dir(node.dir / "NETMAIL").size(), 32765u);
  const std::string log = node.log();
  EXPECT_NE(log.find("No free message number in "), std::string::npos) << log;
  EXPECT_EQ(log.find("Error sending FILE.ZIP to 2:1/1 !"), std::string::npos)
      << "numbers that ran out are logged once, not per link";
}

}  // namespace
