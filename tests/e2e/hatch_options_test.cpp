// The hatch from a script: every answer given as an option, and the checks that end a hatch
// before its file moves, logged, with the file left where it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/e2e/hatch_node.h"

using namespace hatch_e2e;

namespace {

// The length must match the literal: 4 bytes of signature, 16 of text, CR LF, then 0x1A and 0xFF
// make 24. The last four bytes would show a copy that translates line ends, stops at an
// end-of-file character or mishandles bytes above 127.
const std::string zip_bytes = std::string("PK\3\4 hatched archive\r\n\x1a\xff", 24);

/// What a hatch leaves behind that its answers decide.
struct Outcome {
  int exit_code = -1;
  std::string tic;        ///< the TIC sent to 2:5020/2, its Path lines left out
  std::string hatch_tic;  ///< HATCH.TIC
  std::vector<std::string> up, area;
  std::string files_bbs;
};

// Covers every field of Outcome. A field added to the struct has to be added here as well, or a
// difference in it passes unnoticed, and in the stream operator below, or a failure does not show
// it.
bool operator==(const Outcome& a, const Outcome& b) {
  return a.exit_code == b.exit_code && a.tic == b.tic && a.hatch_tic == b.hatch_tic &&
         a.up == b.up && a.area == b.area && a.files_bbs == b.files_bbs;
}

// EXPECT_EQ prints both outcomes through this operator when they differ, so each part is labelled
// and the lists are written on one line.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "exit " << o.exit_code << "\nTIC:\n" << o.tic << "HATCH.TIC:\n" << o.hatch_tic << "UP:";
  for (const std::string& n : o.up) os << " " << n;
  os << "\narea:";
  for (const std::string& n : o.area) os << " " << n;
  return os << "\nFILES.BBS:\n" << o.files_bbs << "\n";
}

// Path lines carry a time, so the TICs of two separate runs may differ in them though the answers
// were the same. Only lines that start with "Path " are dropped; the others keep their order and
// all get a plain LF.
std::string without_path_lines(const std::string& tic) {
  std::string out;
  for (const std::string& line : lines_of(tic))
    if (line.rfind("Path ", 0) != 0) out += line + "\n";
  return out;
}

/// A fresh node with C:\UP\FOO.ZIP and, when `old_file`, C:\Files\Nodelist\OLD.ZIP.
struct OptionNode : HatchNode {
  // The node is set up first and its files are added after that. The archive is stored as foo.zip
  // while the tests ask for FOO.ZIP, so each hatch also has to find a name whose letter case
  // differs on disk.
  explicit OptionNode(bool old_file) {
    setup();
    write_file(dir / "UP/foo.zip", zip_bytes);
    if (old_file) write_file(dir / "FILES/Nodelist/OLD.ZIP", "old");
  }
  // Reads the node's directories as they are now, so it is called once the hatch has returned; `r`
  // supplies only the exit code.
  Outcome outcome(const ProgramResult& r) const {
    Outcome o;
    o.exit_code = r.exit_code;
    // Gives an empty text when 2:5020/2 got no TIC. Two nodes that both sent nothing agree here,
    // and the remaining fields then have to show the difference.
    o.tic = without_path_lines(tic_for("2:5020/2"));
    o.hatch_tic = read_file(dir / "HATCH.TIC");
    o.up = list("UP");
    o.area = list("FILES/Nodelist");
    o.files_bbs = read_file(dir / "FILES/Nodelist/FILES.BBS");
    return o;
  }
};

// Runs each hatch twice on separate fresh nodes, once through the dialogue and once by options,
// and expects the same Outcome. The dialogue's result is the yardstick, so no expected TIC or
// FILES.BBS is spelled out here.
TEST(HatchOptions, EachOptionGivesWhatTheDialoguesAnswerGives) {
  struct Row {
    std::string what;
    std::vector<std::string> options;  ///< after "H C:\UP\FOO.ZIP --area NODELIST"
    std::vector<std::string> answers;  ///< the dialogue's, from AREA on ("" is Enter)
    // Needed by the rows that replace something: OLD.ZIP must exist for the name or wildcard to
    // match, and the dialogue then asks one question more.
    bool old_file = false;
  };
  // The number of answers follows the questions that come up. Plain Enter throughout takes seven:
  // AREA, DESC, RPLC, EXDIZ?, FIXNOW?, MOVEDEST? and FILESBBS?. A replaced file adds DELETE? after
  // RPLC, and "n" to MOVEDEST? adds COPYDEST?, so "all at once" has nine. With --later the
  // dialogue ends at the "n" to FIXNOW?, the fifth. One answer too many or too few shifts all that
  // follow it.
  const std::vector<Row> rows = {
      {"no option: the dialogue's defaults", {}, {"NODELIST", "", "", "", "", "", ""}},
      {"area in any letter case", {}, {"nodelist", "", "", "", "", "", ""}},
      {"desc", {"--desc", "Weekly nodelist"}, {"NODELIST", "Weekly nodelist", "", "", "", "", ""}},
      {"replaces: the old file is kept, as DELETE? says by default",
       {"--replaces=OLD.ZIP"},
       {"NODELIST", "", "OLD.ZIP", "", "", "", "", ""},
       true},
      {"later", {"--later"}, {"NODELIST", "", "", "", "n"}},
      {"keep", {"--keep"}, {"NODELIST", "", "", "", "", "n", "y", ""}},
      {"no FILES.BBS", {"--no-files-bbs"}, {"NODELIST", "", "", "", "", "", "n"}},
      {"all at once",
       {"--desc", "Day 005", "--replaces", "OLD.*", "--keep", "--no-files-bbs"},
       {"NODELIST", "Day 005", "OLD.*", "", "", "", "n", "y", "n"},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OptionNode dialogue(row.old_file);
    const ProgramResult asked = dialogue.hatch({"H", "C:\\UP\\FOO.ZIP"}, answers(row.answers));
    const Outcome expected = dialogue.outcome(asked);
    // Without this check, a dialogue that failed could match a scripted run that failed in the
    // same way, and the row would pass without any hatch.
    ASSERT_TRUE(expected.exit_code == 0) << asked.out;

    OptionNode scripted(row.old_file);
    // The row's text is more than a label: the one that begins with "area" gets the tag in lower
    // case. Rewording it would silently drop that case.
    std::vector<std::string> args = {"H", "C:\\UP\\FOO.ZIP", "--area",
                                     row.what.rfind("area", 0) == 0 ? "nodelist" : "NODELIST"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    // Standard input is empty, so a question asked by mistake finds no answer to read.
    const ProgramResult r = scripted.hatch(args, "");
    EXPECT_EQ(scripted.outcome(r), expected) << r.out;
    // Nothing is asked: no question and no end of input awaited.
    for (const char* question : {"[AREA]", "[DESC]", "[EXDIZ?]", "[FIXNOW?]", "[MOVEDEST?",
                                 "[FILESBBS?", "Input ended"})
      EXPECT_EQ(r.out.find(question), std::string::npos) << question << "\n" << r.out;
  }
}

// Each row hatches a real zip archive, because the description has to be taken out of a
// FILE_ID.DIZ packed inside it.
TEST(HatchOptions, DescFromDizTakesTheArchivesFileIdDizAndLdescTheLinesGiven) {
  struct Row {
    std::vector<std::string> options;
    std::string desc;
    std::vector<std::string> ldesc;
  };
  // @DIZ, in either letter case, makes the first line of FILE_ID.DIZ the Desc, and all its lines,
  // the first included, become LDesc. Lines given by --ldesc are added after them. With a Desc of
  // its own, --ldesc replaces the archive's lines, as "One" and "Two" show; without --ldesc those
  // lines are still used.
  for (const Row& row :
       {Row{{"--desc", "@DIZ"}, "Nodelist 2:5020", {"Nodelist 2:5020", "Day 005"}},
        Row{{"--desc", "@diz", "--ldesc", "Mirror"}, "Nodelist 2:5020",
            {"Nodelist 2:5020", "Day 005", "Mirror"}},
        Row{{"--desc", "Short", "--ldesc", "One", "--ldesc", "Two"}, "Short", {"One", "Two"}},
        Row{{"--desc", "Short"}, "Short", {"Nodelist 2:5020", "Day 005"}}}) {
    SCOPED_TRACE(row.options.back());
    HatchNode node;
    node.setup();
    write_file(node.dir / "home/HATCH_ID.BAT", read_file(source_dir() + "/data/HATCH_ID.BAT"));
    write_file(node.dir / "src/FILE_ID.DIZ", "Nodelist 2:5020\r\nDay 005\r\n");
    ProgramRun zip;
    // env looks zip up in the PATH, so the test needs zip installed and stops at the assertion
    // below when it is not.
    zip.program = "/usr/bin/env";
    zip.args = {"zip", "-q", "-X", node.dir / "UP/nodelist.zip", "FILE_ID.DIZ"};
    // Zipping from inside src stores the entry as plain FILE_ID.DIZ, with no directory in front.
    zip.cwd = node.dir / "src";
    ASSERT_EQ(run_program(zip).exit_code, 0);
    // Read before the hatch, since without --keep the file is moved out of UP.
    const std::string archive = read_file(node.dir / "UP/nodelist.zip");

    std::vector<std::string> args = {"H", "C:\\UP\\NODELIST.ZIP", "--area", "NODELIST"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const ProgramResult r = node.hatch(args, "");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string tic = node.tic_for("2:5020/2");
    EXPECT_EQ(tic_value(tic, "Desc"), row.desc);
    EXPECT_EQ(tic_values(tic, "LDesc"), row.ldesc);
    EXPECT_EQ(read_file(node.dir / "FILES/Nodelist/NODELIST.ZIP"), archive);
    // The hatch runs with the node directory as its current directory, so an extracted FILE_ID.DIZ
    // that was not removed would be found here.
    EXPECT_FALSE(file_exists(node.dir / "FILE_ID.DIZ"));
  }
}

/// Every refusal, in the dialogue as from a script: exit code 2, its line in the log, the file
/// where it was, nothing written for the links.
TEST(HatchOptions, ARefusedHatchLogsItsLineAndLeavesTheFileInPlace) {
  struct Row {
    std::string what;
    std::vector<std::string> args;  ///< after "H"
    std::string answers;
    std::string logged;
  };
  const std::string name = "C:\\UP\\FOO.ZIP";
  // Several refusals come in pairs, by option and "asked", and both must log the same line. "desc
  // in pieces" is what an unquoted text becomes: "Weekly" is the value of --desc and "nodelist" is
  // left over. The description of 80 characters is one over the limit of 79.
  const std::vector<Row> rows = {
      {"unknown option", {name, "--area", "NODELIST", "--force"}, "",
       "Unknown hatch option --force. Nothing is done."},
      {"missing value", {name, "--desc", "Weekly", "--area"}, "",
       "The hatch option --area needs a value. Nothing is done."},
      {"option without --area", {name, "--later"}, "y\n",
       "The hatch option --later needs --area. Nothing is done."},
      {"desc in pieces", {name, "--area", "NODELIST", "--desc", "Weekly", "nodelist"}, "",
       "Unexpected word nodelist after the file to hatch. Nothing is done."},
      {"no file", {"--area", "NODELIST"}, "", "A hatch with --area needs the file to hatch. "
                                              "Nothing is done."},
      {"missing area", {name, "--area", "NOSUCH"}, "", "[ANOTFOUND NOSUCH]"},
      {"missing area, asked", {name}, "nosuch\n", "[ANOTFOUND NOSUCH]"},
      {"missing file", {"C:\\UP\\MISSING.ZIP", "--area", "NODELIST"}, "",
       "[FNOTFOUND C:\\UP\\MISSING.ZIP]"},
      {"missing file, asked", {}, "C:\\UP\\MISSING.ZIP\n", "[FNOTFOUND C:\\UP\\MISSING.ZIP]"},
      {"unreadable file", {"C:\\UP\\MEM.ZIP", "--area", "NODELIST"}, "",
       "Cannot hatch C:\\UP\\MEM.ZIP: C:\\UP\\MEM.ZIP cannot be read. Nothing is moved or sent."},
      {"unreadable file, asked", {"C:\\UP\\MEM.ZIP"}, "NODELIST\n",
       "Cannot hatch C:\\UP\\MEM.ZIP: C:\\UP\\MEM.ZIP cannot be read. Nothing is moved or sent."},
      {"name the toss refuses", {"C:\\UP\\NOTES.TIC", "--area", "NODELIST"}, "",
       "The file name NOTES.TIC cannot be hatched: it is the name of a TIC."},
      {"desc over 79 characters", {name, "--area", "NODELIST", "--desc", std::string(80, 'd')},
       "", "Cannot hatch C:\\UP\\FOO.ZIP: the text of --desc is longer than 79 characters. "
           "Nothing is moved or sent."},
      {"replaces with a directory", {name, "--area", "NODELIST", "--replaces", "..\\X.ZIP"}, "",
       "Cannot hatch C:\\UP\\FOO.ZIP: --replaces ..\\X.ZIP must name files of the area directory "
       "(wildcards are fine, a drive or directory is not). Nothing is moved or sent."},
      {"no FILE_ID.DIZ for @DIZ", {name, "--area", "NODELIST", "--desc", "@DIZ"}, "",
       "Cannot hatch C:\\UP\\FOO.ZIP: --desc @DIZ found no FILE_ID.DIZ in it. Nothing is moved "
       "or sent."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HatchNode node;
    node.setup();
    write_file(node.dir / "UP/foo.zip", zip_bytes);
    // The file really exists, so the row for NOTES.TIC is refused for its name and not because
    // nothing was found.
    write_file(node.dir / "UP/notes.tic", zip_bytes);
    // Running as root, a file cannot be made unreadable; this one opens but every read fails.
    ASSERT_EQ(symlink("/proc/self/mem", (node.dir / "UP/mem.zip").c_str()), 0);
    std::vector<std::string> args = {"H"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const ProgramResult r = node.hatch(args, row.answers);
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_TRUE(node.logged(row.logged)) << r.out;
    // The refusal must also reach the screen, in the same words as the log.
    EXPECT_NE(r.out.find(row.logged), std::string::npos) << r.out;
    EXPECT_EQ(read_file(node.dir / "UP/foo.zip"), zip_bytes);
    // All three files are made for every row, so one list serves them all. The names in lower case
    // also show that nothing was renamed.
    EXPECT_EQ(node.list("UP"), (std::vector<std::string>{"foo.zip", "mem.zip", "notes.tic"}));
    EXPECT_FALSE(file_exists(node.dir / "HATCH.TIC"));
    EXPECT_TRUE(node.mails().empty());
    EXPECT_TRUE(node.list("TICS").empty());
    // Nothing in this test creates the area directory, so finding it would mean that the hatch had
    // begun its work before it refused.
    EXPECT_FALSE(dir_exists(node.dir / "FILES/Nodelist"));
  }
}

}  // namespace

namespace {

/// The help names every hatch option and quotes its DOS path, and is shown to its last line
/// (the catalogue holds a text of at most 1,023 characters).
TEST(HatchOptions, TheHelpListsTheOptionsAndQuotesItsPath) {
  HatchNode node;
  node.setup();
  // The constructor put the tagged catalogue here. It is overwritten before the program starts, so
  // that the help is checked against the shipped texts.
  write_file(node.dir / "home/brindlex.msg", read_file(source_dir() + "/data/brindlex.msg"));
  const ProgramResult r = node.hatch({"?"}, "");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The last string includes its line feed, so a help text cut off anywhere before the end of that
  // line fails.
  for (const char* text : {"--area TAG", "--desc TEXT", "@DIZ", "--ldesc TEXT", "--replaces NAME",
                           "--later", "--keep", "--no-files-bbs", "H 'C:\\UPLOAD\\NEWFILE.ZIP'",
                           "read from the current directory.\n"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

}  // namespace
