/*
 * Exercises the write-back of brindlex.ctl against real files in a scratch directory. A test
 * usually reads a configuration into a Run, changes its areas in memory, has it rewritten, and
 * compares the resulting file, log or directory listing byte for byte. The time line of the
 * trailer differs from run to run, so it is checked for shape and cut off before texts are
 * compared. The later tests work at the size limit and compare the byte count kept in run.source
 * with the size of the file really written.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "robot/core/config.h"
#include "robot/core/config_write.h"
#include "robot/core/run.h"
#include "tests/support/test_support.h"

namespace {

// These three texts go into the catalogue built by fresh_run, so what appears on the console and
// in the log can be compared exactly.
const std::string writing_text = "Writing brindlex.ctl";
const std::string written_text = "brindlex.ctl written";
const std::string failed_text = "brindlex.ctl NOT written";
const std::string trailer_start = ";Areas written by Brindlex version 1.11 Linux, ";
// One semicolon, 77 dashes and CR LF: 80 bytes closing each area, spelled out here rather than
// taken from separator_line so that a change to that constant shows up.
const std::string separator = ";" + std::string(77, '-') + "\r\n";

/// The file without its last line, which must be the time line of the trailer.
std::string without_time_line(const std::string& text) {
  std::size_t at = text.rfind(";Time: ");
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return text;
  std::string time_line = text.substr(at);
  // The first CR LF after ";Time: " must be the last two bytes of the file, which proves that
  // nothing follows the time line.
  EXPECT_EQ(time_line.find("\r\n"), time_line.size() - 2) << time_line;
  return text.substr(0, at);
}

/// A scratch node directory made current, and a run whose catalogue knows the texts used here.
class WriteBack : public ::testing::Test {
 protected:
  // Declared before cwd because members are initialised in this order and cwd takes dir.path;
  // destruction runs the other way round, so cwd goes first.
  TempDir dir;
  InDirectory cwd{dir.path};
  ::Run run;

  void SetUp() override { fresh_run(run); }

  static void fresh_run(::Run& r) {
    // The catalogue is supplied in memory. NEWAREA is the text that turns up as the Desc of areas
    // read without one, as expected_areas shows.
    r.catalogue.loaded = true;
    r.catalogue.catalogue_text = "Catalogue for the tests\nNEWAREA \"Area made here\"\nWRITINGCTL \"" + writing_text +
                                 "\"\nCTLWROK \"" + written_text + "\"\nCTLWRERR \"" +
                                 failed_text + "\"\n";
    r.settings.new_areas_dir = "C:\\NODE\\NEW\\";
  }

  /// Reads `bytes` as brindlex.ctl into `r`, expecting a clean read.
  void read_config(::Run& r, const std::string& bytes) {
    // A failed ASSERT here leaves only this helper; the calling test goes on with whatever was
    // read.
    write_file(dir / "brindlex.ctl", bytes);
    ASSERT_EQ(read_configuration(r), FileRead::read);
  }

  std::string ctl() { return read_file(dir / "brindlex.ctl"); }
  std::string log() { return read_file(dir / "brindlex.log"); }

  /// The lines written for one area built in memory.
  std::string area_block(const AreaRecord& area) {
    ::Run r;
    // This run has read no file, so its head is empty and the written file starts with the area
    // itself; cutting at the trailer leaves just the area's lines. The call replaces the
    // brindlex.ctl in the current directory.
    fresh_run(r);
    r.settings.areas.push_back(area);
    EXPECT_TRUE(rewrite_configuration(r));
    std::string text = without_time_line(ctl());
    std::size_t trailer = text.rfind(trailer_start);
    return trailer == std::string::npos ? text : text.substr(0, trailer);
  }
};

std::string trailer_line() { return trailer_start + "a FidoNet file-echo robot\r\n"; }

// A head of comments, blank lines, odd spacing and a line that ends in LF only; an areas section
// with comments, an old trailer, links out of order and keywords in any case.
const std::string head =
    "; Brindlex configuration of 2:5020/1\r\n"
    "\r\n"
    "ADDRESS 2:5020/1   ; main\r\n"
    "  indented line stays\r\n"
    "Sysop\tTab Line\r\n"
    "\n"
    "LOGFILE brindlex.log\n"
    ";\r\n"
    "NEW C:\\NODE\\NEW\\\r\n"
    "\r\n";
// Input chosen to differ from its rewritten form: the comments, old separator and old trailer go,
// keywords get their standard spelling, and the Path of the Transit area is dropped. A Path
// holding only a comment counts as empty, so SECRET comes back with the new-areas directory.
const std::string areas_section =
    "echo NET.FILES\r\n"
    "Inactive 2:5020/9\r\n"
    "RW 2:5020/2\r\n"
    "; a comment between the links\r\n"
    "sleeping 2:5020/8\r\n"
    "Guest 2:5020/5\r\n"
    "ro 2:5020/3\r\n"
    "NoMail 2:5020/4\r\n"
    "rw 2:5020/7\r\n"
    "Desc Files of the net\r\n"
    "PATH C:\\FILES\\NET\\   ; trailing blanks go with the comment\r\n"
    "\r\n"
    ";-------- old separator\r\n"
    "TRANSIT PASS.THRU\r\n"
    "Path C:\\NOWHERE\\\r\n"
    "Rw 2:5020/2\r\n"
    "Free LOCAL\r\n"
    "FilesBBS C:\\FILES\\LOCAL\\FILES.BBS\r\n"
    "ExEc C:\\BIN\\SCAN.BAT\r\n"
    "AddComment D\r\n"
    "UseAka 2:5020/1.1\r\n"
    "Private SECRET\r\n"
    "Path ;nothing but a comment\r\n"
    ";Areas written by Brindlex version 1.11 Linux, an older run\r\n"
    ";Time: 1:02:03 4/5/2006\r\n";

// Links are grouped by type in the writer's order, not in the order read, but links of one type
// keep their order: Rw 2:5020/2 stays ahead of Rw 2:5020/7 although other links stood between
// them.
const std::string expected_areas =
    "Echo NET.FILES\r\n"
    "Desc Files of the net\r\n"
    "Path C:\\FILES\\NET\\\r\n"
    "Guest 2:5020/5\r\n"
    "NoMail 2:5020/4\r\n"
    "Rw 2:5020/2\r\n"
    "Rw 2:5020/7\r\n"
    "Ro 2:5020/3\r\n"
    "Sleeping 2:5020/8\r\n"
    "Inactive 2:5020/9\r\n" +
    separator +
    "Transit PASS.THRU\r\n"
    "Desc Area made here\r\n"
    "Rw 2:5020/2\r\n" +
    separator +
    "Free LOCAL\r\n"
    "Desc Area made here\r\n"
    "Path C:\\NODE\\NEW\\\r\n"
    "UseAKA 2:5020/1.1\r\n"
    "Exec C:\\BIN\\SCAN.BAT\r\n"
    "FilesBBS C:\\FILES\\LOCAL\\FILES.BBS\r\n"
    "AddComment D\r\n" +
    separator +
    "Private SECRET\r\n"
    "Desc Area made here\r\n"
    "Path C:\\NODE\\NEW\\\r\n" +
    separator;

TEST_F(WriteBack, HeadByteForByteThenAreasInFixedFormAndTrailer) {
  read_config(run, head + areas_section);
  capture_console();
  EXPECT_TRUE(rewrite_configuration(run));
  std::string console = captured_console();
  EXPECT_EQ(without_time_line(ctl()), head + expected_areas + trailer_line());
  EXPECT_NE(console.find(writing_text + "\n"), std::string::npos);
  // The announcement must come before the result; were the second text absent, find would give
  // npos and this check alone would still pass, so the log comparison below covers that case.
  EXPECT_LT(console.find(writing_text), console.find(written_text));
  EXPECT_EQ(log(), written_text + "\r\n");
  // The exact listing also proves that the write leaves no temporary file behind.
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"brindlex.ctl", "brindlex.log"}));
}

// Reading and writing must settle after one pass: defaults filled in the first time, such as Desc
// and Path, are now ordinary lines and must come back unchanged, with no second trailer piling up.
TEST_F(WriteBack, SecondWriteBackOfItsOwnOutputChangesOnlyTheTime) {
  read_config(run, head + areas_section);
  ASSERT_TRUE(rewrite_configuration(run));
  std::string first = ctl();

  ::Run again;
  fresh_run(again);
  ASSERT_EQ(read_configuration(again), FileRead::read);
  ASSERT_EQ(again.settings.areas.size(), 4u);
  // The head must end at the same byte as before, or each write-back would move text between the
  // head and the areas.
  EXPECT_EQ(again.source.config_head_length, head.size());
  ASSERT_TRUE(rewrite_configuration(again));
  EXPECT_EQ(without_time_line(ctl()), without_time_line(first));
}

struct AreaRow {
  const char* title;
  AreaRecord area;
  std::string lines;
};

TEST_F(WriteBack, AreaLinesByKindAndField) {
  AreaRecord full;
  full.kind = AreaKind::Echo;
  full.name = "FULL";
  full.description = std::string(79, 'd');
  full.path = "C:\\A\\";
  full.use_aka = "2:5020/1.5";
  full.exec_command = "C:\\X.BAT";
  full.files_bbs = "C:\\A\\FILES.BBS";
  full.add_comment = "LD";
  full.inactive_links = {"2:1/6", "2:1/66"};
  full.sleeping_links = {"2:1/5"};
  full.ro_links = {"2:1/4"};
  full.rw_links = {"2:1/3", "2:1/33"};
  full.nomail_links = {"2:1/2"};
  full.guest_links = {"2:1/1"};

  auto bare = [](AreaKind kind, const std::string& path) {
    AreaRecord a;
    a.kind = kind;
    a.name = "AREA";
    a.path = path;
    return a;
  };
  // Line ends are planted in the name, the path and a link, as CR LF and as a lone LF. Each value
  // is cut at its first one, so "SAFE\r\nEchoInjected" yields just "Echo SAFE" and no Exec line
  // appears.
  AreaRecord injected = bare(AreaKind::Echo, "C:\\P\\\nExec C:\\EVIL.BAT");
  injected.name = "SAFE\r\nEchoInjected";
  injected.rw_links = {"2:1/1\nExec C:\\EVIL.BAT"};

  const std::vector<AreaRow> rows = {
      {"every field",
       full,
       "Echo FULL\r\nDesc " + std::string(79, 'd') +
           "\r\nPath C:\\A\\\r\nUseAKA 2:5020/1.5\r\nExec C:\\X.BAT\r\n"
           "FilesBBS C:\\A\\FILES.BBS\r\nAddComment LD\r\nGuest 2:1/1\r\nNoMail 2:1/2\r\n"
           "Rw 2:1/3\r\nRw 2:1/33\r\nRo 2:1/4\r\nSleeping 2:1/5\r\nInactive 2:1/6\r\n"
           "Inactive 2:1/66\r\n" + separator},
      {"free", bare(AreaKind::Free, "C:\\F\\"), "Free AREA\r\nPath C:\\F\\\r\n" + separator},
      {"echo with an empty path", bare(AreaKind::Echo, ""), "Echo AREA\r\nPath \r\n" + separator},
      {"transit has no path", bare(AreaKind::Transit, "C:\\T\\"), "Transit AREA\r\n" + separator},
      {"private", bare(AreaKind::Private, "C:\\P\\"), "Private AREA\r\nPath C:\\P\\\r\n" + separator},
      {"unknown kind as private", bare(static_cast<AreaKind>(7), "C:\\U\\"),
       "Private AREA\r\nPath C:\\U\\\r\n" + separator},
      {"a value never adds a line", injected,
       "Echo SAFE\r\nPath C:\\P\\\r\nRw 2:1/1\r\n" + separator},
  };
  // Each row goes through a run of its own in area_block, so no area of an earlier row is carried
  // into the next file.
  for (const AreaRow& row : rows) EXPECT_EQ(area_block(row.area), row.lines) << row.title;
}

struct HeadRow {
  const char* title;
  std::string old_file;
  std::string new_head;
};

// Each row adds one area behind an old head. For "SYSOP Me\x1A" the mark is removed first, which
// leaves a line without an end, and only then is CR LF added; in the opposite order the mark would
// remain. A head ending in a lone LF already ends its line and is left alone.
TEST_F(WriteBack, HeadEndsInALineEndAndLosesItsEndOfFileMark) {
  const std::vector<HeadRow> rows = {
      {"no areas, final line end", "SYSOP Me\r\nLOGFILE a.log\r\n", "SYSOP Me\r\nLOGFILE a.log\r\n"},
      {"no areas, no final line end", "SYSOP Me\r\nLOGFILE a.log", "SYSOP Me\r\nLOGFILE a.log\r\n"},
      {"LF only at the end", "SYSOP Me\n", "SYSOP Me\n"},
      {"Ctrl-Z after the last line", "SYSOP Me\r\n\x1A", "SYSOP Me\r\n"},
      {"Ctrl-Z right after the text", "SYSOP Me\x1A", "SYSOP Me\r\n"},
      {"areas then Ctrl-Z", "SYSOP Me\r\nEcho OLD\r\n\x1A", "SYSOP Me\r\n"},
      {"first line an area", "Echo OLD\r\nPath C:\\OLD\\\r\n", ""},
      {"empty file", "", ""},
  };
  for (const HeadRow& row : rows) {
    ::Run r;
    fresh_run(r);
    read_config(r, row.old_file);
    AreaRecord& made = new_area_record(r.settings);
    made.kind = AreaKind::Echo;
    made.name = "MADE";
    made.path = "C:\\M\\";
    ASSERT_TRUE(rewrite_configuration(r)) << row.title;
    std::string text = ctl();
    EXPECT_EQ(text.find('\x1A'), std::string::npos) << row.title;
    // Two areas mean that the old file brought its own, so the head ends at OLD; otherwise it ends
    // at MADE. With no head the area is found at 0 and the compared text is empty.
    std::size_t first_area = text.find(r.settings.areas.size() == 2 ? "Echo OLD\r\n" : "Echo MADE\r\n");
    EXPECT_EQ(text.substr(0, first_area), row.new_head) << row.title;
    // Read back, the areas are all there and the head's settings still stand.
    ::Run back;
    fresh_run(back);
    ASSERT_EQ(read_configuration(back), FileRead::read) << row.title;
    EXPECT_EQ(back.settings.areas.size(), r.settings.areas.size()) << row.title;
    EXPECT_EQ(back.settings.areas.back().name, "MADE") << row.title;
  }
}

TEST_F(WriteBack, FileSizeLimitLeavesTheOldFileAndLogsTheError) {
  std::string old_file = head + areas_section;
  read_config(run, old_file);
  // With 20 more links the new text is longer than the old one, so a limit at the old size
  // stops it half-way.
  for (int i = 0; i < 20; ++i)
    append_text_line(run.settings.areas.front().rw_links, "2:5020/" + std::to_string(100 + i));
  // A link line such as "Rw 2:5020/100" takes 15 bytes with its CR LF, so counting 14 for each and
  // leaving out the trailer gives a lower bound. If even that exceeds the old size, the write must
  // hit the limit.
  ASSERT_GT(head.size() + expected_areas.size() + 20 * 14, old_file.size());
  // The file size limit applies to a whole process and, with the hard limit lowered too, may not
  // be raisable again, so it is set in a child.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct rlimit rl;
    rl.rlim_cur = rl.rlim_max = old_file.size();
    setrlimit(RLIMIT_FSIZE, &rl);
    // By default SIGXFSZ kills the process; ignored, it lets the write return an error that the
    // code under test can handle.
    signal(SIGXFSZ, SIG_IGN);
    // _exit ends the child without running the test program's exit handlers or flushing stdio
    // buffers copied from the parent. Status 2 stands for the expected refusal, 1 for an
    // unexpected success.
    _exit(rewrite_configuration(run) ? 1 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(ctl(), old_file);
  EXPECT_EQ(log(), failed_text + "\r\n");
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"brindlex.ctl", "brindlex.log"}));
}

TEST_F(WriteBack, TargetThatIsADirectoryIsAFailure) {
  read_config(run, head + areas_section);
  // The configuration is already in memory, so the file can give way to a directory of the same
  // name, which a file cannot replace.
  ASSERT_EQ(unlink((dir / "brindlex.ctl").c_str()), 0);
  make_dirs(dir / "brindlex.ctl");
  EXPECT_FALSE(rewrite_configuration(run));
  EXPECT_TRUE(dir_exists(dir / "brindlex.ctl"));
  EXPECT_TRUE(list_dir(dir / "brindlex.ctl").empty());
  EXPECT_EQ(log(), failed_text + "\r\n");
}

TEST_F(WriteBack, SymbolicLinkStaysAndItsTargetIsReplaced) {
  make_dirs(dir / "etc");
  write_file(dir / "etc/node.ctl", head + areas_section);
  // The link text is relative and is resolved from the directory holding the link, so it leads to
  // etc/node.ctl inside the scratch directory.
  ASSERT_EQ(symlink("etc/node.ctl", (dir / "brindlex.ctl").c_str()), 0);
  ASSERT_EQ(read_configuration(run), FileRead::read);
  ASSERT_TRUE(rewrite_configuration(run));
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report a regular file even with the
  // link intact.
  ASSERT_EQ(lstat((dir / "brindlex.ctl").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(without_time_line(read_file(dir / "etc/node.ctl")),
            head + expected_areas + trailer_line());
  EXPECT_EQ(list_dir(dir / "etc"), std::vector<std::string>{"node.ctl"});
}

TEST_F(WriteBack, ModeAndOwnerAreKept) {
  read_config(run, head + areas_section);
  std::string path = dir / "brindlex.ctl";
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  // Giving a file to another user normally takes root, so the owner is only checked then; the mode
  // is checked either way.
  bool as_root = geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(chown(path.c_str(), 4321, 4322), 0);
  }
  ASSERT_TRUE(rewrite_configuration(run));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (as_root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
}

}  // namespace

/// The run's limit in the tests near it, lowered so that the files stay small (the shipped one
/// is 256 MiB).
constexpr std::size_t test_limit = 1048576;

namespace {

/// Links added to the first area until brindlex.ctl, written back, takes `target` bytes (the
/// last link padded to hit it exactly); `written_now` is its size as it is.
void grow_to(::Run& r, std::size_t target, std::size_t written_now) {
  // Each full link line takes 32 bytes: "Rw ", 27 characters and CR LF. The loop keeps at least 40
  // bytes free and stops with at most 71, so the last link gets 35 to 66 characters. This needs
  // written_now to be no more than target - 40 at the start, since the sizes are unsigned and the
  // final subtraction would wrap.
  AreaRecord& area = r.settings.areas.front();
  std::size_t size = written_now;
  const std::string link = "2:5020/" + std::string(20, '1');
  while (size + config_line_size("Rw", link) <= target - 40) {
    area.rw_links.push_back(link);
    size += config_line_size("Rw", link);
  }
  // "Rw " + text + CR LF: the last line takes up exactly what is left.
  area.rw_links.push_back(std::string(target - size - 5, '9'));
}

}  // namespace

TEST_F(WriteBack, AreaSizesAddUpToTheWrittenFile) {
  read_config(run, head + areas_section);
  ASSERT_TRUE(rewrite_configuration(run));
  std::size_t areas = 0;
  for (const AreaRecord& area : run.settings.areas) areas += area_text_size(area);
  EXPECT_EQ(areas, expected_areas.size());
  // A value holding a line end is written up to it, and counted so.
  AreaRecord odd;
  // The name and description are each cut at their first line end, so counting the whole strings
  // would give more bytes than are written.
  odd.name = "ODD\r\nRw 2:5020/666";
  odd.description = "two\nlines";
  EXPECT_EQ(area_text_size(odd), area_block(odd).size());
}

TEST_F(WriteBack, AWriteBackLongerThanTheReaderTakesIsRefusedAndTheOldFileStays) {
  const std::string old_file = head + areas_section;
  read_config(run, old_file);
  ASSERT_TRUE(rewrite_configuration(run));
  // The runs below read the same old file and so start from the same areas; this is the size from
  // which grow_to counts up.
  const std::size_t written = ctl().size();
  struct Row {
    const char* what;
    std::size_t over;  ///< bytes past the limit
    bool written;
  };
  const Row rows[] = {
      {"exactly at the limit", 0, true},
      {"one byte over", 1, false},
      {"far over", 5000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ::Run r;
    fresh_run(r);
    r.source.config_limit = test_limit;
    write_file(dir / "brindlex.ctl", old_file);
    ASSERT_EQ(read_configuration(r), FileRead::read);
    // Empties the log so that the line count at the end of a row covers this row's refusals alone.
    write_file(dir / "brindlex.log", "");
    grow_to(r, test_limit + row.over, written);
    // grow_to changes the links directly and does not set this flag; without it
    // write_back_if_changed would return true and write nothing.
    r.source.areas_changed = true;
    EXPECT_EQ(write_back_if_changed(r), row.written);
    if (row.written) {
      EXPECT_EQ(ctl().size(), test_limit);
      ::Run back;
      fresh_run(back);
      // The file is exactly test_limit bytes long; reading it under that same limit shows that
      // writer and reader agree on the last size allowed.
      back.source.config_limit = test_limit;
      EXPECT_EQ(read_configuration(back), FileRead::read);
      EXPECT_TRUE(r.source.config_full_text.empty());
    } else {
      EXPECT_EQ(ctl(), old_file);
      // The flag survives the refusal, so a later call tries again instead of taking the areas as
      // saved.
      EXPECT_TRUE(r.source.areas_changed);
      EXPECT_NE(r.source.config_full_text.find("not written back"), std::string::npos);
      EXPECT_NE(log().find("longer than the 1,048,576 bytes brindlex reads"), std::string::npos)
          << log();
      // Said once a run, however often the write-back is tried.
      EXPECT_FALSE(write_back_if_changed(r));
      const std::string logged = log();
      EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    }
  }
}

TEST_F(WriteBack, TheSizeKeptForChecksFollowsChangesAndEachWriteBack) {
  run.source.config_limit = test_limit;
  read_config(run, head + areas_section);
  ASSERT_TRUE(rewrite_configuration(run));
  const std::size_t written = ctl().size();
  // The kept size reckons with the longest time stamp, while the file holds the current one. With
  // "1:02:03 4/5/2006", 16 characters against 19, the slack is 3 bytes, and these must come off
  // the room as well.
  const std::size_t time_slack =
      std::string(";Time: 23:59:59 31/12/9999\r\n").size() -
      ctl().substr(ctl().rfind(";Time: ")).size();
  const std::size_t room = test_limit - written - time_slack;
  EXPECT_TRUE(configuration_fits(run, room));
  EXPECT_FALSE(configuration_fits(run, room + 1));
  // A link added and told: the room shrinks by its line.
  AreaRecord& area = run.settings.areas.front();
  // Measured before the link is added, since configuration_resized needs both sizes: it takes the
  // old one off the kept total and adds the new one.
  const std::size_t before = area_text_size(area);
  area.rw_links.push_back("2:5020/77");
  configuration_resized(run.source, before, area_text_size(area));
  // "Rw 2:5020/77" with CR LF makes 14 bytes, so the room must shrink by exactly that.
  const std::size_t line = config_line_size("Rw", "2:5020/77");
  EXPECT_TRUE(configuration_fits(run, room - line));
  EXPECT_FALSE(configuration_fits(run, room - line + 1));
  // A size the checks got wrong is set right by the next write-back.
  area.rw_links.push_back("2:5020/78");
  // The second link was added without calling configuration_resized, so the kept size is 14 bytes
  // short until this rewrite replaces it with one taken from the text it built.
  ASSERT_TRUE(rewrite_configuration(run));
  const std::size_t both = line + config_line_size("Rw", "2:5020/78");
  EXPECT_TRUE(configuration_fits(run, room - both));
  EXPECT_FALSE(configuration_fits(run, room - both + 1));
}
