// brindlex S: each link's road, areas and what waits for it (queued lines, TICs, sends that toss
// records owe), the areas' files, for every link or one; the node is left as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>

#include "tests/e2e/robot_node.h"
#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

const std::string zip_bytes = std::string("PK\3\4 a small archive\r\n\x1a\xff", 24);

/// Every file below the node with its bytes and modification time.
std::map<std::string, std::string> tree_of(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st {};
    EXPECT_EQ(lstat(entry.path().c_str(), &st), 0);
    std::string state = std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_size);
    if (entry.is_regular_file()) state += " " + read_file(entry.path());
    tree[entry.path().string()] = state;
  }
  return tree;
}

// Runs the program directly instead of through node.run, so node.env is not passed on: a variable
// that a test sets for the toss does not reach the status run.
ProgramResult status(const TossNode& node, const std::vector<std::string>& args = {}) {
  ProgramRun r;
  r.program = brindlex_path();
  r.args = {"S"};
  r.args.insert(r.args.end(), args.begin(), args.end());
  r.cwd = node.dir.path;
  r.env = {{"BRINDLEX_HOME", node.dir / "home"}};
  return run_program(r);
}

/// The lines of one link's block in the status ("Link 2:5020/4, ..." and those indented below).
std::string block_of(const std::string& out, const std::string& address) {
  // The comma closes the address, so a search for 2:5020/4 cannot stop at 2:5020/40.
  const std::size_t at = out.find("Link " + address + ",");
  if (at == std::string::npos) return "";
  // A block ends at the next link or, for the last link, at the blank line that follows. If
  // neither is found, end stays npos and substr cuts at the end of the text, so the last block is
  // still whole.
  std::size_t end = out.find("\nLink ", at);
  if (end == std::string::npos) end = out.find("\n\n", at);
  return out.substr(at, end - at);
}

void age_file(const std::string& path, int days) {
  struct timespec times[2];
  // Whole days back from now: 3 days are 259200 seconds. Access and modification time get the same
  // value.
  times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - static_cast<time_t>(days) * 86400;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

/// Runs S with each argument list and checks that none changed a file of the node.
void expect_status_changes_nothing(const TossNode& node,
                                   const std::vector<std::vector<std::string>>& runs) {
  const auto before = tree_of(node.dir.path);
  // Exit codes are ignored on purpose here, since the lists include arguments that S refuses; a
  // refusal must leave the tree alone too.
  for (const auto& args : runs) status(node, args);
  EXPECT_TRUE(before == tree_of(node.dir.path));
}

TEST(LinkStatus, ABusyLinkShowsItsQueuedLinesAndTicsThroughTheOutbound) {
  TossNode node;
  node.globals = "Outbound OUTB\\\n";
  node.env = {{"BRINDLEX_BUSY_WAIT", "1"}};
  make_dirs(node.dir / "outb");
  node.setup();
  node.deliver("NODE.TIC", TicSpec{}, &zip_bytes);
  // The name holds net and node as four hex digits each: 139c is 5020 and 0004 is node 4. The file
  // marks that link busy, and it has to exist before the toss for the lines to be queued.
  write_file(node.dir / "outb/139c0004.bsy", "binkd session");
  ASSERT_EQ(node.run().exit_code, 0);
  // Proves that the toss took the busy path; without the queue file the expected "2 line(s)
  // queued" below would have no source.
  ASSERT_TRUE(file_exists(node.dir / "TICS/002-139c0004.dlo.bxq"));

  const ProgramResult r = status(node);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  struct Row {
    const char* address;
    std::vector<std::string> lines;
  };
  // Links 4 and 1 get the same two lines and one TIC, but those of busy link 4 are queued while
  // those of link 1 are in its flow file. Link 3 is passive and link 2 is the sender, so nothing
  // waits for either.
  const std::vector<Row> rows = {
      {"2:5020/4",
       {"Link 2:5020/4, served by OUTBOUND", "  connected: NODELIST BIGFILES", "  passive: -",
        "  waiting: 0 line(s) in its flow file, 2 line(s) queued, 1 TIC(s) in TICS, 0 owed "
        "send(s); the oldest 0 minute(s) old"}},
      {"2:5020/1",
       {"Link 2:5020/1, served by OUTBOUND", "  connected: NODELIST", "  passive: -",
        "  waiting: 2 line(s) in its flow file, 0 line(s) queued, 1 TIC(s) in TICS, 0 owed "
        "send(s); the oldest 0 minute(s) old"}},
      {"2:5020/3",
       {"Link 2:5020/3, served by OUTBOUND", "  connected: -", "  passive: NODELIST",
        "  nothing waits"}},
      {"2:5020/2", {"Link 2:5020/2, served by OUTBOUND", "  connected: NODELIST BIGFILES",
                    "  passive: -", "  nothing waits"}},
  };
  // Whole blocks are compared, so an extra or missing line fails as well as a wrong count.
  for (const Row& row : rows) EXPECT_EQ(lines_of(block_of(r.out, row.address)), row.lines) << r.out;
  // The 24 bytes are the length of zip_bytes, the one file tossed.
  EXPECT_NE(r.out.find("\nArea NODELIST: 1 file(s), 24 bytes\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nArea BIGFILES: "), std::string::npos) << r.out;

  // For one address only that link.
  const ProgramResult one = status(node, {"5020/4"});
  ASSERT_EQ(one.exit_code, 0) << one.out << one.err;
  // The address was given without its zone, yet it must find the same block as 2:5020/4.
  EXPECT_EQ(lines_of(block_of(one.out, "2:5020/4")), rows[0].lines) << one.out;
  EXPECT_EQ(one.out.find("Link 2:5020/1,"), std::string::npos) << one.out;

  // Covers every link, one link, an address outside the rows above and a word that is no address.
  expect_status_changes_nothing(node, {{}, {"2:5020/4"}, {"2:5020/77"}, {"no-address"}});
}

TEST(LinkStatus, SendsThatARecordOwesAreShownWithTheirAge) {
  TossNode node;
  node.areas = "Echo NODELIST\nDesc Nodelists of the zone\nPath FILES\\NODELIST\\\n"
               "Rw 2:5020/2\nRo 2:5020/4\nRo 2:5020/5\n";
  node.setup();
  node.deliver("NODE.TIC", TicSpec{}, &zip_bytes);
  // Every message number taken: the toss keeps its sends owed in its record.
  const std::string netmail = node.dir / "NETMAIL";
  write_file(netmail + "/2.MSG",
             robot_e2e::request_bytes("", "", "Somebody Else", 7, "Sender", 8));
  // Hard links to 2.MSG take the numbers 3 to 32767, so with 2.MSG itself 32766 names are in use
  // and the toss finds none free for its file attaches.
  for (int n = 3; n <= 32767; ++n)
    ASSERT_EQ(::link((netmail + "/2.MSG").c_str(),
                     (netmail + "/" + std::to_string(n) + ".MSG").c_str()),
              0);
  ASSERT_EQ(node.run().exit_code, 0);
  std::string record;
  for (const std::string& name : node.list("TICS"))
    if (name.ends_with(".bxr")) record = node.dir / ("TICS/" + name);
  ASSERT_FALSE(record.empty());
  // Must follow the run, which writes the record. The age shown comes from the file's modification
  // time, so this is what turns it into "3 days old".
  age_file(record, 3);

  const ProgramResult r = status(node);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // No TIC exists yet for a send that is only owed, hence 0 TICs beside 1 owed send. Links served
  // by file attach have no flow file, so their line names no flow or queued lines.
  for (const char* link : {"2:5020/4", "2:5020/5"})
    EXPECT_EQ(lines_of(block_of(r.out, link)),
              (std::vector<std::string>{
                  "Link " + std::string(link) + ", served by file attach", "  connected: NODELIST",
                  "  passive: -", "  waiting: 0 TIC(s) in TICS, 1 owed send(s); the oldest 3 days old"}))
        << r.out;
  // The link it came from is owed nothing.
  const std::vector<std::string> sender = lines_of(block_of(r.out, "2:5020/2"));
  ASSERT_FALSE(sender.empty()) << r.out;
  EXPECT_EQ(sender.back(), "  nothing waits") << r.out;
  // A record that a killed run left cut mid-line is read as it stands, not mended.
  write_file(record, read_file(record) + "Serv");
  expect_status_changes_nothing(node, {{}, {"2:5020/5"}});
}

TEST(LinkStatus, AWordThatIsNoAddressIsRefused) {
  TossNode node;
  node.setup();
  // The first list fails on a word that is no address; the second holds two good addresses, one
  // more than S takes.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"nobody"}, {"2:5020/4", "2:5020/5"}}) {
    const ProgramResult r = status(node, args);
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.err.find("brindlex S"), std::string::npos) << r.err;
  }
  // The refusal comes before any log is opened, so even a wrong call leaves no trace in the node.
  EXPECT_FALSE(file_exists(node.dir / "brindlex.log"));
}

}  // namespace
