// Replaces, and a file that cannot be moved into its area: nothing of the old or the new file
// may be lost, and nothing is announced that was not stored.
#include <gtest/gtest.h>

#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

// The two archives differ in content, so reading NODE.ZIP back shows which of them is on disk,
// even when both had that name.
const std::string new_bytes = "PK\3\4 the new archive\r\n";
const std::string old_bytes = "PK\3\4 an old archive\r\n";
const std::string list_bytes = "OLD1.ZIP     [00] An old file\r\n";

// A text shorter than the head compares unequal and gives false, because compare only looks at the
// characters that exist.
bool starts_with(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

// One row of the table below: the TIC to send, the area before it and the state expected after it.
struct ReplacesCase {
  const char* what;
  std::string replaces;
  std::string from;
  std::string pw;
  std::vector<std::string> old_files;   ///< in the area directory before the toss
  std::string refusal;                  ///< the start of the logged line, "" for none
  // Compared as a whole vector with what node.list returns, so the names must stand in that order,
  // which is alphabetical in these rows. FILES.BBS and NODE.ZIP belong in every row, since a
  // refused Replaces does not stop the new file.
  std::vector<std::string> left;        ///< the area directory afterwards
};

// Each row tosses one TIC on a node of its own. A Replaces is carried out when it matches one file
// other than the description list and comes from the uplink. No match is passed over silently, and
// the remaining rows are refused with a warning, a copy in BADTICS and a mail.
TEST(TossReplaces, TheFourOutcomes) {
  const std::string up = "2:5020/1";
  const std::vector<ReplacesCase> cases = {
      {"two files match", "OLD*.ZIP", up, "UPPW", {"OLD1.ZIP", "OLD2.ZIP"},
       msg("REPLACES>1", {"WARNING:", "OLD*.ZIP"}),
       {"FILES.BBS", "NODE.ZIP", "OLD1.ZIP", "OLD2.ZIP"}},
      {"the description list", "FILES.BBS", up, "UPPW", {"OLD1.ZIP"},
       msg("CANNOT", {"WARNING:", "FILES.BBS"}), {"FILES.BBS", "NODE.ZIP", "OLD1.ZIP"}},
      {"the description list in lower case", "files.*", up, "UPPW", {"OLD1.ZIP"},
       msg("CANNOT", {"WARNING:", "FILES.BBS"}), {"FILES.BBS", "NODE.ZIP", "OLD1.ZIP"}},
      {"one file", "OLD1.ZIP", up, "UPPW", {"OLD1.ZIP", "OTHER.ARJ"}, "",
       {"FILES.BBS", "NODE.ZIP", "OTHER.ARJ"}},
      {"one file by a pattern", "old?.z*", up, "UPPW", {"OLD1.ZIP", "OTHER.ARJ"}, "",
       {"FILES.BBS", "NODE.ZIP", "OTHER.ARJ"}},
      {"the new file's own name", "NODE.ZIP", up, "UPPW", {"NODE.ZIP"}, "",
       {"FILES.BBS", "NODE.ZIP"}},
      {"a sender that is no uplink", "OLD1.ZIP", "2:5020/2", "LINKPW", {"OLD1.ZIP"},
       msg("NOTUPLINK", {"WARNING:", "2:5020/2", "OLD1.ZIP"}),
       {"FILES.BBS", "NODE.ZIP", "OLD1.ZIP"}},
      {"nothing matches", "NONE.ZIP", up, "UPPW", {"OLD1.ZIP"}, "",
       {"FILES.BBS", "NODE.ZIP", "OLD1.ZIP"}},
      {"a path, which matches nothing", "..\\NODELIST\\OLD1.ZIP", up, "UPPW", {"OLD1.ZIP"}, "",
       {"FILES.BBS", "NODE.ZIP", "OLD1.ZIP"}},
  };
  // The node is built inside the loop, so files, log lines and mail of one row cannot satisfy or
  // spoil the checks of the next.
  for (const ReplacesCase& c : cases) {
    SCOPED_TRACE(c.what);
    TossNode node;
    node.setup();
    make_dirs(node.dir / "FILES/NODELIST");
    // The list has to exist before the toss, or the rows whose pattern names FILES.BBS would have
    // nothing to match.
    write_file(node.dir / "FILES/NODELIST/FILES.BBS", list_bytes);
    for (const std::string& name : c.old_files)
      write_file(node.dir / ("FILES/NODELIST/" + name), old_bytes);
    TicSpec tic;
    tic.from = tic.origin = c.from;
    tic.pw = c.pw;
    tic.replaces = c.replaces;
    node.deliver("NODE.TIC", tic, &new_bytes);
    ProgramResult r = node.run();
    // A failed ASSERT leaves the whole test, so the rows after it are not run; the EXPECT checks
    // let the loop go on.
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    EXPECT_EQ(node.list("FILES/NODELIST"), c.left);
    // This matters most for the row that replaces NODE.ZIP itself: the file began as old_bytes, so
    // it must be overwritten and then not deleted as the replaced one.
    EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/NODE.ZIP"), new_bytes);
    for (const std::string& name : c.left) {
      if (name == "NODE.ZIP" || name == "FILES.BBS") continue;
      EXPECT_EQ(read_file(node.dir / ("FILES/NODELIST/" + name)), old_bytes) << name;
    }
    // The description list is never replaced; it gets the new entry.
    EXPECT_TRUE(starts_with(read_file(node.dir / "FILES/NODELIST/FILES.BBS"),
                            list_bytes + "NODE.ZIP     [00] "));
    EXPECT_TRUE(node.list("IN").empty());
    // Forwarding does not depend on the outcome of Replaces: link 4 gets its two attaches in
    // refused rows too.
    EXPECT_EQ(node.attaches_to(4).size(), 2u);

    // A row without a refusal must leave no trace of one: not even the BADTICS directory is
    // created.
    if (c.refusal.empty()) {
      EXPECT_FALSE(dir_exists(node.dir / "BADTICS"));
      EXPECT_TRUE(node.notes().empty());
      continue;
    }
    // The refusal, with the path of the TIC copy kept in BADTICS, logged and sent.
    std::vector<std::string> bad = node.list("BADTICS");
    ASSERT_EQ(bad.size(), 1u);
    // The name of the copy is taken from the directory listing, as the test does not choose it.
    // The log line is the warning, the SAVING text and the path, joined without a separator.
    const std::string line = c.refusal + msg("SAVING") + "BADTICS\\" + bad[0];
    EXPECT_TRUE(node.logged(line)) << line;
    std::vector<Mail> notes = node.notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text, line + "\n");
    const std::string copy = read_file(node.dir / ("BADTICS/" + bad[0]));
    // The copy keeps the values as they were sent. For the files.* row the warning names
    // FILES.BBS, while the copy must still say "Replaces files.*".
    const std::vector<std::string> wanted = {"Area NODELIST", "File NODE.ZIP",
                                             "Replaces " + c.replaces, "From " + c.from};
    for (const std::string& want : wanted)
      EXPECT_NE(copy.find("\r\n" + want + "\r\n"), std::string::npos) << copy;
  }
}

// The area directory cannot be used because an ordinary file has its name, so the move fails
// before anything else may happen to the new file.
TEST(TossReplaces, AreaDirectoryNameTakenByAFileLeavesEverythingInTheInbound) {
  TossNode node;
  node.setup();
  write_file(node.dir / "FILES/NODELIST", "an ordinary file where the directory should be\r\n");
  TicSpec tic;
  node.deliver("NODE.TIC", tic, &new_bytes);
  // A failed move does not make the program fail; it is reported through the log and the mail
  // checked below.
  ASSERT_EQ(node.run().exit_code, 0);

  const std::string line = "Error moving IN\\NODE.ZIP to FILES\\NODELIST\\NODE.ZIP !";
  EXPECT_TRUE(node.logged(line));
  std::vector<Mail> notes = node.notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].text, line + "\n");
  // TIC and archive must both stay, since a later toss needs the pair to try again.
  EXPECT_EQ(node.list("IN"), (std::vector<std::string>{"NODE.TIC", "NODE.ZIP"}));
  EXPECT_EQ(read_file(node.dir / "IN/NODE.ZIP"), new_bytes);
  // No outgoing TIC and no attach may exist for a file that was not stored.
  EXPECT_TRUE(node.list("TICS").empty());
  EXPECT_TRUE(node.attaches_to(1).empty());
  EXPECT_TRUE(node.attaches_to(4).empty());
  EXPECT_FALSE(node.logged_part(msg("ADDINGDESC", {""})));
}

// Two runs on one node: the first cannot store the file and must leave OLD1.ZIP alone, the second
// stores it and then removes OLD1.ZIP.
TEST(TossReplaces, FailedMoveKeepsTheReplacedFileAndIsTriedAgain) {
  TossNode node;
  node.setup();
  make_dirs(node.dir / "FILES/NODELIST/NODE.ZIP");  // a directory where the file should go
  write_file(node.dir / "FILES/NODELIST/OLD1.ZIP", old_bytes);
  TicSpec tic;
  // The sender and password are those of the accepted rows above, so OLD1.ZIP survives the first
  // run because of the failed move and not because the Replaces was refused.
  tic.from = tic.origin = "2:5020/1";
  tic.pw = "UPPW";
  tic.replaces = "OLD1.ZIP";
  node.deliver("NODE.TIC", tic, &new_bytes);
  ASSERT_EQ(node.run().exit_code, 0);

  EXPECT_TRUE(node.logged("Error moving IN\\NODE.ZIP to FILES\\NODELIST\\NODE.ZIP !"));
  EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/OLD1.ZIP"), old_bytes);
  EXPECT_EQ(node.list("IN"), (std::vector<std::string>{"NODE.TIC", "NODE.ZIP"}));
  EXPECT_TRUE(node.list("TICS").empty());
  EXPECT_TRUE(node.attaches_to(2).empty());
  // A description written before the move had succeeded would show up here as a new list.
  EXPECT_FALSE(file_exists(node.dir / "FILES/NODELIST/FILES.BBS"));

  // Once the way is clear, the next toss stores the file and only then lets the old one go.
  std::remove((node.dir / "FILES/NODELIST/NODE.ZIP").c_str());
  // On POSIX std::remove also deletes an empty directory, so the name is free now. Nothing is
  // delivered again: this run works with the pair left in IN.
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_EQ(node.list("FILES/NODELIST"), (std::vector<std::string>{"FILES.BBS", "NODE.ZIP"}));
  EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/NODE.ZIP"), new_bytes);
  EXPECT_TRUE(node.list("IN").empty());
  EXPECT_EQ(node.attaches_to(2).size(), 2u);
}

}  // namespace
