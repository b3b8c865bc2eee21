#include "robot/echo/describe.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "robot/echo/echo_run.h"
#include "robot/platform/dos.h"
#include "tests/support/test_support.h"

namespace {

/// A scratch directory whose path holds no dot, so that the first dot of an archive path is
/// the one the test puts there.
struct PlainDir {
  std::string path;
  PlainDir() {
    // mkdtemp replaces the six X in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/bxdescXXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
  }
  ~PlainDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor, which would
    // end the test program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  // Gives a host path with forward slashes; what goes into the settings or the area is turned into
  // a DOS path by dos_from_host.
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

const char* const test_catalogue = "test catalogue\nADDINGDESC \"Adding description to %s\"\n";

/// A node with an area directory, a home directory for the batch files and a working directory.
struct DescribeNode {
  PlainDir root;
  RunRecords run_records;
  EchoRun& run = run_records.echo;
  TicRecord tic;
  AreaRecord area;
  // Ends in a backslash, because add_description puts the file name straight behind it.
  std::string area_dir;

  DescribeNode() {
    for (const char* sub : {"AREA", "HOME", "WORK"}) make_dirs(root / sub);
    run.base.catalogue.loaded = true;
    run.base.catalogue.catalogue_text = test_catalogue;
    run.base.settings.home_dir = dos_from_host(root / "HOME") + "\\";
    run.base.settings.log_file = dos_from_host(root / "brindlex.log");
    area_dir = dos_from_host(root / "AREA") + "\\";
    tic.file = "FILE.ZIP";
    tic.desc = "Short description";
    write_file(root / "AREA/FILE.ZIP", "zip bytes");
  }

  /// A FIX_ID.BAT (or HATCH_ID.BAT) that records its arguments and, when ROOT/diz.src exists,
  /// leaves it as FILE_ID.DIZ in the current directory.
  void write_batch(const std::string& prefix = "FIX") {
    // The script is written in shell syntax. It stores its two arguments, the archive path and the
    // extension, in "args", so a test can tell what was passed and, by the file's absence, that
    // nothing was run. FILE_ID.DIZ is left in whatever directory is current.
    write_file(root / ("HOME/" + prefix + "_ID.BAT"),
               "printf '%s\\n%s\\n' \"$1\" \"$2\" > '" + root.path + "/args'\n"
               "if [ -f '" + root.path + "/diz.src' ]; then cat '" + root.path +
                   "/diz.src' > FILE_ID.DIZ; fi\n");
  }

  // Calling this with an empty text still creates diz.src, so the script leaves an empty
  // FILE_ID.DIZ. That is a different case from not calling it, where no file appears at all.
  void set_diz(const std::string& bytes) { write_file(root / "diz.src", bytes); }

  std::string log() const { return read_file(root / "brindlex.log"); }
};

// ---------------------------------------------------------------------------------------------
// The description order

struct OrderCase {
  const char* label;
  // Used when it is not empty; otherwise comment_sources, the node's general order, applies.
  const char* add_comment;
  const char* comment_sources;
  TextList ldesc;
  const char* desc;
  std::optional<std::string> diz;  ///< what the batch file leaves as FILE_ID.DIZ
  // The whole list file as it is on disk, with CR LF ends; nullopt when the order must leave no
  // list at all.
  std::optional<std::string> entry;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.label; }

class DescriptionOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DescriptionOrder, EntryFromTheFirstSourceFound) {
  const OrderCase& c = GetParam();
  DescribeNode node;
  InDirectory cwd(node.root / "WORK");
  node.write_batch();
  if (c.diz) node.set_diz(*c.diz);
  node.area.add_comment = c.add_comment;
  node.run.base.settings.comment_sources = c.comment_sources;
  node.tic.ldesc = c.ldesc;
  node.tic.desc = c.desc;
  add_description(node.run, node.tic, node.area_dir, node.area);

  const std::string list = node.root / "AREA/FILES.BBS";
  if (c.entry) {
    EXPECT_EQ(read_file(list), *c.entry);
    EXPECT_NE(node.log().find("Adding description to " + node.area_dir + "FILES.BBS\r\n"),
              std::string::npos);
  } else {
    EXPECT_FALSE(file_exists(list));
    EXPECT_EQ(node.log().find("Adding description"), std::string::npos);
  }
  EXPECT_FALSE(file_exists(node.root / "WORK/FILE_ID.DIZ"));
}

const TextList three = {"one", "two", "three"};

INSTANTIATE_TEST_SUITE_P(
    Orders, DescriptionOrder,
    ::testing::Values(
        OrderCase{"LdWithLdesc", "LD", "", three, "Short", {},
                  "FILE.ZIP     [00] one\r\n+two\r\n+three\r\n"},
        OrderCase{"LdWithoutLdesc", "LD", "", {}, "Short", {}, "FILE.ZIP     [00] Short\r\n"},
        OrderCase{"DWithEmptyDesc", "D", "", three, "", {}, "FILE.ZIP     [00] \r\n"},
        OrderCase{"LnWithoutLdesc", "LN", "", {}, "Short", {}, std::nullopt},
        OrderCase{"LnWithLdesc", "LN", "", {"only"}, "Short", {}, "FILE.ZIP     [00] only\r\n"},
        OrderCase{"NlNeverWrites", "NL", "", three, "Short", {}, std::nullopt},
        OrderCase{"UnknownLetterIsHeadAlone", "X", "", three, "Short", {},
                  "FILE.ZIP     [00] \r\n"},
        OrderCase{"NoSourceLetterIsHeadAlone", "QRS", "", three, "Short", {},
                  "FILE.ZIP     [00] \r\n"},
        OrderCase{"EmptyOrderIsHeadAlone", "", "", three, "Short", {}, "FILE.ZIP     [00] \r\n"},
        OrderCase{"LongLdescLineKeptToALine", "L", "", {std::string(200, 'l'), "two"}, "", {},
                  "FILE.ZIP     [00] " + std::string(127, 'l') + "\r\n+two\r\n"},
        OrderCase{"LowerCaseOrder", "ld", "", three, "Short", {},
                  "FILE.ZIP     [00] one\r\n+two\r\n+three\r\n"},
        OrderCase{"NinthLetterUsed", "XXXXXXXXD", "", {}, "Short", {},
                  "FILE.ZIP     [00] Short\r\n"},
        OrderCase{"TenthLetterNeverUsed", "XXXXXXXXXD", "", {}, "Short", {},
                  "FILE.ZIP     [00] \r\n"},
        OrderCase{"GlobalOrderWhenAreaHasNone", "", "d", three, "Short", {},
                  "FILE.ZIP     [00] Short\r\n"},
        OrderCase{"AreaOrderBeforeGlobal", "L", "D", three, "Short", {},
                  "FILE.ZIP     [00] one\r\n+two\r\n+three\r\n"},
        OrderCase{"FileIdDiz", "FD", "", three, "Short", "Great tool\r\nfor all\r\n",
                  "FILE.ZIP     [00] Great tool\r\n+for all\r\n"},
        OrderCase{"NoFileIdDizGoesOn", "FD", "", three, "Short", {},
                  "FILE.ZIP     [00] Short\r\n"},
        OrderCase{"EmptyFileIdDizCounts", "FD", "", three, "Short", "",
                  "FILE.ZIP     [00] \r\n"}),
    [](const ::testing::TestParamInfo<OrderCase>& row) { return row.param.label; });

// FILE.ZIP is padded from 8 to 12 characters and " [00] " adds 6, which makes 18; CR LF brings the
// entry to 20. LONGFILENAME.ZIP has 16 characters and gets no padding, so its text starts further
// right.
TEST(AddDescription, HeadIsEighteenCharactersAndALongNameIsWrittenWhole) {
  DescribeNode node;
  node.area.add_comment = "D";
  node.tic.desc = "";
  add_description(node.run, node.tic, node.area_dir, node.area);
  std::string entry = read_file(node.root / "AREA/FILES.BBS");
  EXPECT_EQ(entry.size(), 20u);
  EXPECT_EQ(entry.substr(18), "\r\n");

  node.tic.file = "LONGFILENAME.ZIP";
  node.tic.desc = "x";
  add_description(node.run, node.tic, node.area_dir, node.area);
  EXPECT_EQ(read_file(node.root / "AREA/FILES.BBS"),
            "FILE.ZIP     [00] \r\nLONGFILENAME.ZIP [00] x\r\n");
}

// With files_bbs set, the entry goes behind the old one in that list, and no FILES.BBS may appear
// beside it.
TEST(AddDescription, ExistingListGetsTheEntryAtItsEnd) {
  DescribeNode node;
  node.area.files_bbs = "DESCRIPT.ION";
  node.area.add_comment = "D";
  write_file(node.root / "AREA/DESCRIPT.ION", "OLD.ZIP      [00] old\r\n");
  add_description(node.run, node.tic, node.area_dir, node.area);
  EXPECT_EQ(read_file(node.root / "AREA/DESCRIPT.ION"),
            "OLD.ZIP      [00] old\r\nFILE.ZIP     [00] Short description\r\n");
  EXPECT_FALSE(file_exists(node.root / "AREA/FILES.BBS"));
  EXPECT_NE(node.log().find("Adding description to " + node.area_dir + "DESCRIPT.ION"),
            std::string::npos);
}

// The limit of 127 applies to each line and not to the entry as a whole. These lines have 121 or
// 122 characters, so none is cut, and the 60 of them with head, "+" signs and line ends come to
// 7,507 bytes.
TEST(AddDescription, LongEntryIsNeverCut) {
  DescribeNode node;
  node.area.add_comment = "L";
  for (int i = 0; i < 60; ++i) node.tic.ldesc.push_back(std::to_string(i) + std::string(120, 'y'));
  add_description(node.run, node.tic, node.area_dir, node.area);
  std::string entry = read_file(node.root / "AREA/FILES.BBS");
  EXPECT_GT(entry.size(), 3000u);
  // Looks for the last line with its end, since a cut anywhere would lose it first.
  EXPECT_NE(entry.find("\r\n+59" + std::string(120, 'y') + "\r\n"), std::string::npos);
}

TEST(AddDescription, ListThatCannotBeWrittenIsLoggedAndNotAnnounced) {
  DescribeNode node;
  node.area.add_comment = "D";
  // A directory with the list's name makes the append fail for any user, root included, which
  // removing write permission would not.
  make_dirs(node.root / "AREA/FILES.BBS");
  add_description(node.run, node.tic, node.area_dir, node.area);
  const std::string log = node.log();
  EXPECT_NE(log.find("Error writing description list " + node.area_dir + "FILES.BBS !\r\n"),
            std::string::npos)
      << log;
  // The announcement comes after the write has succeeded, so a failure must leave the error
  // message alone in the log.
  EXPECT_EQ(log.find("Adding description"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// FILE_ID.DIZ

TextList numbered_lines(int count, std::size_t width) {
  // The width must be at least the length of "line N ", or the subtraction below wraps around and
  // the string constructor throws. The number in each line shows which one is missing when a
  // comparison fails.
  TextList lines;
  for (int i = 0; i < count; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    line += std::string(width - line.size(), 'z');
    lines.push_back(line);
  }
  return lines;
}

// Puts the end behind the last line too, so that 100 lines of 29 characters with "\n" make exactly
// 3,000 bytes.
std::string joined(const TextList& lines, const std::string& end) {
  std::string out;
  for (const std::string& line : lines) out += line + end;
  return out;
}

// The bytes the script leaves as FILE_ID.DIZ, and the lines that must be appended for them.
struct DizCase {
  const char* label;
  std::string bytes;
  TextList lines;
};

std::vector<DizCase> diz_cases() {
  // 3,000 bytes of 30-byte lines: 83 whole lines fit in 2,500 bytes, then 10 bytes of line 84.
  TextList long_file = numbered_lines(100, 29);
  TextList first_2500(long_file.begin(), long_file.begin() + 83);
  first_2500.push_back(long_file[83].substr(0, 10));
  // Ctrl-Z ends the text wherever it stands, as in DOS text files. A final line without its end
  // counts all the same, an empty file gives one empty line, and a long line is cut to 127
  // characters. In the literals the letter behind \x1A must not be a hex digit, or the compiler
  // would read it as part of the escape.
  return {
      {"ThreeThousandBytes", joined(long_file, "\n"), first_2500},
      {"LfLineEnds", "Great tool\nfor all\n", {"Great tool", "for all"}},
      {"CrLfLineEnds", "Great tool\r\nfor all\r\n", {"Great tool", "for all"}},
      {"CtrlZEndsTheText", "Great tool\r\nfor all\r\n\x1Ahidden\r\n", {"Great tool", "for all"}},
      {"CtrlZInsideALine", "Great\x1Atool\r\n", {"Great"}},
      {"NoFinalLineEnd", "Great tool\nfor all", {"Great tool", "for all"}},
      {"EmptyLinesKept", "a\n\nb\n", {"a", "", "b"}},
      {"EmptyFile", "", {""}},
      {"LongLine", std::string(200, 'w') + "\n", {std::string(127, 'w')}},
  };
}

void PrintTo(const DizCase& c, std::ostream* os) { *os << c.label; }

class FileIdDiz : public ::testing::TestWithParam<DizCase> {};

TEST_P(FileIdDiz, LinesOfTheFirst2500Bytes) {
  const DizCase& c = GetParam();
  DescribeNode node;
  InDirectory cwd(node.root / "WORK");
  node.write_batch();
  node.set_diz(c.bytes);
  std::string archive = node.area_dir + "FILE.ZIP";
  // Starts with a line already present, to show that the new ones are appended and the earlier
  // contents stay.
  TextList lines = {"before"};
  extract_file_id_diz(node.run, "FIX", archive, lines);
  TextList expected = {"before"};
  expected.insert(expected.end(), c.lines.begin(), c.lines.end());
  EXPECT_EQ(lines, expected);
  EXPECT_FALSE(file_exists(node.root / "WORK/FILE_ID.DIZ"));
}

INSTANTIATE_TEST_SUITE_P(Contents, FileIdDiz, ::testing::ValuesIn(diz_cases()),
                         [](const ::testing::TestParamInfo<DizCase>& row) {
                           return row.param.label;
                         });

// The first dot of the whole path counts, here the one in the directory name. "files.new\arc.zip"
// therefore gives the extension "NEW\ARC.ZIP", and the path itself is upper-cased from that dot
// on.
TEST(FileIdDizCommand, ExtensionIsEverythingBehindTheFirstDot) {
  DescribeNode node;
  InDirectory cwd(node.root / "WORK");
  node.write_batch();
  write_file(node.root / "files.new/arc.zip", "zip bytes");
  // Works because the scratch path holds no dot; one there would move the first dot, and with it
  // the extension, further to the front.
  const std::string dir = dos_from_host(node.root.path);
  std::string archive = dir + "\\files.new\\arc.zip";
  TextList lines;
  extract_file_id_diz(node.run, "FIX", archive, lines);
  EXPECT_EQ(archive, dir + "\\files.NEW\\ARC.ZIP");
  // The first argument arrives as a host path spelled as on disk, although the caller's text is
  // upper-cased by then. The second is passed on as plain text, backslash included.
  EXPECT_EQ(read_file(node.root / "args"), node.root / "files.new/arc.zip\nNEW\\ARC.ZIP\n");
  EXPECT_TRUE(lines.empty());
}

// The prefix alone chooses the batch file. The archive is given relative to the current directory
// and reaches the script as a full path.
TEST(FileIdDizCommand, HatchPrefixRunsHatchBatch) {
  DescribeNode node;
  InDirectory cwd(node.root / "WORK");
  node.write_batch("HATCH");
  node.set_diz("From the hatch\n");
  std::string archive = "file.zip";
  write_file(node.root / "WORK/file.zip", "zip bytes");
  TextList lines;
  extract_file_id_diz(node.run, "HATCH", archive, lines);
  EXPECT_EQ(archive, "file.ZIP");
  EXPECT_EQ(read_file(node.root / "args"), node.root / "WORK/file.zip\nZIP\n");
  EXPECT_EQ(lines, (TextList{"From the hatch"}));
}

// Without a dot the function returns before anything else, so a FILE_ID.DIZ that happens to be
// there is neither read nor deleted.
TEST(FileIdDizCommand, PathWithoutDotRunsNothing) {
  DescribeNode node;
  InDirectory cwd(node.root / "WORK");
  node.write_batch();
  write_file(node.root / "WORK/FILE_ID.DIZ", "left over\n");
  std::string archive = node.area_dir + "README";
  TextList lines;
  extract_file_id_diz(node.run, "FIX", archive, lines);
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(file_exists(node.root / "args"));
  EXPECT_TRUE(file_exists(node.root / "WORK/FILE_ID.DIZ"));
}

// The read does not depend on the script's success. The name is matched in either letter case, for
// reading as well as for deleting, so WORK ends up empty.
TEST(FileIdDizCommand, LeftOverFileIdDizInAnyCaseIsReadAndDeleted) {
  DescribeNode node;
  InDirectory cwd(node.root / "WORK");
  // No batch file at all: the command fails, the file some other program left is used.
  write_file(node.root / "WORK/file_id.diz", "left over\n");
  std::string archive = node.area_dir + "FILE.ZIP";
  TextList lines;
  extract_file_id_diz(node.run, "FIX", archive, lines);
  EXPECT_EQ(lines, (TextList{"left over"}));
  EXPECT_TRUE(list_dir(node.root / "WORK").empty());
}

// The two directory names of 60 letters bring the host path to 153 characters, beyond the 127
// bytes DOS allows for a command tail. The arguments must still arrive whole.
TEST(FileIdDizCommand, LongCommandLineRunsAllTheSame) {
  DescribeNode node;
  InDirectory cwd(node.root / "WORK");
  node.write_batch();
  node.set_diz("deep\n");
  const std::string deep = "AREA/" + std::string(60, 'p') + "/" + std::string(60, 'q');
  write_file(node.root / (deep + "/FILE.ZIP"), "zip bytes");
  std::string archive = dos_from_host(node.root / deep) + "\\FILE.ZIP";
  TextList lines;
  extract_file_id_diz(node.run, "FIX", archive, lines);
  EXPECT_EQ(lines, (TextList{"deep"}));
  EXPECT_EQ(read_file(node.root / "args"), node.root / (deep + "/FILE.ZIP\nZIP\n"));
}

// A real archive and a real unpacker: the batch file calls Debian's unzip.
TEST(FileIdDizZip, UnzipLeavesFileIdDizInEitherCase) {
  // Asserts rather than expects, since the rest of the test is pointless without both programs.
  ASSERT_TRUE(file_exists("/usr/bin/zip") && file_exists("/usr/bin/unzip"))
      << "this test needs zip and unzip (apt-get install zip unzip)";
  DescribeNode node;
  InDirectory cwd(node.root / "WORK");
  // -C matches the name in either letter case, -j drops stored directories so the file lands in
  // the current one, and -o overwrites without asking, which would otherwise stall the run.
  write_file(node.root / "HOME/FIX_ID.BAT", "unzip -o -j -C \"$1\" file_id.diz >/dev/null\n");

  // The archive has a lower-case name on disk and an upper-case one in the TIC, so finding it
  // depends on a search that ignores letter case.
  struct Archive {
    const char* stored_name;
    const char* on_disk;
    const char* tic_file;
  } archives[] = {{"FILE_ID.DIZ", "upper.zip", "UPPER.ZIP"},
                  {"file_id.diz", "lower.zip", "LOWER.ZIP"}};
  for (const Archive& a : archives) {
    const std::string src = node.root / ("SRC/" + std::string(a.on_disk));
    write_file(src + "/" + a.stored_name, std::string("Packed by ") + a.stored_name +
                                              "\r\nsecond line\r\n");
    // A second member shows that the script takes out the description alone; anything more would
    // remain in WORK and fail the check there.
    write_file(src + "/readme.txt", "not the description\n");
    ProgramRun zip;
    zip.program = "/usr/bin/zip";
    zip.args = {"-q", "-X", node.root / ("AREA/" + std::string(a.on_disk)), a.stored_name,
                "readme.txt"};
    // zip runs inside the source directory, so the members are stored under their bare names.
    zip.cwd = src;
    ASSERT_EQ(run_program(zip).exit_code, 0);
  }

  node.area.add_comment = "FD";
  for (const Archive& a : archives) {
    node.tic.file = a.tic_file;
    add_description(node.run, node.tic, node.area_dir, node.area);
    // Checked after each archive, so the second entry cannot come from a FILE_ID.DIZ left by the
    // first.
    EXPECT_TRUE(list_dir(node.root / "WORK").empty()) << a.stored_name;
  }
  // The text names the stored member, which proves that each entry came from its own archive,
  // while the heads carry the TIC's spelling of the file name.
  EXPECT_EQ(read_file(node.root / "AREA/FILES.BBS"),
            "UPPER.ZIP    [00] Packed by FILE_ID.DIZ\r\n+second line\r\n"
            "LOWER.ZIP    [00] Packed by file_id.diz\r\n+second line\r\n");
}

}  // namespace
