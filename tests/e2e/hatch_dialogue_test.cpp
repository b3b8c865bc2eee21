// The hatch dialogue driven through standard input: what it asks, logs, moves, sends and writes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>

#include "tests/e2e/hatch_node.h"

using namespace hatch_e2e;
using toss_e2e::hex;

namespace {

/// Expects each keyword of the TIC to carry the value given.
void expect_tic_values(const std::string& tic,
                       const std::vector<std::pair<std::string, std::string>>& values) {
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports every
  // keyword that differs, each labelled with its name.
  for (const auto& [keyword, value] : values)
    EXPECT_EQ(tic_value(tic, keyword), value) << keyword;
}

// The length is given because it has to match the literal exactly: 4 bytes up to \4, 16 of text
// with its leading blank, CR LF, 0x1A and 0xFF make 24. The last four bytes show up a move, copy
// or checksum that treats the file as text.
const std::string zip_bytes = std::string("PK\3\4 hatched archive\r\n\x1a\xff", 24);

/// The CRC-32 that other file processors compute and check, as the system zlib gives it.
std::uint32_t zlib_crc(const std::string& bytes) {
  // zlib starts a checksum from 0. Its result type may be wider than 32 bits, so it is narrowed
  // before the comparison in hex.
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}
// Spelled in mixed case with the closing backslash, as the prompts print it. On disk the same
// directory is FILES/Nodelist below the node directory.
const std::string area_dir = "C:\\Files\\Nodelist\\";
// Searched for as part of the output, so text that follows it on the line does not matter.
const std::string input_ended = "Input ended while an answer was awaited";

/// A node with brindlex.ctl written and C:\UP\FOO.ZIP (as up/foo.zip on disk) ready.
struct Hatch : ::testing::Test {
  // googletest builds a new fixture for each test, so tests share no node. Rows inside one test do
  // share it and have to clear what the row before left.
  HatchNode node;
  void SetUp() override {
    node.setup();
    // The name is lower case on disk while the answers mostly say C:\UP\FOO.ZIP, so these hatches
    // also depend on a lookup that ignores case.
    write_file(node.dir / "UP/foo.zip", zip_bytes);
  }
  // Reads the file anew at each call, so after several runs on one node it shows what lies there
  // now. A test that loops has to remove HATCH.TIC first, or an old one could pass for the new.
  std::string hatch_tic() const { return read_file(node.dir / "HATCH.TIC"); }
};

TEST_F(Hatch, WithoutANameItAsksForItAndSendsTheFileInTheDialoguesOrder) {
  // One answer for each question in turn: name, area, description, an empty Replaces, n to EXDIZ,
  // y to FIXNOW, y to the move and y to FILES.BBS. One answer too few would end the run with exit
  // code 2.
  ProgramResult r = node.hatch(
      {"H"}, answers({"c:\\up\\foo.zip", "NODELIST", "Weekly nodelist", "", "n", "y", "y", "y"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  const std::string crc_line = "C:\\UP\\FOO.ZIP: Crc=" + hex(zlib_crc(zip_bytes));
  // Answers typed as a line are not echoed, so their prompts run together, as in
  // [DESC][RPLC][CRC]. Answers given as a key are echoed, and each of those prompts ends its own
  // line.
  EXPECT_TRUE(in_order(r.out, {"[NAME][AREA][APATH " + area_dir + "][ADESC Nodelists of the zone]",
                               "[DESC][RPLC][CRC]\n", crc_line + "\n", "[EXDIZ?]n\n",
                               "[FIXNOW?]y\n",
                               "[MOVEDEST? C:\\UP\\FOO.ZIP " + area_dir + "]y\n",
                               "[HATCHING FOO.ZIP Weekly nodelist]\n",
                               "[FILESBBS? " + area_dir + " FILES.BBS]y\n"}))
      << r.out;
  // The name was typed, so it is not printed again after the prompt.
  EXPECT_EQ(r.out.find("[NAME]C:"), std::string::npos);
  EXPECT_EQ(r.out.find("[DELETE?"), std::string::npos) << "an empty Replaces asks nothing";
  // The copy question follows only a declined move, and here the move was accepted.
  EXPECT_EQ(r.out.find("[COPYDEST?"), std::string::npos);

  // Moved under the upper-cased name, sent to the receiving links, described.
  EXPECT_EQ(node.list("UP"), std::vector<std::string>{});
  EXPECT_EQ(read_file(node.dir / "FILES/Nodelist/FOO.ZIP"), zip_bytes);
  EXPECT_EQ(read_file(node.dir / "FILES/Nodelist/FILES.BBS"),
            crlf("FOO.ZIP      [00] Weekly nodelist\n"));
  // Three links receive the file, so three messages and three files in TICS are expected.
  EXPECT_EQ(node.attached_nodes(), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(node.list("TICS").size(), 3u);

  const std::string tic = node.tic_for("2:5020/2");
  ASSERT_FALSE(tic.empty());
  expect_tic_values(tic, {{"Area", "NODELIST"},
                          {"Areadesc", "Nodelists of the zone"},
                          {"Origin", "2:5020/100"},
                          {"From", "2:5020/100"},
                          {"File", "FOO.ZIP"},
                          {"Desc", "Weekly nodelist"},
                          {"Crc", hex(zlib_crc(zip_bytes))},
                          {"Pw", "LINKPW"},
                          {"Replaces", "<none>"}});
  // SeenBy lists the three receivers and the node's own address.
  EXPECT_EQ(tic_values(tic, "SeenBy"), (std::vector<std::string>{"2:5020/1", "2:5020/2",
                                                                 "2:5020/4", "2:5020/100"}));

  EXPECT_TRUE(node.logged(crc_line));
  EXPECT_TRUE(node.logged("[HATCHING FOO.ZIP Weekly nodelist]"));
  // A hatch that sends at once leaves no HATCH.TIC, which would otherwise invite a second toss of
  // the same file.
  EXPECT_FALSE(file_exists(node.dir / "HATCH.TIC"));
}

TEST_F(Hatch, ANameOnTheCommandLineIsTakenUpperCasedAndPrinted) {
  // The name comes from the command line, so the answers begin with the area. The two n answers
  // decline EXDIZ and FIXNOW, which leads to HATCH.TIC instead of sending.
  ProgramResult r =
      node.hatch({"HATCH", "c:\\up\\foo.zip"}, answers({"nodelist", "Desc", "", "n", "n"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // Unlike a typed name, one from the command line is printed after its prompt, since nothing else
  // would show which file is meant.
  EXPECT_NE(r.out.find("[NAME]C:\\UP\\FOO.ZIP\n[AREA]"), std::string::npos) << r.out;
  // An area typed in lower case is the configured one; Area is upper case.
  EXPECT_EQ(tic_value(hatch_tic(), "Area"), "NODELIST");
  EXPECT_EQ(tic_value(hatch_tic(), "File"), "FOO.ZIP");
  EXPECT_TRUE(node.logged("[HATCHTIC C:\\UP\\FOO.ZIP IN\\]"));
  EXPECT_TRUE(node.logged("C:\\UP\\FOO.ZIP: Crc=" + hex(zlib_crc(zip_bytes))));
}

TEST_F(Hatch, TheDeferredHatchLeavesHatchTicWithTheMainPasswordAndTheConfigurationAlone) {
  // Kept as bytes to prove at the end that the configuration was not rewritten, not even with
  // equal content in another layout.
  const std::string ctl_before = node.ctl();
  // Both keys are given as capital N: either case declines, and the echo shows the key as it was
  // typed.
  ProgramResult r = node.hatch({"H", "C:\\UP\\FOO.ZIP"},
                               answers({"NODELIST", "Later please", "OLD*.ZIP", "N", "N"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[FIXNOW?]N\n"), std::string::npos) << r.out;

  const std::string tic = hatch_tic();
  // This TIC is addressed to the node itself, so To is the main address and Pw is the password
  // that the node's own toss will check. Areadesc and Crc are filled in already, as in a TIC that
  // is sent at once.
  expect_tic_values(tic, {{"Area", "NODELIST"},
                          {"Areadesc", "Nodelists of the zone"},
                          {"Origin", "2:5020/100"},
                          {"From", "0:0/0.0"},
                          {"To", "2:5020/100"},
                          {"File", "FOO.ZIP"},
                          {"Desc", "Later please"},
                          {"Replaces", "OLD*.ZIP"},
                          {"Crc", hex(zlib_crc(zip_bytes))},
                          {"Pw", "OWNPW"}});
  EXPECT_TRUE(all_crlf(tic));

  // Nothing else happened: the file stays, no messages, no TICs, no rewrite.
  EXPECT_EQ(node.list("UP"), std::vector<std::string>{"foo.zip"});
  EXPECT_TRUE(node.mails().empty());
  EXPECT_FALSE(dir_exists(node.dir / "TICS"));
  // The area directory does not exist in a new node, and a deferred hatch must not make it. The
  // toss puts the file there later.
  EXPECT_FALSE(dir_exists(node.dir / "FILES/Nodelist"));
  EXPECT_EQ(node.ctl(), ctl_before);
  EXPECT_TRUE(node.logged("[HATCHTIC C:\\UP\\FOO.ZIP IN\\]"));
  EXPECT_FALSE(node.logged_part("toss refuses"));
}

TEST_F(Hatch, WithoutAMainPasswordHatchTicIsWrittenWithAWarning) {
  // The second line names the main address with nothing but a blank after it, which has to count
  // as no password. SetUp has written the default passwords by now, so setup runs again to put
  // these in place.
  node.passwords = "2:5020/2 LINKPW\n2:5020/100 \n";
  node.setup();
  ProgramResult r =
      node.hatch({"H", "C:\\UP\\FOO.ZIP"}, answers({"NODELIST", "Desc", "", "n", "n"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The missing password does not fail the hatch: Pw is written as "?" and the exit code stays 0,
  // with the warning telling the sysop what to mend before the toss.
  EXPECT_EQ(tic_value(hatch_tic(), "Pw"), "?");
  EXPECT_TRUE(node.logged("[WARNING] The password file gives no password for the main address "
                          "2:5020/100.0: the toss refuses this HATCH.TIC until it does."))
      << r.out;
}

TEST_F(Hatch, AnAreaWithLinksOnlyInOtherListsIsAlwaysDeferred) {
  // The two y answers after the n to EXDIZ stay unread. If FIXNOW were asked in spite of the
  // missing links, they would accept it and the move, and the checks below would fail.
  ProgramResult r =
      node.hatch({"H", "C:\\UP\\FOO.ZIP"}, answers({"quiet", "Desc", "", "n", "y", "y"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[EXDIZ?]n\n[NONODES QUIET]"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("[FIXNOW?]"), std::string::npos);
  EXPECT_EQ(tic_value(hatch_tic(), "Area"), "QUIET");
  EXPECT_EQ(node.list("UP"), std::vector<std::string>{"foo.zip"});
  EXPECT_TRUE(node.mails().empty());
}

TEST_F(Hatch, ExdizAnsweredWithAnyKeyButNRunsTheUnpackBatchFile) {
  // A small shell script takes the place of the unpacker: it records its two arguments, which
  // proves that it ran, and leaves a two-line FILE_ID.DIZ for the hatch to pick up.
  write_file(node.dir / "home/HATCH_ID.BAT",
             "echo \"$1|$2\" > batch_args.txt\n"
             "printf 'Nodelist 2:5020\\r\\nDay 321\\r\\n' > FILE_ID.DIZ\n");
  struct Row {
    std::string key;
    bool runs;
  };
  // An empty answer counts as yes here, so only n and N skip the batch file. The DELETE question
  // works the other way round and takes an empty answer as no.
  for (const Row& row : {Row{"x", true}, Row{"", true}, Row{"Y", true}, Row{"n", false},
                         Row{"N", false}}) {
    SCOPED_TRACE("key '" + row.key + "'");
    // The rows share one node. An old batch_args.txt would make an n row look as if the script had
    // run, and an old FILES.BBS would add lines to the entry compared below.
    std::remove((node.dir / "batch_args.txt").c_str());
    std::remove((node.dir / "FILES/Nodelist/FILES.BBS").c_str());
    // The row before moved the file away, so it is written again. Its FOO.ZIP still lies in the
    // area directory, so from the second row on the move goes over an existing file without a
    // further question.
    write_file(node.dir / "UP/foo.zip", zip_bytes);
    ProgramResult r = node.hatch({"H", "C:\\UP\\FOO.ZIP"},
                                 answers({"NODELIST", "Short text", "", row.key, "y", "y", "y"}));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(file_exists(node.dir / "batch_args.txt"), row.runs);
    // Expected gone in both cases: after a run that used it, so that the next hatch cannot take
    // over this text, and after an n, where none was made.
    EXPECT_FALSE(file_exists(node.dir / "FILE_ID.DIZ"));
    const std::string tic = node.tic_for("2:5020/1");
    const std::string entry = read_file(node.dir / "FILES/Nodelist/FILES.BBS");
    if (row.runs) {
      // The script gets the real path with the case found on disk, not the DOS name that was
      // typed, and the extension separately in upper case.
      EXPECT_EQ(read_file(node.dir / "batch_args.txt"), node.dir.path + "/UP/foo.zip|ZIP\n");
      // Each line of FILE_ID.DIZ becomes one LDesc, with its CR LF taken off.
      EXPECT_EQ(tic_values(tic, "LDesc"),
                (std::vector<std::string>{"Nodelist 2:5020", "Day 321"}));
      // The default description order LD takes the long lines before Desc.
      EXPECT_EQ(entry, crlf("FOO.ZIP      [00] Nodelist 2:5020\n+Day 321\n"));
    } else {
      EXPECT_TRUE(tic_values(tic, "LDesc").empty());
      EXPECT_EQ(entry, crlf("FOO.ZIP      [00] Short text\n"));
    }
    // Without this, tic_for in the next row could find the TIC of this one.
    for (const std::string& name : node.list("TICS")) std::remove((node.dir / ("TICS/" + name)).c_str());
    for (const std::string& name : node.list("NETMAIL"))
      std::remove((node.dir / ("NETMAIL/" + name)).c_str());
  }
}

TEST_F(Hatch, AReplacesPatternMatchingThreeFilesIsLoggedOnceAndDeletedOnRequest) {
  struct Row {
    std::string key;
    bool deletes;
  };
  // Only y and a, in either case, delete. An empty answer or another key keeps the files, so a
  // slip of the finger costs nothing.
  for (const Row& row : {Row{"y", true}, Row{"Y", true}, Row{"a", true}, Row{"A", true},
                         Row{"n", false}, Row{"", false}, Row{"x", false}}) {
    SCOPED_TRACE("key '" + row.key + "'");
    write_file(node.dir / "UP/foo.zip", zip_bytes);
    // NODE1.ZIP, node2.zip and NODE3.ZIP match node?.zip when case is ignored. OTHER.ZIP does not
    // and has to survive in each row.
    for (const char* old : {"NODE1.ZIP", "node2.zip", "NODE3.ZIP", "OTHER.ZIP"})
      write_file(node.dir / (std::string("FILES/Nodelist/") + old), "old");
    // The log grows from run to run, so it is removed to make the count below that of this run
    // alone.
    std::remove((node.dir / "brindlex.log").c_str());

    // The row's key answers DELETE, which comes after FIXNOW and before the move. The last n
    // declines the FILES.BBS entry, which keeps that file out of the directory lists compared
    // below.
    ProgramResult r = node.hatch({"H", "C:\\UP\\FOO.ZIP"},
                                 answers({"NODELIST", "Desc", "node?.zip", "n", "y", row.key, "y",
                                          "n"}));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[DELETE? " + area_dir + "node?.zip]"), std::string::npos) << r.out;
    // Three files match but one line is expected: the warning belongs to the pattern, not to each
    // file. Comparing whole lines keeps other lines that mention the pattern out of the count.
    int logged = 0;
    for (const std::string& line : node.log())
      if (line == "[MATCH>1! [WARNING] node?.zip]") ++logged;
    EXPECT_EQ(logged, 1);

    // The names are in byte order, where capitals come before small letters, so node2.zip stands
    // after OTHER.ZIP.
    std::vector<std::string> expected =
        row.deletes ? std::vector<std::string>{"FOO.ZIP", "OTHER.ZIP"}
                    : std::vector<std::string>{"FOO.ZIP", "NODE1.ZIP", "NODE3.ZIP", "OTHER.ZIP",
                                               "node2.zip"};
    EXPECT_EQ(node.list("FILES/Nodelist"), expected);
    // The TIC passes the pattern on as typed whether or not it was applied here, since each link
    // decides about its own files.
    EXPECT_EQ(tic_value(node.tic_for("2:5020/4"), "Replaces"), "node?.zip");
    for (const std::string& name : node.list("FILES/Nodelist"))
      std::remove((node.dir / ("FILES/Nodelist/" + name)).c_str());
    for (const std::string& name : node.list("TICS")) std::remove((node.dir / ("TICS/" + name)).c_str());
  }
}

TEST_F(Hatch, AReplacesPatternLongerThanTheOldCommandBufferDeletesAllTheSame) {
  // A deep area directory and a long Replaces: the DEL line is over 143 characters.
  const std::string deep(70, 'L');
  const std::string stem(64, 'W');
  const std::string replaces = stem + "_?.ZIP";
  const std::string pattern = "C:\\" + deep + "\\" + replaces;
  // Guards the test's own premise: 3 for the drive, 70 and a backslash for the directory, 64 and 6
  // for the name make 144, and "DEL " adds 4, so the line has 148 characters.
  ASSERT_GT(4 + pattern.size(), 143u);
  // The area is added after SetUp has written the configuration, so setup has to run again before
  // the dialogue can know DEEP.
  node.areas += "Echo DEEP\nPath C:\\" + deep + "\\\nRw 2:5020/2\n";
  node.setup();
  // The last name has no underscore and so falls outside the pattern. It shows that the long
  // pattern is applied whole and not cut to something wider.
  for (const std::string& old : {stem + "_1.ZIP", stem + "_2.ZIP", stem + "_3.ZIP", stem + ".ZIP"})
    write_file(node.dir / (deep + "/" + old), "old");

  ProgramResult r = node.hatch({"H", "C:\\UP\\FOO.ZIP"},
                               answers({"DEEP", "Desc", replaces, "n", "y", "y", "y", "n"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[DELETE? " + pattern + "]y\n"), std::string::npos) << r.out;
  EXPECT_EQ(node.list(deep), (std::vector<std::string>{"FOO.ZIP", stem + ".ZIP"}));
}

TEST_F(Hatch, OneMatchingFileIsAskedAboutWithoutTheWarning) {
  // A single match must not count as more than one, so the question comes without the log line
  // that three matches give.
  write_file(node.dir / "FILES/Nodelist/NODE1.ZIP", "old");
  ProgramResult r = node.hatch({"H", "C:\\UP\\FOO.ZIP"},
                               answers({"NODELIST", "Desc", "NODE1.ZIP", "n", "y", "y", "y", "n"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[DELETE? " + area_dir + "NODE1.ZIP]y\n"), std::string::npos) << r.out;
  EXPECT_FALSE(node.logged_part("[MATCH>1!"));
  EXPECT_EQ(node.list("FILES/Nodelist"), std::vector<std::string>{"FOO.ZIP"});
}

TEST_F(Hatch, AReplacesMatchingTheHatchedFileItselfNeverDeletesIt) {
  write_file(node.dir / "FILES/Nodelist/NODELIST.321", "new list");
  write_file(node.dir / "FILES/Nodelist/NODELIST.314", "old list");
  // The file lies in the area directory already, so no move is asked: the answers after FIXNOW go
  // to DELETE and FILES.BBS. The pattern covers both lists, and the y may delete only
  // NODELIST.314.
  ProgramResult r = node.hatch({"H", "C:\\FILES\\NODELIST\\NODELIST.321"},
                               answers({"NODELIST", "Nodelist", "NODELIST.*", "n", "y", "y", "n"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("NODELIST.321 matches too; it is kept.\n[DELETE? " + area_dir +
                       "NODELIST.*]y\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(node.list("FILES/Nodelist"), std::vector<std::string>{"NODELIST.321"});
  // The content is compared too, since the name alone would not show a file that was deleted and
  // made again.
  EXPECT_EQ(read_file(node.dir / "FILES/Nodelist/NODELIST.321"), "new list");
  EXPECT_EQ(node.attached_nodes(), (std::vector<int>{1, 2, 4}));
}

TEST_F(Hatch, AReplacesWithADirectoryIsAskedForAgain) {
  // This is the file that ..\KEEP.ZIP would reach from FILES/Nodelist, so a pattern taken with its
  // directory would have something to delete.
  write_file(node.dir / "FILES/KEEP.ZIP", "outside the area");
  // The first answer has a directory, the second only a drive with no backslash, and both are
  // refused. The third, empty, is accepted, and the last two n answers defer the hatch.
  ProgramResult r = node.hatch({"H", "C:\\UP\\FOO.ZIP"},
                               answers({"NODELIST", "Desc", "..\\KEEP.ZIP", "C:KEEP.ZIP", "", "n",
                                        "n"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(in_order(r.out, {"[RPLC]", "a drive or directory is not.\n[RPLC]",
                               "a drive or directory is not.\n[RPLC][CRC]"}))
      << r.out;
  EXPECT_EQ(tic_value(hatch_tic(), "Replaces"), "<none>");
  EXPECT_TRUE(file_exists(node.dir / "FILES/KEEP.ZIP"));
}

TEST_F(Hatch, AFileAlreadyInTheAreaDirectoryIsNeitherMovedNorCopied) {
  write_file(node.dir / "FILES/Nodelist/new.zip", zip_bytes);
  // The typed directory differs from the configured one in case and still counts as the same
  // place. Otherwise the move would be asked, and it would take the answer meant for FILES.BBS.
  ProgramResult r = node.hatch({"H", "c:\\FILES\\nodelist\\new.zip"},
                               answers({"NODELIST", "Desc", "", "n", "y", "y"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("[MOVEDEST?"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("[COPYDEST?"), std::string::npos);
  EXPECT_NE(r.out.find("[HATCHING NEW.ZIP Desc]\n"), std::string::npos);
  // The name on disk stays in lower case because nothing was moved, while the TIC below says
  // NEW.ZIP.
  EXPECT_EQ(node.list("FILES/Nodelist"), (std::vector<std::string>{"FILES.BBS", "new.zip"}));
  EXPECT_EQ(node.attached_nodes(), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(tic_value(node.tic_for("2:5020/1"), "File"), "NEW.ZIP");
}

TEST_F(Hatch, ANameWithoutDirectoryIsAskedTheMoveQuestionAndCopiedOnRequest) {
  // The run finds a bare name in its current directory, the node directory. That is not the area
  // directory, so the move question is due.
  write_file(node.dir / "bare.zip", zip_bytes);
  ProgramResult r = node.hatch({"H", "bare.zip"},
                               answers({"NODELIST", "Desc", "", "n", "y", "n", "y", "n"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(in_order(r.out, {"[MOVEDEST? BARE.ZIP " + area_dir + "]n\n",
                               "[COPYDEST? BARE.ZIP " + area_dir + "]y\n", "[HATCHING"}))
      << r.out;
  // Both places are checked: a copy leaves the original as it was and gives the new file the
  // upper-case name.
  EXPECT_EQ(read_file(node.dir / "bare.zip"), zip_bytes);
  EXPECT_EQ(read_file(node.dir / "FILES/Nodelist/BARE.ZIP"), zip_bytes);
  EXPECT_FALSE(file_exists(node.dir / "FILES/Nodelist/FILES.BBS"));
  EXPECT_EQ(node.attached_nodes(), (std::vector<int>{1, 2, 4}));
}

TEST_F(Hatch, DecliningMoveAndCopyAfterADeletionLeavesItDeletedAndWritesHatchTic) {
  write_file(node.dir / "FILES/Nodelist/OLD.ZIP", "old");
  // FIXNOW and DELETE get y, then the move and the copy both get n. With the file not in the area
  // directory there is nothing to send from, so the run falls back to HATCH.TIC.
  ProgramResult r = node.hatch({"H", "C:\\UP\\FOO.ZIP"},
                               answers({"NODELIST", "Desc", "OLD.ZIP", "n", "y", "y", "n", "n"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(in_order(r.out, {"[COPYDEST? C:\\UP\\FOO.ZIP " + area_dir + "]n\n",
                               "[NOTDEST!]\n", "[HATCHTIC C:\\UP\\FOO.ZIP IN\\]\n"}))
      << r.out;
  // DELETE is carried out before the move is asked, and declining afterwards does not bring the
  // file back. HATCH.TIC still names OLD.ZIP in Replaces.
  EXPECT_FALSE(file_exists(node.dir / "FILES/Nodelist/OLD.ZIP"));
  EXPECT_EQ(tic_value(hatch_tic(), "Replaces"), "OLD.ZIP");
  EXPECT_EQ(tic_value(hatch_tic(), "Pw"), "OWNPW");
  EXPECT_EQ(node.list("UP"), std::vector<std::string>{"foo.zip"});
  EXPECT_TRUE(node.mails().empty());
  EXPECT_FALSE(node.logged_part("[HATCHING"));
}

TEST_F(Hatch, AnAreaDirectoryThatCannotTakeTheFileIsFoundBeforeItMovesOrIsCopied) {
  struct Row {
    std::string what;
    std::string in_the_way;  ///< a file written below the node directory
    std::string said;
  };
  const std::string cannot = "Cannot hatch C:\\UP\\FOO.ZIP: ";
  // The first row puts a plain file where the directory should be. In the second, the file named
  // "inside" turns FOO.ZIP itself into a directory.
  for (const Row& row :
       {Row{"the area directory's name is taken by a file", "FILES/Nodelist",
            cannot + "the directory of area NODELIST " + area_dir + " cannot be made."},
        // A move would put the file into that directory, where no link is sent it.
        Row{"a directory holds the file's name there", "FILES/Nodelist/FOO.ZIP/inside",
            cannot + "its name FOO.ZIP is taken by a directory in the directory of area "
                     "NODELIST."}}) {
    using Keys = std::pair<std::vector<std::string>, std::string>;
    // These keys would accept a move, or decline it and accept a copy. Both obstacles have to be
    // found before either question, so the outcome is the same for both.
    for (const auto& [keys, verb] : {Keys{{"y"}, "moving"}, Keys{{"n", "y"}, "copying"}}) {
      SCOPED_TRACE(row.what + ", " + verb);
      // Each case gets a node of its own, because the obstacle stays in place and would spoil the
      // next one. The fixture's node is not used here.
      HatchNode fresh;
      fresh.setup();
      write_file(fresh.dir / "UP/foo.zip", zip_bytes);
      write_file(fresh.dir / row.in_the_way, "in the way");
      std::vector<std::string> lines = {"NODELIST", "Desc", "", "n", "y"};
      lines.insert(lines.end(), keys.begin(), keys.end());
      ProgramResult r = fresh.hatch({"H", "C:\\UP\\FOO.ZIP"}, answers(lines));
      EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
      EXPECT_TRUE(fresh.logged(row.said + " Nothing is moved or sent.")) << r.out;
      EXPECT_EQ(r.out.find("[MOVEDEST?"), std::string::npos) << r.out;
      EXPECT_FALSE(fresh.logged_part("[HATCHING"));
      EXPECT_TRUE(fresh.mails().empty());
      EXPECT_TRUE(fresh.list("TICS").empty());
      // After a refusal the file still lies whole in its old place, so the sysop can clear the
      // obstacle and hatch again.
      EXPECT_EQ(read_file(fresh.dir / "UP/foo.zip"), zip_bytes);
    }
  }
}

TEST_F(Hatch, ATransitFileGoesToTheTransitDirectoryWithoutADescriptionQuestion) {
  // No answer is given beyond the move. If FILES.BBS were asked about, the input would end there
  // and the exit code would be 2 instead of 0.
  ProgramResult r =
      node.hatch({"H", "C:\\UP\\FOO.ZIP"}, answers({"BigFiles", "Desc", "", "n", "y", "y"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[APATH C:\\TRANSIT\\]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[MOVEDEST? C:\\UP\\FOO.ZIP C:\\TRANSIT\\]y\n"), std::string::npos);
  EXPECT_EQ(r.out.find("[FILESBBS?"), std::string::npos);
  EXPECT_EQ(node.list("TRANSIT"), std::vector<std::string>{"FOO.ZIP"});
  // This area has its own links: nodes 2 and 4 receive it, but node 1 does not.
  EXPECT_EQ(node.attached_nodes(), (std::vector<int>{2, 4}));
  EXPECT_EQ(tic_value(node.tic_for("2:5020/2"), "Area"), "BIGFILES");
}

TEST_F(Hatch, NamesThatAreNotOneExistingFileAreRefused) {
  // The files with odd names do exist, so those rows are refused for the name itself and not
  // because nothing was found.
  write_file(node.dir / "UP/bar.zip", zip_bytes);
  write_file(node.dir / "UP/my file.zip", zip_bytes);
  write_file(node.dir / "UP/-leading.zip", zip_bytes);
  write_file(node.dir / "UP/notes.tic", zip_bytes);
  struct Row {
    std::string name;
    std::string line;
  };
  // FO?.ZIP is refused although it fits just foo.zip: a wildcard is not expanded even when one
  // file matches. A directory alone is reported as not found too.
  for (const Row& row :
       {Row{"C:\\UP\\MISSING.ZIP", "[FNOTFOUND C:\\UP\\MISSING.ZIP]"},
        Row{"C:\\UP\\*.ZIP", "[FNOTFOUND C:\\UP\\*.ZIP]"},
        Row{"C:\\UP\\FO?.ZIP", "[FNOTFOUND C:\\UP\\FO?.ZIP]"},
        Row{"C:\\UP\\", "[FNOTFOUND C:\\UP\\]"},
        Row{"C:\\UP\\MY FILE.ZIP",
            "The file name MY FILE.ZIP cannot be hatched: it holds a blank."},
        Row{"C:\\UP\\-LEADING.ZIP",
            "The file name -LEADING.ZIP cannot be hatched: it begins with '-' or '.'."},
        Row{"C:\\UP\\notes.tic",
            "The file name NOTES.TIC cannot be hatched: it is the name of a TIC."}}) {
    SCOPED_TRACE(row.name);
    ProgramResult r = node.hatch({"H", row.name}, answers({"NODELIST", "Desc", "", "n", "y"}));
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_NE(r.out.find(row.line), std::string::npos) << r.out;
    // The name is judged before the area is asked, so the answers supplied stay unread.
    EXPECT_EQ(r.out.find("[AREA]"), std::string::npos);
  }
  EXPECT_EQ(node.list("UP"), (std::vector<std::string>{"-leading.zip", "bar.zip", "foo.zip",
                                                       "my file.zip", "notes.tic"}));
  EXPECT_FALSE(file_exists(node.dir / "HATCH.TIC"));
  EXPECT_TRUE(node.mails().empty());
}

TEST_F(Hatch, AnUnknownAreaEndsTheRun) {
  // One letter more than NODELIST, so a comparison by beginning would wrongly find the area. The
  // answer Desc stays unread because the run ends at once.
  ProgramResult r = node.hatch({"H", "C:\\UP\\FOO.ZIP"}, answers({"nodelists", "Desc"}));
  EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("[AREA][ANOTFOUND NODELISTS]"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("[DESC]"), std::string::npos);
  EXPECT_FALSE(file_exists(node.dir / "HATCH.TIC"));
}

TEST_F(Hatch, ALongPathAndALongFileNameOnTheCommandLineAreTakenWhole) {
  struct Row {
    std::string dir;   ///< below UP
    std::string name;  ///< as on disk
  };
  const std::string long_name = std::string(251, 'n') + ".zip";  // 255 bytes
  // The first name has 6 + 66 + 1 + 7 = 80 characters, one over the limit for typed answers, which
  // does not hold for the command line. The last row has a dash inside the name, where only a
  // leading one is refused.
  for (const Row& row : {Row{std::string(66, 'D'), "foo.zip"}, Row{"LONG", long_name},
                         Row{"DASHED", "nodelist-2026.zip"}}) {
    write_file(node.dir / ("UP/" + row.dir + "/" + row.name), zip_bytes);
    const std::string name = "C:\\UP\\" + row.dir + "\\" + row.name;
    SCOPED_TRACE(std::to_string(name.size()) + " characters");
    // Removed so that a row which writes nothing cannot pass with the TIC of the row before.
    std::remove((node.dir / "HATCH.TIC").c_str());
    ProgramResult r = node.hatch({"H", name}, answers({"NODELIST", "Desc", "", "n", "n"}));
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string upper_name = row.name;
    // toupper is defined only for values of unsigned char and EOF, hence the cast before the call.
    for (char& c : upper_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(tic_value(hatch_tic(), "File"), upper_name);
  }
}

TEST_F(Hatch, ALineAnswerOver79CharactersIsAskedForAgain) {
  // One character over the limit and exactly on it: 80 is asked for again, 79 is taken.
  const std::string too_long(80, 'X');
  const std::string longest(79, 'Y');
  // An 80-character area is asked for again; the next answer counts.
  ProgramResult r = node.hatch({"H", "C:\\UP\\FOO.ZIP"},
                               answers({too_long, "nodelist", std::string(80, 'd'), longest, "",
                                        "n", "n"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(in_order(r.out, {"[AREA]That answer is longer than 79 characters; please give a "
                               "shorter one (nothing is cut).\n[AREA][APATH",
                               "[DESC]That answer is longer than 79 characters", "[DESC][RPLC]"}))
      << r.out;
  // The long answer was not looked up as an area, either whole or cut short.
  EXPECT_EQ(r.out.find("[ANOTFOUND"), std::string::npos);
  EXPECT_EQ(tic_value(hatch_tic(), "Desc"), longest);

  // 79 characters are taken as they are.
  ProgramResult r2 = node.hatch({"H", "C:\\UP\\FOO.ZIP"}, answers({longest}));
  // The area has the full 79 characters and passes the length check, so this failure comes from
  // the lookup. The message repeats the whole name, which shows that nothing was cut.
  EXPECT_EQ(r2.exit_code, 2);
  EXPECT_NE(r2.out.find("[ANOTFOUND " + longest + "]"), std::string::npos) << r2.out;
}

TEST_F(Hatch, InputEndingBeforeAnAnswerStopsWithoutWritingAnything) {
  struct Row {
    std::string what;
    std::vector<std::string> given;
    std::vector<std::string> args;
  };
  const std::vector<std::string> with_name = {"H", "C:\\UP\\FOO.ZIP"};
  // Rows run in order on one node. OLD.ZIP stays until the move row, the first to answer y to
  // DELETE. The copy row comes after it and therefore gives an empty Replaces.
  write_file(node.dir / "FILES/Nodelist/OLD.ZIP", "old");
  // Each row supplies the answers up to the question it is named after and none for that one. For
  // "fixnow", the four answers cover area, description, Replaces and EXDIZ.
  for (const Row& row : {Row{"name", {}, {"H"}},
                         Row{"area", {}, with_name},
                         Row{"description", {"NODELIST"}, with_name},
                         Row{"replaces", {"NODELIST", "Desc"}, with_name},
                         Row{"exdiz", {"NODELIST", "Desc", "OLD.ZIP"}, with_name},
                         Row{"fixnow", {"NODELIST", "Desc", "OLD.ZIP", "n"}, with_name},
                         Row{"delete", {"NODELIST", "Desc", "OLD.ZIP", "n", "y"}, with_name},
                         Row{"move", {"NODELIST", "Desc", "OLD.ZIP", "n", "y", "y"}, with_name},
                         Row{"copy", {"NODELIST", "Desc", "", "n", "y", "n"}, with_name}}) {
    SCOPED_TRACE(row.what);
    ProgramResult r = node.hatch(row.args, answers(row.given));
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_NE(r.out.find(input_ended), std::string::npos) << r.out;
    EXPECT_FALSE(file_exists(node.dir / "HATCH.TIC"));
    EXPECT_TRUE(node.mails().empty());
    EXPECT_FALSE(dir_exists(node.dir / "TICS"));
    EXPECT_FALSE(node.logged_part("[HATCHTIC"));
    EXPECT_FALSE(node.logged_part("[HATCHING"));
    // The file stays even in the move and copy rows: a question left unanswered is not taken as a
    // yes.
    EXPECT_EQ(node.list("UP"), std::vector<std::string>{"foo.zip"});
  }
  // The one step that was done stays done: the deletion answered before input ended.
  EXPECT_FALSE(file_exists(node.dir / "FILES/Nodelist/OLD.ZIP"));
}

TEST_F(Hatch, InputEndingAtTheDescriptionQuestionLeavesTheSentFile) {
  // The answers end with the y to the move. The file is sent before FILES.BBS is asked about, so
  // the run fails with exit code 2 although the links get their file.
  ProgramResult r =
      node.hatch({"H", "C:\\UP\\FOO.ZIP"}, answers({"NODELIST", "Desc", "", "n", "y", "y"}));
  EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("[FILESBBS? " + area_dir + " FILES.BBS]\n" + input_ended),
            std::string::npos)
      << r.out;
  // The move is not undone, and without an answer no FILES.BBS is written.
  EXPECT_EQ(node.list("FILES/Nodelist"), std::vector<std::string>{"FOO.ZIP"});
  EXPECT_EQ(node.attached_nodes(), (std::vector<int>{1, 2, 4}));
}

TEST_F(Hatch, AHatchTicThatCannotBeWrittenEndsWithExitCode2AndNoHatchticLine) {
  // A directory with that name cannot be replaced by a file, which makes the write fail without
  // any change of permissions.
  make_dirs(node.dir / "HATCH.TIC");
  ProgramResult r =
      node.hatch({"H", "C:\\UP\\FOO.ZIP"}, answers({"NODELIST", "Desc", "", "n", "n"}));
  EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
  EXPECT_TRUE(node.logged("Error writing HATCH.TIC into the current directory: nothing is "
                          "hatched !"))
      << r.out;
  EXPECT_FALSE(node.logged_part("[HATCHTIC"));
  EXPECT_TRUE(dir_exists(node.dir / "HATCH.TIC"));
  // The directory is still empty, so the TIC was not put inside it instead.
  EXPECT_EQ(list_dir(node.dir / "HATCH.TIC"), std::vector<std::string>{});
  // No temporary file is left behind; the node's lock file stays.
  for (const std::string& name : list_dir(node.dir.path))
    if (name != ".brindlex.lock") {
      EXPECT_NE(name[0], '.') << name;
    }
}

TEST_F(Hatch, AnExistingHatchTicIsReplaced) {
  // An old TIC with another area shows whether the new one replaces it or is merely added after
  // it.
  write_file(node.dir / "HATCH.TIC", "Area OLD\r\n");
  ProgramResult r =
      node.hatch({"H", "C:\\UP\\FOO.ZIP"}, answers({"NODELIST", "Desc", "", "n", "n"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(tic_value(hatch_tic(), "Area"), "NODELIST");
}

TEST_F(Hatch, TheDeferredHatchTicIsTossedIntoItsAreaAndSentToItsLinks) {
  ProgramResult r = node.hatch({"H", "C:\\UP\\FOO.ZIP"},
                               answers({"NODELIST", "Tossed later", "", "n", "n"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  // What HATCHTIC asks the sysop to do: both into the inbound.
  ASSERT_EQ(std::rename((node.dir / "HATCH.TIC").c_str(), (node.dir / "IN/HATCH.TIC").c_str()), 0);
  // The file gets the upper-case name on the way, as the File line of HATCH.TIC gives it.
  ASSERT_EQ(std::rename((node.dir / "UP/foo.zip").c_str(), (node.dir / "IN/FOO.ZIP").c_str()), 0);
  ProgramResult toss = node.run("F");
  ASSERT_EQ(toss.exit_code, 0) << toss.out << toss.err;

  EXPECT_EQ(read_file(node.dir / "FILES/Nodelist/FOO.ZIP"), zip_bytes);
  // The toss used up both the TIC and the file. It accepted the Pw and the Crc that the dialogue
  // had written, which ties the two halves together.
  EXPECT_TRUE(node.list("IN").empty());
  EXPECT_FALSE(dir_exists(node.dir / "BADTICS"));
  EXPECT_EQ(node.attached_nodes(), (std::vector<int>{1, 2, 4}));
  const std::string tic = node.tic_for("2:5020/1");
  EXPECT_EQ(tic_value(tic, "File"), "FOO.ZIP");
  EXPECT_EQ(tic_value(tic, "Desc"), "Tossed later");
  // The link's own password replaces the main address's one that HATCH.TIC carried, so that
  // password does not go out to a link.
  EXPECT_EQ(tic_value(tic, "Pw"), "UPPW");
  // The toss writes the description without asking, so a deferred hatch ends with the same kind of
  // entry as one that answers y to FILES.BBS.
  EXPECT_EQ(read_file(node.dir / "FILES/Nodelist/FILES.BBS"),
            crlf("FOO.ZIP      [00] Tossed later\n"));
}

}  // namespace
