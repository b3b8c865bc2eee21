// lisdor is tested as a program: each test builds a filecfg.pro in a scratch directory, runs the
// built lisdor there and looks at its console, its dir.frq and its exit code.

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Feeds hand-built binary records to the built program and compares every byte it prints or
// writes. Most tests go through run_lisdor, where output is captured and the rule is the
// single-byte form; the Terminal suite goes through run_on_terminal, because the UTF-8 form
// appears only on a terminal. The record layout is restated here instead of taken from
// lisdor_convert.h, so a changed offset there makes these tests fail. Each test owns a fresh
// TempDir, so they share only constants and can run in any order.
constexpr std::size_t record_size = 266;

/// One ProBoard file-area record: name at 0, directory at 160, top-files flag at 251. The texts
/// are placed as given (no terminator is added past the record's end).
std::string area_record(const std::string& name, const std::string& directory,
                        unsigned char topfiles = 0) {
  std::string record(record_size, '\0');
  // Overwrites as many bytes as it inserts, so the record keeps its size and the later offsets
  // stay put.
  record.replace(0, name.size(), name);
  record.replace(160, directory.size(), directory);
  // A directory of 91 bytes fills 160 to 250 and leaves the flag its own byte. A longer text
  // already covers byte 251, and setting the flag would cut it there with a zero.
  if (directory.size() <= 91) record[251] = static_cast<char>(topfiles);
  record.resize(record_size);
  return record;
}

const std::string banner_start = "\nLisdor v1.0 - ProBoard/T-Mail/FrontDoor utility, ";
const std::string rule_cp437 = "\xC4\xC4\xC4\xC4\xC4\xC4";
const std::string rule_utf8 = "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80";
// Ends in two line ends: the text carries one itself and print_line adds another.
const std::string converting =
    "Converting ProBoard 2.xx FILECFG.PRO to T-Mail/FrontDoor DIR.FRQ listing:\n\n";
const std::string success = "...DIR.FRQ listing was succesfully created!\n";

/// The console after the banner line, checking that the banner starts as it should.
std::string after_banner(const std::string& out) {
  EXPECT_EQ(out.substr(0, banner_start.size()), banner_start);
  // The output opens with a line end of its own, so a search from 0 would stop there and return
  // the banner as well.
  std::size_t end = out.find('\n', 1);
  if (end == std::string::npos) return "";
  return out.substr(end + 1);
}

ProgramResult run_lisdor(const TempDir& dir, long long file_size_limit = -1) {
  ProgramRun run;
  run.program = lisdor_path();
  run.cwd = dir.path;
  run.env = {{"LC_ALL", "C.UTF-8"}};  // a pipe still gets the byte, whatever the locale
  run.file_size_limit = file_size_limit;
  return run_program(run);
}

struct ConversionCase {
  const char* title;
  std::vector<std::string> records;
  // Fewer than 266 bytes, otherwise the program would read them as another record.
  std::string tail;  // bytes after the whole records
  // Only the lines convert_records says; the test adds the fixed lines around them.
  std::string console;
  std::string frq;
};

// GoogleTest finds this by argument type and shows the title in a failure, not the raw bytes of
// the records.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.title; }

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, ConsoleListAndExitCode) {
  const ConversionCase& c = GetParam();
  TempDir dir;
  std::string cfg;
  for (const std::string& r : c.records) cfg += r;
  cfg += c.tail;
  write_file(dir / "filecfg.pro", cfg);
  ProgramResult r = run_lisdor(dir);
  // 1 is the code of a finished conversion; 0 is returned only for --version and --help.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(after_banner(r.out), rule_cp437 + "\n" + converting + c.console + success);
  EXPECT_EQ(read_file(dir / "dir.frq"), c.frq);
  // Matters for the cases with an empty list: main creates dir.frq before the first record is
  // read, so the file must be there even when no directory is listed.
  EXPECT_TRUE(file_exists(dir / "dir.frq"));
}

// 160 + 106 = 266 bytes without a zero. The name therefore runs through the whole record, the
// directory starts at the first D, and byte 251 is a D, which counts as a set top-files flag.
const std::string long_name = std::string(160, 'N') + std::string(106, 'D');

// Two outcomes are easy to misread. A rest of 265 bytes, one short of a record, prints the error
// line, yet the run still ends with the success line and code 1, since only a failed write counts
// as failure. A directory of 106 bytes covers the flag and is skipped, while one of 91 is ended by
// the zero flag itself and is listed.
INSTANTIATE_TEST_SUITE_P(
    Lisdor, Conversion,
    ::testing::Values(
        ConversionCase{"empty input", {}, "", "", ""},
        ConversionCase{"normal, no directory, top files",
                       {area_record("Utilities", "C:\\FILES\\UTIL\\"),
                        area_record("Games", ""),
                        area_record("Top Files", "C:\\FILES\\TOP\\", 1)},
                       "",
                       "Utilities\n- undefined area skipped -\nTop Files\nIn Topfiles=NO ->skipped\n",
                       "C:\\FILES\\UTIL\\\r\n"},
        ConversionCase{"name without directory, directory without name",
                       {area_record("Nameless dir follows", ""), area_record("", "C:\\FILES\\X\\")},
                       "",
                       "- undefined area skipped -\n- undefined area skipped -\n",
                       ""},
        ConversionCase{"directories as stored",
                       {area_record("With", "D:\\PUB\\DOCS\\"), area_record("Without", "D:\\PUB\\NEWS"),
                        area_record("Unix", "/srv/files/a b")},
                       "",
                       "With\nWithout\nUnix\n",
                       "D:\\PUB\\DOCS\\\r\nD:\\PUB\\NEWS\r\n/srv/files/a b\r\n"},
        ConversionCase{"short rest after whole records",
                       {area_record("One", "C:\\ONE\\"), area_record("Two", "C:\\TWO\\")},
                       area_record("Three", "C:\\THREE\\").substr(0, 265),
                       "One\nTwo\nError in 'filecfg.pro'\n",
                       "C:\\ONE\\\r\nC:\\TWO\\\r\n"},
        ConversionCase{"only a short rest", {}, std::string(10, 'x'), "Error in 'filecfg.pro'\n", ""},
        ConversionCase{"unterminated name runs to the record's last byte",
                       {long_name, area_record("Next", "C:\\NEXT\\")},
                       "",
                       long_name + "\nIn Topfiles=NO ->skipped\nNext\n",
                       "C:\\NEXT\\\r\n"},
        ConversionCase{"unterminated directory, then the longest one that is listed",
                       {area_record("Runs on", std::string(106, 'D')),
                        area_record("Longest", std::string(91, 'L'))},
                       "",
                       "Runs on\nIn Topfiles=NO ->skipped\nLongest\n",
                       std::string(91, 'L') + "\r\n"},
        ConversionCase{"a line end inside a directory is written as CR LF",
                       {area_record("Odd", "C:\\A\nB\\")},
                       "",
                       "Odd\n",
                       "C:\\A\r\nB\\\r\n"}),
    [](const ::testing::TestParamInfo<ConversionCase>& row) {
      // GoogleTest accepts only letters, digits and underscores here and wants unique names, so
      // titles must still differ after the replacement: "record's" becomes "record_s".
      std::string n;
      for (const char* p = row.param.title; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

TEST(Lisdor, ExistingListIsReplaced) {
  TempDir dir;
  write_file(dir / "filecfg.pro", area_record("New", "C:\\NEW\\"));
  // The old list is longer on purpose, 41 bytes against 9 for the new one: without O_TRUNC its
  // last 32 bytes would survive.
  write_file(dir / "dir.frq", "C:\\OLD\\ONE\\\r\nC:\\OLD\\TWO\\\r\nC:\\OLD\\THREE\\\r\n");
  ProgramResult r = run_lisdor(dir);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(dir / "dir.frq"), "C:\\NEW\\\r\n");
}

TEST(Lisdor, MissingInputCreatesNothing) {
  TempDir dir;
  ProgramResult r = run_lisdor(dir);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(after_banner(r.out),
            rule_cp437 + "\nLisdor needs ProBoard BBS 'filecfg.pro' file to run...\n");
  // Holds because main opens the input before it creates dir.frq.
  EXPECT_TRUE(list_dir(dir.path).empty());
}

TEST(Lisdor, InputThatIsADirectoryCountsAsMissing) {
  TempDir dir;
  // open with O_RDONLY succeeds on a directory, so this reaches the S_ISDIR check in open_input.
  make_dirs(dir / "filecfg.pro");
  ProgramResult r = run_lisdor(dir);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.out.find("Lisdor needs ProBoard BBS 'filecfg.pro' file to run...\n"),
            std::string::npos);
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"filecfg.pro"});
}

TEST(Lisdor, OutputThatCannotBeCreated) {
  TempDir dir;
  write_file(dir / "filecfg.pro", area_record("Area", "C:\\AREA\\"));
  // A directory cannot be opened for writing even by root, so the failure does not depend on who
  // runs the tests.
  make_dirs(dir / "dir.frq");
  ProgramResult r = run_lisdor(dir);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(after_banner(r.out), rule_cp437 + "\nCannot create output file 'dir.frq'...\n");
  EXPECT_TRUE(dir_exists(dir / "dir.frq"));
  EXPECT_EQ(read_file(dir / "filecfg.pro"), area_record("Area", "C:\\AREA\\"));
}

TEST(Lisdor, ListCutShortIsNoSuccess) {
  TempDir dir;
  std::string cfg;
  for (int i = 0; i < 4; ++i)
    cfg += area_record("Area " + std::to_string(i), "C:\\FILES\\AREA" + std::to_string(i) + "\\");
  write_file(dir / "filecfg.pro", cfg);
  // Each line takes 17 bytes, 15 of path and 2 of line end, so a limit of 20 is hit inside the
  // second.
  ProgramResult r = run_lisdor(dir, 20);
  EXPECT_EQ(r.exit_code, 2);
  // All four names appear because a failed write stops further writing, not the reading of
  // records.
  EXPECT_EQ(after_banner(r.out), rule_cp437 + "\n" + converting +
                                     "Area 0\nArea 1\nArea 2\nArea 3\n"
                                     "Error writing output file 'dir.frq'...\n");
  EXPECT_EQ(r.out.find("succesfully"), std::string::npos);
}

TEST(Lisdor, ArgumentsAreIgnored) {
  TempDir dir;
  write_file(dir / "filecfg.pro", area_record("Area", "C:\\AREA\\"));
  ProgramRun run;
  run.program = lisdor_path();
  run.cwd = dir.path;
  // Neither word is --version or --help, and other.pro does not replace the fixed input name.
  run.args = {"/?", "other.pro"};
  ProgramResult r = run_program(run);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(dir / "dir.frq"), "C:\\AREA\\\r\n");
}

// ---------------------------------------------------------------------------------------------
// On a terminal the horizontal line follows the locale.

struct TerminalRun {
  std::string out;
  // Stays -1 when forkpty fails or the child is ended by a signal.
  int exit_code = -1;
};

/// Runs lisdor on a pseudo terminal with exactly the given locale variables set.
TerminalRun run_on_terminal(const TempDir& dir,
                            const std::vector<std::pair<std::string, std::string>>& locale) {
  TerminalRun result;
  int master = -1;
  // The child gets the terminal as its standard output, which makes isatty true in lisdor.
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed";
    return result;
  }
  if (pid == 0) {
    // The child leaves through _exit, so it never returns into the test runner or flushes output
    // buffers copied from it.
    if (chdir(dir.path.c_str()) != 0) _exit(126);
    // Inherited values would otherwise decide the result, above all LC_ALL, which is looked at
    // first.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("LANG");
    for (const auto& [k, v] : locale) setenv(k.c_str(), v.c_str(), 1);
    execl(lisdor_path().c_str(), lisdor_path().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  char buf[4096];
  // Reads to the end before waiting: a child blocked on a full terminal buffer would never exit.
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      result.out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EIO once the child has closed its side
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

struct TerminalCase {
  std::vector<std::pair<std::string, std::string>> locale;
  bool utf8;
};

void PrintTo(const TerminalCase& c, std::ostream* os) {
  for (const auto& [k, v] : c.locale) *os << k << "=" << v << " ";
}

class Terminal : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(Terminal, HorizontalLine) {
  TempDir dir;
  // An empty configuration is a valid run with no area lines.
  write_file(dir / "filecfg.pro", "");
  TerminalRun r = run_on_terminal(dir, GetParam().locale);
  EXPECT_EQ(r.exit_code, 1);
  // The terminal shows each line end as CR LF.
  std::size_t banner_end = r.out.find("\r\n", 2);
  // Must stop the test: npos + 2 wraps round to 1, and the comparison below would look at the
  // wrong place.
  ASSERT_NE(banner_end, std::string::npos) << r.out;
  std::string rule = GetParam().utf8 ? rule_utf8 : rule_cp437;
  // The two extra bytes take in the line end, so a rule longer than six characters fails too.
  EXPECT_EQ(r.out.substr(banner_end + 2, rule.size() + 2), rule + "\r\n");
  // The lead byte of the other form must appear nowhere; the two forms have no byte in common.
  EXPECT_EQ(r.out.find(GetParam().utf8 ? "\xC4" : "\xE2"), std::string::npos);
  EXPECT_NE(r.out.find("succesfully created!"), std::string::npos);
}

// The first variable that is set and not empty decides alone: LC_ALL=C beats a UTF-8 LANG, while
// empty LC_ALL and LC_CTYPE are passed over and LANG counts. Both spellings, "UTF-8" and "utf8",
// are covered, and no variable at all means the single-byte form.
INSTANTIATE_TEST_SUITE_P(
    Lisdor, Terminal,
    ::testing::Values(TerminalCase{{{"LANG", "en_US.UTF-8"}}, true},
                      TerminalCase{{{"LC_CTYPE", "de_DE.utf8"}, {"LANG", "C"}}, true},
                      TerminalCase{{{"LC_ALL", "C.UTF-8"}, {"LANG", "C"}}, true},
                      TerminalCase{{{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "C.UTF-8"}}, true},
                      TerminalCase{{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, false},
                      TerminalCase{{{"LANG", "en_US.ISO-8859-1"}}, false},
                      TerminalCase{{}, false}));

}  // namespace
