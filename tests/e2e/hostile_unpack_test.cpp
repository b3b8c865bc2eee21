// Archives and descriptions from a hostile link: unpack bombs and scripts that never end are
// stopped without a description, names reach unzip literally, and control bytes of
// descriptions never reach FILES.BBS or a message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/hatch_node.h"
#include "tests/e2e/toss_node.h"

using namespace toss_e2e;
using namespace std::string_literals;

namespace {

/// Makes a ZIP archive of the entries (name, bytes) with zip(1) in `work`; `method` is zip's
/// -Z word ("deflate", "bzip2"). The files made for it are removed again.
std::string make_zip(const std::string& work,
                     const std::vector<std::pair<std::string, std::string>>& entries,
                     const std::string& method = "deflate") {
  make_dirs(work);
  ProgramRun zip;
  zip.program = "/usr/bin/env";
  zip.args = {"zip", "-q", "-X", "-Z", method, work + "/out.zip"};
  for (const auto& [name, bytes] : entries) {
    write_file(work + "/" + name, bytes);
    zip.args.push_back(name);
  }
  zip.cwd = work;
  ProgramResult r = run_program(zip);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string archive = read_file(work + "/out.zip");
  for (const std::string& name : list_dir(work)) std::remove((work + "/" + name).c_str());
  return archive;
}

/// A node whose NODELIST area describes files by `order` with the unpack script `script`.
struct UnpackNode : TossNode {
  explicit UnpackNode(const std::string& order, const std::string& script) {
    globals = "CommentFiles " + order + "\n";
    write_file(dir / "home/FIX_ID.BAT", script);
  }

  /// Delivers `file` with `bytes` from 2:5020/2 and tosses it.
  ProgramResult toss(TicSpec tic, const std::string& bytes) {
    setup();
    tic.crc = hex(own_crc(bytes));
    deliver(tic.file + ".TIC", tic, &bytes);
    return run();
  }

  std::string files_bbs() const { return read_file(dir / "FILES/NODELIST/FILES.BBS"); }

  /// The mails to 2:5020/4, which gets every file of NODELIST.
  std::vector<Mail> to_four() const {
    std::vector<Mail> out;
    for (const Mail& m : mails())
      if (m.header.destNode == 4) out.push_back(m);
    return out;
  }

  /// The TIC written for 2:5020/4.
  std::string tic_for_four() const {
    for (const std::string& name : list("TICS")) {
      const std::string text = read_file(dir / ("TICS/" + name));
      if (text.find("\r\nTo 2:5020/4\r\n") != std::string::npos) return text;
    }
    return "";
  }

  /// The log lines that hold `part`.
  std::vector<std::string> log_lines_with(const std::string& part) const {
    std::vector<std::string> out;
    for (const std::string& line : log())
      if (line.find(part) != std::string::npos) out.push_back(line);
    return out;
  }
};

std::string shipped_script() { return read_file(source_dir() + "/data/FIX_ID.BAT"); }

// ---------------------------------------------------------------------------------------------
// Bombs and scripts that never end

struct BombCase {
  const char* label;
  std::string archive;  ///< the bytes of BOMB.ZIP
  std::string script;   ///< FIX_ID.BAT
  std::vector<std::pair<std::string, std::string>> env;
  std::string logged;   ///< the reason in the one log line
};

TEST(HostileUnpack, ABombOrAScriptThatNeverEndsGivesNoDescriptionAndOneLogLine) {
  ASSERT_TRUE(file_exists("/usr/bin/zip") && file_exists("/usr/bin/unzip"))
      << "this test needs zip and unzip (apt-get install zip unzip)";
  TempDir work;
  const std::string zeros(16 << 20, '\0');
  const std::string deflated = make_zip(work / "z", {{"FILE_ID.DIZ", zeros}});
  const std::string bzipped = make_zip(work / "z", {{"FILE_ID.DIZ", zeros}}, "bzip2");
  ASSERT_LT(deflated.size(), 64u << 10);
  ASSERT_LT(bzipped.size(), 4u << 10);
  // A sysop's script without a size limit of its own: brindlex's limit stops unzip.
  const std::string plain_unzip = "unzip -p \"$1\" FILE_ID.DIZ > FILE_ID.DIZ 2>/dev/null\n";
  const std::string too_large = "FILE_ID.DIZ of ";
  const std::string stopped_by_size = "it was stopped by a file size limit";

  const std::vector<BombCase> cases = {
      {"deflate bomb, shipped script", deflated, shipped_script(), {}, stopped_by_size},
      {"bzip2 bomb, shipped script", bzipped, shipped_script(), {}, stopped_by_size},
      {"deflate bomb, script without a limit", deflated, plain_unzip,
       {{"BRINDLEX_UNPACK_FILE_KIB", "256"}}, "is larger than 65536 bytes: not taken"},
      {"script that writes past the limit itself", deflated,
       "exec head -c 1000000 /dev/zero > FILE_ID.DIZ\n", {{"BRINDLEX_UNPACK_FILE_KIB", "128"}},
       stopped_by_size},
      {"script that sleeps for ever", deflated, "sleep 600 &\nwhile :; do sleep 600; done\n",
       {{"BRINDLEX_UNPACK_SECONDS", "1"}}, "it ran for more than 1 s and was stopped"},
      {"script killed by a signal", deflated,
       "printf 'Half a description\\r\\n' > FILE_ID.DIZ\nkill -s SEGV $$\n", {},
       "it was ended by signal 11"},
  };
  for (const BombCase& c : cases) {
    SCOPED_TRACE(c.label);
    UnpackNode node("F", c.script);
    node.env = c.env;
    TicSpec tic;
    tic.file = "BOMB.ZIP";
    ProgramResult r = node.toss(tic, c.archive);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;

    // The file is stored and passed on; its entry holds nothing from the script.
    EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/BOMB.ZIP"), c.archive);
    EXPECT_EQ(node.attaches_to(4).size(), 2u);  // the file and its TIC
    EXPECT_EQ(node.files_bbs(), "BOMB.ZIP     [00] \r\n");
    EXPECT_EQ(node.files_bbs().find('\0'), std::string::npos);
    const std::vector<std::string> told = node.log_lines_with(c.logged);
    EXPECT_EQ(told.size(), 1u);
    for (const std::string& line : told)
      EXPECT_NE(line.find("FILES\\NODELIST\\BOMB.ZIP"), std::string::npos) << line;
    // Nothing of the script is left in the node's directory.
    for (const std::string& name : list_dir(node.dir.path))
      EXPECT_EQ(name.find("FILE_ID"), std::string::npos) << name;
  }
}

TEST(HostileUnpack, AScriptWithinItsLimitsStillDescribesTheFile) {
  UnpackNode node("F", "printf 'Tool 1.0\\r\\nSmall\\r\\n' > FILE_ID.DIZ\n");
  node.env = {{"BRINDLEX_UNPACK_SECONDS", "30"}, {"BRINDLEX_UNPACK_FILE_KIB", "1"}};
  TicSpec tic;
  tic.file = "TOOL.ZIP";
  ProgramResult r = node.toss(tic, "PK archive");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(node.files_bbs(), "TOOL.ZIP     [00] Tool 1.0\r\n+Small\r\n");
  EXPECT_TRUE(node.log_lines_with("gave no description").empty());
}

TEST(HostileUnpack, TheHatchsScriptRunsUnderTheSameLimitsAndItsTextIsShownClean) {
  struct Row {
    const char* label;
    std::string script;
    std::vector<std::string> ldesc;  ///< the hatched TIC's LDesc lines
    std::string entry;               ///< FILES.BBS
    std::string logged;
  };
  const std::vector<Row> rows = {
      {"script that sleeps for ever", "sleep 600\n", {}, "FOO.ZIP      [00] Short text\r\n",
       "HATCH_ID.BAT gave no description of C:\\UP\\FOO.ZIP: it ran for more than 1 s"},
      {"control bytes in FILE_ID.DIZ", "printf 'Tool\\033[31m\\000red\\r\\n' > FILE_ID.DIZ\n",
       {"Tool?[31m?red"}, "FOO.ZIP      [00] Tool?[31m?red\r\n", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    hatch_e2e::HatchNode node;
    node.env.emplace_back("BRINDLEX_UNPACK_SECONDS", "1");
    node.setup();
    write_file(node.dir / "home/HATCH_ID.BAT", row.script);
    write_file(node.dir / "UP/foo.zip", "PK\3\4 hatched archive");
    ProgramResult r = node.hatch(
        {"H", "C:\\UP\\FOO.ZIP"},
        hatch_e2e::answers({"NODELIST", "Short text", "", "y", "y", "y", "y"}));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(hatch_e2e::tic_values(node.tic_for("2:5020/1"), "LDesc"), row.ldesc);
    EXPECT_EQ(read_file(node.dir / "FILES/Nodelist/FILES.BBS"), row.entry);
    EXPECT_FALSE(file_exists(node.dir / "FILE_ID.DIZ"));
    if (!row.logged.empty()) {
      EXPECT_TRUE(node.logged_part(row.logged)) << row.logged;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Names handed to unzip, and control bytes of descriptions

struct DescriptionCase {
  const char* label;
  std::string order;
  TicSpec tic;
  std::string own_diz;                               ///< the archive's FILE_ID.DIZ, "" for none
  std::pair<std::string, std::string> neighbour;     ///< an archive in the area: name, its DIZ
  std::string entry;                                 ///< the FILES.BBS entry written
  std::string in_note;                               ///< what the covering note shows
};

TicSpec tic_of(const std::string& file, const std::string& desc = "Nodelist of this week",
               const std::vector<std::string>& extra = {}) {
  TicSpec tic;
  tic.file = file;
  tic.desc = desc;
  tic.extra = extra;
  return tic;
}

TEST(HostileUnpack, NamesReachUnzipLiterallyAndDescriptionsShowControlBytesAsQuestionMarks) {
  ASSERT_TRUE(file_exists("/usr/bin/zip") && file_exists("/usr/bin/unzip"))
      << "this test needs zip and unzip (apt-get install zip unzip)";
  const std::vector<DescriptionCase> cases = {
      {"bracket name, no FILE_ID.DIZ of its own", "F", tic_of("NODE[1].ZIP"), "",
       {"NODE1.ZIP", "Neighbour's text\r\n"}, "NODE[1].ZIP  [00] \r\n", ""},
      {"bracket class, a FILE_ID.DIZ of its own", "F", tic_of("[AB]X.ZIP"), "Own text\r\n",
       {"AX.ZIP", "Neighbour's text\r\n"}, "[AB]X.ZIP    [00] Own text\r\n", ""},
      {"negated class", "F", tic_of("NODE[!2].ZIP"), "Own text\r\n",
       {"NODE1.ZIP", "Neighbour's text\r\n"}, "NODE[!2].ZIP [00] Own text\r\n", ""},
      {"ESC sequence and TAB in Desc", "D", tic_of("A.ZIP", "\x1b[2J\x1b[5mBlink\tTab\x7f"),
       "", {}, "A.ZIP        [00] ?[2J?[5mBlink\tTab?\r\n", "?[2J?[5mBlink\tTab?"},
      {"control bytes in LDesc", "L",
       tic_of("B.ZIP", "Plain", {"LDesc First\x1b]0;title\x07", "LDesc \x01" "FLAGS KFS"}), "",
       {}, "B.ZIP        [00] First?]0;title?\r\n+?FLAGS KFS\r\n", "?FLAGS KFS"},
      {"NUL and ESC in FILE_ID.DIZ", "F", tic_of("C.ZIP"),
       "Tool\0\x1b[31mred\r\nsecond\tline\r\n"s, {},
       "C.ZIP        [00] Tool??[31mred\r\n+second\tline\r\n", ""},
  };
  for (const DescriptionCase& c : cases) {
    SCOPED_TRACE(c.label);
    UnpackNode node(c.order, shipped_script());
    TempDir work;
    const std::string archive =
        c.own_diz.empty() ? make_zip(work / "z", {{"README.TXT", "read me"}})
                          : make_zip(work / "z", {{"FILE_ID.DIZ", c.own_diz}});
    if (!c.neighbour.first.empty())
      write_file(node.dir / ("FILES/NODELIST/" + c.neighbour.first),
                 make_zip(work / "z", {{"FILE_ID.DIZ", c.neighbour.second}}));
    ProgramResult r = node.toss(c.tic, archive);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    EXPECT_EQ(read_file(node.dir / ("FILES/NODELIST/" + c.tic.file)), archive);
    EXPECT_EQ(node.files_bbs(), c.entry);
    // The TIC that goes on carries the texts as the peer sent them.
    const std::string forwarded = node.tic_for_four();
    EXPECT_NE(forwarded.find("\r\nDesc " + c.tic.desc + "\r\n"), std::string::npos) << forwarded;
    for (const std::string& line : c.tic.extra)
      EXPECT_NE(forwarded.find("\r\n" + line + "\r\n"), std::string::npos) << forwarded;
    if (c.in_note.empty()) continue;
    const std::vector<Mail> mails = node.to_four();
    ASSERT_FALSE(mails.empty());
    bool shown = false;
    for (const Mail& m : mails) {
      shown = shown || m.text.find(c.in_note) != std::string::npos;
      EXPECT_EQ(m.raw.find('\x1b'), std::string::npos) << m.text;
    }
    EXPECT_TRUE(shown) << mails[0].text;
  }
}

}  // namespace
