// brindlex behind Debian's crashmail and binkd: three nodes on this machine, files and robot
// requests carried between them by the real programs, judged by what the nodes hold afterwards.
//
// What the neighbours do, as seen here (crashmail 1.7, binkd 1.1a):
// - crashmail never exports 1.msg (it keeps its high-water mark there) and reads only
//   lower-case *.msg names; hence BRINDLEX_LOWERCASE=1, and brindlex numbers from 2.msg.
// - Messages that crashmail has exported stay in the netmail directory, marked Sent, unless
//   ALLOWKILLSENT is set. With both MSG_HIGHWATER and ALLOWKILLSENT, the exported messages go,
//   brindlex numbers the next one below the high-water mark, and crashmail never sends it.
//   So none of the nodes sets them.
// - For a file attach, crashmail copies the file into its outbound under its bare name and
//   lists the copy with "^": the file brindlex stored and its TIC stay where they were.
// - binkd -p ends with exit code 0 also when the call failed; the tests judge by binkd's
//   "done (to ..., OK" log line and by the files that arrived. It calls every node it holds
//   mail for, not only the one named with -P.
// - binkd -s logs "bind(): Address already in use" and ends with 0 when its port is taken.
// - binkd gives the other side of a session, caller or called, what it holds for any of the
//   addresses that side presents: mail for an AKA goes out when the node is called by its
//   main address.
#include <gtest/gtest.h>

#include "tests/network/network_node.h"

using namespace network;

namespace {

const std::string separator_line(77, '-');
const std::string hatched_file = "NEWS.ZIP";  // the hatch upper-cases the name it is given
const std::string diz_first = "Weekly news of net 5020";

/// Keeps crashmail's and binkd's logs in the failure message of a step.
std::string logs(const Node& n) {
  return "\n--- brindlex.log of " + n.name() + ":\n" + unix_lines(n.log()) +
         "\n--- crashmail.log:\n" + read_file(n.path("crashmail.log")) +
         "\n--- binkd.log:\n" + read_file(n.path("binkd.log"));
}

std::string describe(const ProgramResult& r) {
  return "exit " + std::to_string(r.exit_code) + "\n" + r.out + r.err;
}

/// How often `what` occurs in `text`.
std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class NetworkTest : public testing::Test {
 protected:
  Network net;

  void SetUp() override {
    for (const char* p : {"crashmail", "crashwrite", "binkd", "zip", "unzip"})
      if (!have_program(p))
        GTEST_SKIP() << p << " is not installed (scripts/test.sh installs crashmail and binkd)";
  }

  /// Writes the settings, checks the path lengths and starts the three mailers.
  void start() {
    const std::string longest = net.longest_attach_path(hatched_file);
    ASSERT_LE(longest.size(), 71u)
        << "the node directory " << net.root << " is too long: the attach subject " << longest
        << " has " << longest.size() << " characters, a message subject holds 71";
    net.write_settings();
    std::string why = net.start_servers();
    ASSERT_EQ(why, "");
  }

  /// A ZIP with a FILE_ID.DIZ in A's upload directory; returns its bytes.
  std::string make_upload() {
    Node& a = net['a'];
    write_file(a.path("tmp/FILE_ID.DIZ"), crlf(diz_first + "\nwith the nodelist diff\n"));
    write_file(a.path("tmp/news.txt"), "All quiet on net 5020.\n" + std::string(3000, 'n'));
    ProgramRun z;
    z.program = "/usr/bin/zip";
    z.args = {"-j", "-X", "-q", a.path("upload/news.zip"), a.path("tmp/FILE_ID.DIZ"),
              a.path("tmp/news.txt")};
    EXPECT_EQ(run_program(z).exit_code, 0);
    return read_file(a.path("upload/news.zip"));
  }

  /// A's sysop hatches the upload into `area` at once: the file named on the command line or
  /// typed, then from standard input the area, the description, no replaced file, FILE_ID.DIZ
  /// yes, now yes, move yes, FILES.BBS yes.
  void hatch(const std::string& area, bool name_on_command_line = false) {
    Node& a = net['a'];
    const std::string name = "upload\\news.zip";
    const std::string answers = area + "\nWeekly news\n\ny\ny\ny\ny\n";
    ProgramResult r = name_on_command_line ? net.brindlex(a, {"H", name}, answers)
                                           : net.brindlex(a, {"H"}, name + "\n" + answers);
    ASSERT_EQ(r.exit_code, 0) << describe(r) << logs(a);
    // A name from the command line is printed after the prompt, upper-cased.
    if (name_on_command_line) {
      EXPECT_NE(r.out.find(msg("NAME") + "UPLOAD\\NEWS.ZIP\n" + msg("AREA")), std::string::npos)
          << r.out;
    }
    ASSERT_NE(a.log().find(msg("HATCHING", {hatched_file, "Weekly news"})), std::string::npos)
        << logs(a);
  }

  void poll(char from, char to) {
    Poll p = net.poll(net[from], net[to]);
    ASSERT_TRUE(p.finished) << "binkd of " << net[from].name() << " did not end in time";
    ASSERT_TRUE(p.ok) << "the call from " << net[from].name() << " to " << net[to].name()
                      << " failed:\n" << p.log;
  }

  void crashmail(char node, const std::vector<std::string>& args) {
    ProgramResult r = net.crashmail(net[node], args);
    ASSERT_EQ(r.exit_code, 0) << describe(r) << logs(net[node]);
  }

  /// The one TIC that arrived in the node's inbound, as lines (before the toss takes it).
  std::vector<std::string> arrived_tic(char node) {
    Node& n = net[node];
    std::vector<std::string> tics = names_ending(n.path("in"), ".tic");
    EXPECT_EQ(tics.size(), 1u) << "inbound of " << n.name() << logs(n);
    if (tics.size() != 1) return {};
    EXPECT_NE(find_name(n.path("in"), hatched_file), "") << "no file beside the TIC";
    return file_lines(n.path("in/" + tics[0]));
  }

  /// The toss on `node` took the file into the area's directory with the same bytes, described
  /// it in FILES.BBS and logged its receipt, and the TIC's CRC matched.
  void expect_received(char node, const std::string& area, const std::string& area_dir,
                       const std::string& bytes, char from) {
    Node& n = net[node];
    std::string dir = n.path(area_dir);
    std::string name = find_name(dir, hatched_file);
    ASSERT_NE(name, "") << hatched_file << " is not in " << dir << logs(n);
    EXPECT_TRUE(read_file(dir + "/" + name) == bytes) << "the bytes differ in " << dir;
    std::string list = find_name(dir, "FILES.BBS");
    ASSERT_NE(list, "") << "no FILES.BBS in " << dir;
    std::vector<std::string> entries = lines_starting(file_lines(dir + "/" + list), hatched_file);
    ASSERT_EQ(entries.size(), 1u) << read_file(dir + "/" + list);
    EXPECT_NE(entries[0].find(diz_first), std::string::npos) << entries[0];
    std::string log = n.log();
    EXPECT_NE(log.find(msg("RCVD", {hatched_file, area, net['a'].address(), net[from].address(),
                                    n.address()})),
              std::string::npos)
        << logs(n);
    std::string crc_warning = msg("CRC?", {"", hatched_file});
    EXPECT_EQ(log.find(crc_warning.substr(1)), std::string::npos) << logs(n);
    EXPECT_TRUE(names_ending(n.path("in"), ".tic").empty()) << "a TIC is left in the inbound";
  }

  /// Every node calls each of the other two, then every node tosses; `rounds` times, enough
  /// for all that is in flight to arrive wherever it goes.
  void exchange(int rounds) {
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round + 1));
      for (char from : {'a', 'b', 'c'})
        for (char to : {'a', 'b', 'c'}) {
          if (from == to) continue;
          ASSERT_NO_FATAL_FAILURE(poll(from, to));
        }
      for (Node& n : net.nodes) {
        ProgramResult r = net.brindlex(n, {"F"});
        ASSERT_EQ(r.exit_code, 0) << describe(r) << logs(n);
      }
    }
  }

  /// The node holds the file once in the area's directory with one FILES.BBS entry, nothing of
  /// it is left in its inbound, and its outbound has nothing more to send.
  void expect_held_once(char node, const std::string& area_dir) {
    Node& n = net[node];
    SCOPED_TRACE("node " + n.name());
    const std::string dir = n.path(area_dir);
    EXPECT_EQ(count_names(dir, hatched_file), 1u) << logs(n);
    const std::string list = find_name(dir, "FILES.BBS");
    ASSERT_NE(list, "") << "no FILES.BBS in " << dir;
    EXPECT_EQ(lines_starting(file_lines(dir + "/" + list), hatched_file).size(), 1u)
        << read_file(dir + "/" + list);
    EXPECT_EQ(count_names(n.path("in"), hatched_file), 0u) << "the file is left in the inbound";
    EXPECT_TRUE(names_ending(n.path("in"), ".tic").empty()) << "a TIC is left in the inbound";
    EXPECT_EQ(unsent_flow_lines(n), std::vector<std::string>{}) << logs(n);
    EXPECT_EQ(count_of(n.log(), "Dupe: "), 0u) << logs(n);
  }

  /// The two lines brindlex appended to `node`'s flow file for `link`.
  std::vector<std::string> flow_lines(char node, char link) {
    return file_lines(net[node].path("out/" + net[link].flow_base() + ".dlo"));
  }
};

/// A TIC's Crc line names a CRC (0 would mean "not checked").
void expect_crc_given(const std::vector<std::string>& tic) {
  std::vector<std::string> crc = lines_starting(tic, "Crc ");
  ASSERT_EQ(crc.size(), 1u);
  EXPECT_NE(crc[0], "Crc 0");
}

TEST_F(NetworkTest, RequestTravelsToTheRobotAndTheRepliesBack) {
  Node& a = net['a'];
  Node& b = net['b'];
  a.areas = "Echo AREA2\nDesc Open to every link\nPath files\\area2\n";
  ASSERT_NO_FATAL_FAILURE(start());

  // B's sysop writes the request with crashwrite and lets crashmail route it to A.
  write_file(b.path("request.txt"), "+AREA2\n%QUERY\n");
  ProgramRun w;
  w.program = "/usr/bin/crashwrite";
  w.args = {"DIR",      b.path("pkt"), "FROMNAME", "Sysop B",       "FROMADDR", b.address(),
            "TONAME",   "Brindlex",    "TOADDR",   a.address(),     "SUBJECT",  file_secret(a, b),
            "TEXT",     b.path("request.txt")};
  ProgramResult written = run_program(w);
  ASSERT_EQ(written.exit_code, 0) << describe(written);
  ASSERT_NO_FATAL_FAILURE(crashmail('b', {"TOSSDIR", b.path("pkt"), "NOSECURITY"}));
  ASSERT_NE(find_name(b.path("out"), a.flow_base() + ".out"), "") << logs(b);

  ASSERT_NO_FATAL_FAILURE(poll('b', 'a'));
  ASSERT_NO_FATAL_FAILURE(crashmail('a', {"TOSS"}));
  std::vector<StoredMessage> request = stored_messages(a.path("netmail"));
  ASSERT_EQ(request.size(), 1u) << logs(a);
  EXPECT_EQ(request[0].header.toUserName, "Brindlex");

  ProgramResult r = net.brindlex(a, {"M"});
  ASSERT_EQ(r.exit_code, 0) << describe(r) << logs(a);
  std::vector<StoredMessage> replies = stored_messages(a.path("netmail"));
  ASSERT_EQ(replies.size(), 2u) << logs(a);
  for (const StoredMessage& m : replies) EXPECT_NE(m.name, request[0].name) << "request kept";
  std::vector<std::string> ctl = file_lines(a.path("brindlex.ctl"));
  auto area2 = std::find(ctl.begin(), ctl.end(), "Echo AREA2");
  ASSERT_NE(area2, ctl.end());
  bool linked = false;
  for (auto it = area2 + 1; it != ctl.end() && !it->empty() && (*it)[0] != ';'; ++it)
    if (it->find(b.address()) != std::string::npos) linked = true;
  EXPECT_TRUE(linked) << read_file(a.path("brindlex.ctl"));

  ASSERT_NO_FATAL_FAILURE(crashmail('a', {"SCAN"}));
  for (const StoredMessage& m : stored_messages(a.path("netmail")))
    EXPECT_TRUE(m.header.Attribute & 0x0008) << m.name << " exported but not marked Sent";
  ASSERT_NO_FATAL_FAILURE(poll('a', 'b'));
  ASSERT_NO_FATAL_FAILURE(crashmail('b', {"TOSS"}));

  std::vector<StoredMessage> got = stored_messages(b.path("netmail"));
  ASSERT_EQ(got.size(), 2u) << logs(b);
  bool query_seen = false;
  for (const StoredMessage& m : got) {
    EXPECT_EQ(m.header.fromUserName, "Brindlex");
    EXPECT_EQ(m.header.toUserName, "Sysop B");
    EXPECT_EQ(m.header.subject, "Brindlex reply");
    std::size_t head = m.text.find(msg("QUERY", {"Sysop B", b.address() + ".0", separator_line}));
    if (head == std::string::npos) continue;
    query_seen = true;
    std::string row = "*AREA2" + std::string(11, ' ');
    std::size_t at = m.text.find("\n" + row, head);
    ASSERT_NE(at, std::string::npos) << m.text;
    std::string line = m.text.substr(at + 1, m.text.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find("Open to every link"), std::string::npos) << line;
  }
  EXPECT_TRUE(query_seen) << "no %QUERY reply among B's netmail";
}

TEST_F(NetworkTest, HatchWithoutOutboundTravelsAsFileAttachesThroughCrashmail) {
  Node& a = net['a'];
  Node& b = net['b'];
  a.areas = "Echo SOLO\nDesc Files for B alone\nPath files\\solo\nRw 2:5020/7\n";
  b.areas = "Echo SOLO\nDesc Files from A\nPath files\\solo\nRw 2:5020/1\n";
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string bytes = make_upload();
  ASSERT_NO_FATAL_FAILURE(hatch("SOLO"));

  std::vector<StoredMessage> attaches = stored_messages(a.path("netmail"));
  ASSERT_EQ(attaches.size(), 2u) << logs(a);
  for (const StoredMessage& m : attaches) {
    EXPECT_TRUE(m.header.Attribute & attribute_file_attached) << m.name << " is no file attach";
    EXPECT_LE(m.header.subject.size(), 71u);
    EXPECT_EQ(m.header.subject[0], '/') << "not an absolute host path: " << m.header.subject;
    EXPECT_TRUE(file_exists(m.header.subject)) << m.header.subject;
  }
  ASSERT_NO_FATAL_FAILURE(crashmail('a', {"SCAN"}));
  ASSERT_NE(find_name(a.path("out"), b.flow_base() + ".dlo"), "") << logs(a);

  ASSERT_NO_FATAL_FAILURE(poll('a', 'b'));
  std::vector<std::string> tic = arrived_tic('b');
  ASSERT_NO_FATAL_FAILURE(expect_crc_given(tic));
  ASSERT_NO_FATAL_FAILURE(crashmail('b', {"TOSS"}));  // the covering note
  ProgramResult r = net.brindlex(b, {"F"});
  ASSERT_EQ(r.exit_code, 0) << describe(r) << logs(b);
  expect_received('b', "SOLO", "files/solo", bytes, 'a');
  bool note = false;
  for (const StoredMessage& m : stored_messages(b.path("netmail")))
    if (m.header.fromUserName == "Brindlex" && m.text.find(diz_first) != std::string::npos) note = true;
  EXPECT_TRUE(note) << "the covering note did not reach B's netmail";
}

TEST_F(NetworkTest, HatchWithOutboundReachesTwoLinksStraightFromTheFlowFiles) {
  Node& a = net['a'];
  Node& b = net['b'];
  Node& c = net['c'];
  a.outbound = true;
  a.areas = "Echo PAIR\nDesc Files for B and C\nPath files\\pair\nRw 2:5020/7\nRw 2:5020/9\n";
  b.areas = "Echo PAIR\nDesc Files from A\nPath files\\pair\nRw 2:5020/1\n";
  c.areas = b.areas;
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string bytes = make_upload();
  ASSERT_NO_FATAL_FAILURE(hatch("PAIR", true));

  const std::string stored = a.path("files/pair/" + find_name(a.path("files/pair"), hatched_file));
  for (char link : {'b', 'c'}) {
    std::vector<std::string> lines = flow_lines('a', link);
    ASSERT_EQ(lines.size(), 2u) << "flow file of " << net[link].name() << logs(a);
    EXPECT_EQ(lines[0], stored);
    ASSERT_EQ(lines[1].substr(0, 1), "^");
    EXPECT_EQ(lines[1].substr(0, a.path("tics/").size() + 1), "^" + a.path("tics/"));
    EXPECT_TRUE(file_exists(lines[1].substr(1))) << lines[1];
  }
  std::vector<StoredMessage> notes = stored_messages(a.path("netmail"));
  ASSERT_EQ(notes.size(), 2u) << logs(a);
  for (const StoredMessage& m : notes) {
    EXPECT_FALSE(m.header.Attribute & attribute_file_attached) << m.name << " is a file attach";
    EXPECT_EQ(m.header.subject, "PAIR " + hatched_file);
  }
  // crashmail packs only the notes; the flow files stay as brindlex wrote them.
  ASSERT_NO_FATAL_FAILURE(crashmail('a', {"SCAN"}));
  for (char link : {'b', 'c'}) EXPECT_EQ(flow_lines('a', link).size(), 2u);

  ASSERT_NO_FATAL_FAILURE(poll('a', 'b'));
  ASSERT_NO_FATAL_FAILURE(poll('a', 'c'));
  EXPECT_TRUE(names_ending(a.path("tics"), ".tic").empty()) << "binkd left a ^TIC behind";
  EXPECT_TRUE(file_exists(stored)) << "binkd deleted the stored file";

  for (char node : {'b', 'c'}) {
    SCOPED_TRACE(std::string("node ") + net[node].name());
    std::vector<std::string> tic = arrived_tic(node);
    ASSERT_NO_FATAL_FAILURE(expect_crc_given(tic));
    ASSERT_NO_FATAL_FAILURE(crashmail(node, {"TOSS"}));
    ProgramResult r = net.brindlex(net[node], {"F"});
    ASSERT_EQ(r.exit_code, 0) << describe(r) << logs(net[node]);
    expect_received(node, "PAIR", "files/pair", bytes, 'a');
    bool note = false;
    for (const StoredMessage& m : stored_messages(net[node].path("netmail")))
      if (m.header.subject == "PAIR " + hatched_file) note = true;
    EXPECT_TRUE(note) << "the covering note did not arrive";
  }
}

TEST_F(NetworkTest, TransitChainCarriesTheFileToTheThirdNode) {
  Node& a = net['a'];
  Node& b = net['b'];
  Node& c = net['c'];
  for (Node& n : net.nodes) n.outbound = true;
  a.areas = "Echo CHAIN\nDesc Files for C through B\nPath files\\chain\nRw 2:5020/7\n";
  b.areas = "Transit CHAIN\nDesc Passed from A to C\nRw 2:5020/1\nRw 2:5020/9\n";
  c.areas = "Echo CHAIN\nDesc Files from A through B\nPath files\\chain\nRw 2:5020/7\n";
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string bytes = make_upload();
  ASSERT_NO_FATAL_FAILURE(hatch("CHAIN"));
  ASSERT_NO_FATAL_FAILURE(poll('a', 'b'));

  ProgramResult r = net.brindlex(b, {"F"});
  ASSERT_EQ(r.exit_code, 0) << describe(r) << logs(b);
  const std::string transit = find_name(b.path("transit"), hatched_file);
  ASSERT_NE(transit, "") << "no transit copy on B" << logs(b);
  ASSERT_EQ(names_ending(b.path("tics"), ".tic").size(), 1u) << logs(b);
  ASSERT_EQ(flow_lines('b', 'c').size(), 2u) << logs(b);
  EXPECT_EQ(flow_lines('b', 'c')[0], b.path("transit/" + transit));

  ASSERT_NO_FATAL_FAILURE(poll('b', 'c'));
  EXPECT_TRUE(names_ending(b.path("tics"), ".tic").empty()) << "binkd on B kept the ^TIC";

  std::vector<std::string> tic = arrived_tic('c');
  std::vector<std::string> path = lines_starting(tic, "Path ");
  ASSERT_EQ(path.size(), 2u) << unix_lines(read_file(c.path("in")));
  EXPECT_EQ(path[0].substr(0, 14), "Path " + a.address() + " ");
  EXPECT_EQ(path[1].substr(0, 14), "Path " + b.address() + " ");
  // A's link and A itself, then B's other link: B had seen it already.
  EXPECT_EQ(lines_starting(tic, "SeenBy "),
            (std::vector<std::string>{"SeenBy " + b.address(), "SeenBy " + a.address(),
                                      "SeenBy " + c.address()}));
  ASSERT_NO_FATAL_FAILURE(expect_crc_given(tic));
  r = net.brindlex(c, {"F"});
  ASSERT_EQ(r.exit_code, 0) << describe(r) << logs(c);
  expect_received('c', "CHAIN", "files/chain", bytes, 'b');

  // The TIC is gone from B's TICS directory, so B's next run lets the transit copy go.
  r = net.brindlex(b, {"F"});
  ASSERT_EQ(r.exit_code, 0) << describe(r) << logs(b);
  EXPECT_EQ(find_name(b.path("transit"), hatched_file), "") << logs(b);
  EXPECT_NE(b.log().find(msg("DELETING", {transit})), std::string::npos) << logs(b);
}

// A ring: each node is linked to both others. A's TIC names B, C and A in its SeenBy, so B and
// C each store it once and send it to nobody; it never comes back to A.
TEST_F(NetworkTest, RingServesEachNodeOnceAndNothingComesBack) {
  Node& a = net['a'];
  Node& b = net['b'];
  Node& c = net['c'];
  for (Node& n : net.nodes) n.outbound = true;
  a.areas = "Echo RING\nDesc Ring of three\nPath files\\ring\nRw 2:5020/7\nRw 2:5020/9\n";
  b.areas = "Echo RING\nDesc Ring of three\nPath files\\ring\nRw 2:5020/1\nRw 2:5020/9\n";
  c.areas = "Echo RING\nDesc Ring of three\nPath files\\ring\nRw 2:5020/1\nRw 2:5020/7\n";
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string bytes = make_upload();
  ASSERT_NO_FATAL_FAILURE(hatch("RING"));
  EXPECT_EQ(count_of(a.log(), msg("DSTR", {hatched_file, "RING", b.address()})), 1u) << logs(a);
  EXPECT_EQ(count_of(a.log(), msg("DSTR", {hatched_file, "RING", c.address()})), 1u) << logs(a);

  ASSERT_NO_FATAL_FAILURE(poll('a', 'b'));
  ASSERT_NO_FATAL_FAILURE(poll('a', 'c'));
  for (char node : {'b', 'c'}) {
    std::vector<std::string> tic = arrived_tic(node);
    EXPECT_EQ(lines_starting(tic, "SeenBy "),
              (std::vector<std::string>{"SeenBy " + b.address(), "SeenBy " + c.address(),
                                        "SeenBy " + a.address()}))
        << "TIC at " << net[node].name();
  }
  ASSERT_NO_FATAL_FAILURE(exchange(3));

  for (char node : {'b', 'c'}) {
    Node& n = net[node];
    SCOPED_TRACE("node " + n.name());
    expect_received(node, "RING", "files/ring", bytes, 'a');
    EXPECT_EQ(count_of(n.log(), "Received "), 1u) << logs(n);
    // Both links are in the SeenBy: nothing is sent, not even a flow file is written.
    EXPECT_EQ(count_of(n.log(), "Sending " + hatched_file), 0u) << logs(n);
    EXPECT_TRUE(names_ending(n.path("out"), "lo").empty()) << logs(n);
    EXPECT_TRUE(names_ending(n.path("tics"), ".tic").empty()) << logs(n);
  }
  EXPECT_EQ(count_of(a.log(), "Received "), 0u) << logs(a);
  EXPECT_EQ(count_of(a.log(), "Sending " + hatched_file), 2u) << logs(a);
  EXPECT_TRUE(read_file(a.path("files/ring/" + find_name(a.path("files/ring"), hatched_file))) ==
              bytes);
  for (Node& n : net.nodes) {
    ASSERT_NO_FATAL_FAILURE(expect_held_once(n.letter, "files/ring"));
    EXPECT_EQ(count_of(n.log(), "Loop: "), 0u) << logs(n);
    EXPECT_EQ(find_name(n.dir, "BADTICS"), "") << "node " << n.name() << logs(n);
  }
}

// C knows A by A's second address, which A's SeenBy does not name: C sends the file back there,
// and A's own address in the Path is what makes A refuse it as a loop.
TEST_F(NetworkTest, FileBackAtAnAkaTheSeenByMissesIsRefusedAsALoop) {
  Node& a = net['a'];
  Node& b = net['b'];
  Node& c = net['c'];
  for (Node& n : net.nodes) n.outbound = true;
  a.akas = {100};
  const std::string a_aka = "2:5020/100";
  // A sends to B only; C may send to A, but A does not send to it.
  a.areas = "Echo BACK\nDesc Out and back\nPath files\\back\nRw 2:5020/7\nSleeping 2:5020/9\n";
  b.areas = "Echo BACK\nDesc Out and back\nPath files\\back\nRw 2:5020/1\nRw 2:5020/9\n";
  c.areas = "Echo BACK\nDesc Out and back\nPath files\\back\nRw 2:5020/7\nRw " + a_aka + "\n";
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string bytes = make_upload();
  ASSERT_NO_FATAL_FAILURE(hatch("BACK"));
  // A out to B, B on to C, C back to A's AKA, A's refusal, and one round that moves nothing.
  ASSERT_NO_FATAL_FAILURE(exchange(4));

  EXPECT_EQ(count_of(a.log(), "Sending " + hatched_file), 1u) << logs(a);
  EXPECT_EQ(count_of(a.log(), msg("DSTR", {hatched_file, "BACK", b.address()})), 1u) << logs(a);
  EXPECT_EQ(count_of(b.log(), "Sending " + hatched_file), 1u) << logs(b);
  EXPECT_EQ(count_of(b.log(), msg("DSTR", {hatched_file, "BACK", c.address()})), 1u) << logs(b);
  EXPECT_EQ(count_of(c.log(), "Sending " + hatched_file), 1u) << logs(c);
  EXPECT_EQ(count_of(c.log(), msg("DSTR", {hatched_file, "BACK", a_aka})), 1u) << logs(c);
  expect_received('b', "BACK", "files/back", bytes, 'a');
  expect_received('c', "BACK", "files/back", bytes, 'b');
  for (char node : {'b', 'c'}) {
    EXPECT_EQ(count_of(net[node].log(), "Received "), 1u) << logs(net[node]);
    EXPECT_EQ(count_of(net[node].log(), "Loop: "), 0u) << logs(net[node]);
    EXPECT_EQ(find_name(net[node].dir, "BADTICS"), "") << logs(net[node]);
  }

  // A: one loop, logged with the file and the TIC, which lies in BADTICS; the file is gone.
  EXPECT_EQ(count_of(a.log(), "Received "), 0u) << logs(a);
  EXPECT_EQ(count_of(a.log(), "Loop: "), 1u) << logs(a);
  const std::string bad = find_name(a.dir, "BADTICS");
  ASSERT_NE(bad, "") << logs(a);
  std::vector<std::string> bad_tics = names_ending(a.path(bad), ".tic");
  ASSERT_EQ(bad_tics.size(), 1u) << logs(a);
  std::vector<std::string> tic = file_lines(a.path(bad + "/" + bad_tics[0]));
  EXPECT_EQ(lines_starting(tic, "To "), std::vector<std::string>{"To " + a_aka});
  std::vector<std::string> path = lines_starting(tic, "Path ");
  ASSERT_EQ(path.size(), 3u) << unix_lines(read_file(a.path(bad + "/" + bad_tics[0])));
  EXPECT_EQ(path[0].substr(0, 14), "Path " + a.address() + " ");
  EXPECT_EQ(path[1].substr(0, 14), "Path " + b.address() + " ");
  EXPECT_EQ(path[2].substr(0, 14), "Path " + c.address() + " ");
  EXPECT_EQ(lines_starting(tic, "SeenBy " + a_aka).size(), 1u) << "C did not add A's AKA";
  const std::string loop_tail = " from " + c.address() +
                                " has been here before (our address is in its Path); the TIC "
                                "goes to BADTICS and the file is deleted.";
  std::string loop_line;
  for (const std::string& line : file_lines(a.path("brindlex.log")))
    if (line.find("Loop: ") != std::string::npos) loop_line = line;
  EXPECT_NE(loop_line.find("Loop: " + hatched_file + " of TIC "), std::string::npos) << loop_line;
  EXPECT_TRUE(loop_line.ends_with(loop_tail)) << loop_line;
  bool note = false;
  for (const StoredMessage& m : stored_messages(a.path("netmail")))
    if (m.header.toUserName == "Sysop A" && m.text.find("Loops from " + c.address() + ": 1") != std::string::npos)
      note = true;
  EXPECT_TRUE(note) << "no note to A's sysop about the loop" << logs(a);
  EXPECT_TRUE(read_file(a.path("files/back/" + find_name(a.path("files/back"), hatched_file))) ==
              bytes);
  for (Node& n : net.nodes) ASSERT_NO_FATAL_FAILURE(expect_held_once(n.letter, "files/back"));
}

// The harness itself: a port that someone else holds is noticed, so that start_servers can
// pick another one instead of polling a server that never listened.
TEST(NetworkHarness, ServerOnATakenPortIsNoticed) {
  if (!have_program("binkd")) GTEST_SKIP() << "binkd is not installed";
  Network net;
  int holder = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len), 0);
  for (Node& n : net.nodes) n.port = free_port();
  net['a'].port = ntohs(a.sin_port);
  net.write_settings();
  for (const Node& n : net.nodes) net.write_binkd_cfg(n);
  std::string why = net.start_server(net['a']);
  close(holder);
  EXPECT_NE(why.find("cannot listen on port " + std::to_string(net['a'].port)), std::string::npos)
      << why;
  EXPECT_EQ(net['a'].server, -1);
}

}  // namespace
