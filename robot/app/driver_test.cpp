// The start-up sequence run in this process, to look at the run data it leaves.
#include "robot/app/driver.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <regex>

#include "robot/echo/echo_run.h"
#include "tests/support/test_support.h"
#include "robot/platform/dos.h"

// AddressSanitizer reserves its heap up front, so an address-space limit never makes an
// allocation fail under it.
#if defined(__SANITIZE_ADDRESS__)
#define BRINDLEX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature query needs its own nested #if, because a preprocessor without __has_feature could
// not parse the call even behind a defined() test on the same line.
#define BRINDLEX_ASAN 1
#endif
#endif

namespace {

// Spells an absolute host path as a DOS path on C:, so "/tmp/x" becomes "C:\tmp\x". The result
// fits only while C: stands for the host's root, which is why the test with its own drive map does
// not use it.
std::string dos_text_of(const std::string& host) {
  std::string text = "C:";
  for (char c : host) text += c == '/' ? '\\' : c;
  return text;
}

// Gives each test its own node directory and sets the process-wide state that start-up reads: the
// current directory and two environment variables. Each change is followed by the matching
// dos_..._changed call, and TearDown undoes them all so that the next test starts from the same
// state.
class DriverRun : public ::testing::Test {
 protected:
  TempDir top;
  std::string node;
  std::string old_cwd;

  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_cwd = buf;
    node = top / "node";
    make_dirs(node);
    setenv("BRINDLEX_HOME", (source_dir() + "/tests/fixtures/driver").c_str(), 1);
    unsetenv("BRINDLEX_DRIVES");
    dos_environment_changed();
  }
  void TearDown() override {
    // The process leaves the temporary directory here, before the destructor of `top` runs.
    ASSERT_EQ(chdir(old_cwd.c_str()), 0);
    dos_current_directory_changed();
    unsetenv("BRINDLEX_HOME");
    unsetenv("BRINDLEX_DRIVES");
    dos_environment_changed();
  }

  /// Runs the verb M (no robot mail is waiting) in `dir` with `ctl` as its configuration.
  int start(::EchoRun& run, const std::string& dir, const std::string& ctl) {
    // The command line in this helper has no -d, so the run looks for its configuration in the
    // current directory; the file has to be there before the run starts.
    write_file(dir + "/brindlex.ctl", ctl);
    // EXPECT and not ASSERT, since a fatal gtest assertion can only stand in a function that
    // returns void.
    EXPECT_EQ(chdir(dir.c_str()), 0);
    dos_current_directory_changed();
    return run_brindlex(run, {"brindlex", "M"});
  }
};

TEST_F(DriverRun, DefaultDirectoriesBelowTheCurrentOne) {
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  ASSERT_EQ(start(run, node, "ADDRESS 2:5020/1\r\nECHO A\r\n"), 0);
  std::string here = dos_text_of(node);
  const GlobalSettings& s = run.base.settings;
  EXPECT_EQ(s.new_areas_dir, here + "\\NEWAREAS\\");
  EXPECT_EQ(s.tics_dir, here + "\\TICS");
  EXPECT_EQ(s.bad_path_dir, here + "\\BADPATH\\");
  EXPECT_EQ(s.transit_dir, here + "\\TRANSIT\\");
  // Area A has no Path line and so takes the directory for new areas.
  EXPECT_EQ(s.areas.at(0).path, here + "\\NEWAREAS\\");
  EXPECT_EQ(s.home_dir, dos_text_of(source_dir()) + "\\tests\\fixtures\\driver\\");
  // The expected text stops in the middle of a word, at 39 characters, which pins the length
  // limit.
  EXPECT_EQ(s.warning_text, "[WARNING] a warning text longer than th");
}

TEST_F(DriverRun, DefaultDirectoriesAtTheRootOfADrive) {
  // C: is the node directory itself, so the current directory is the root of a drive.
  setenv("BRINDLEX_DRIVES", ("C=" + node + ",D=/").c_str(), 1);  // D: holds the catalogue
  dos_environment_changed();
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  ASSERT_EQ(start(run, node, "ADDRESS 2:5020/1\r\n"), 0);
  // At a root the current directory already ends in a separator; joining must give "C:\NEWAREAS\"
  // and not two backslashes after the colon.
  EXPECT_EQ(run.base.settings.new_areas_dir, "C:\\NEWAREAS\\");
  EXPECT_EQ(run.base.settings.tics_dir, "C:\\TICS");
  EXPECT_EQ(run.base.settings.bad_path_dir, "C:\\BADPATH\\");
  EXPECT_EQ(run.base.settings.transit_dir, "C:\\TRANSIT\\");
}

TEST_F(DriverRun, LongDirectoryWithBlanksIsHeldWhole) {
  // This one directory name has 12 + 90 = 102 characters, so the full path is sure to pass the 79
  // checked at the end.
  std::string deep = top / ("with blanks " + std::string(90, 'd'));
  make_dirs(deep);
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  ASSERT_EQ(start(run, deep, "ADDRESS 2:5020/1\r\nECHO A\r\n"), 0);
  EXPECT_EQ(run.base.settings.new_areas_dir, dos_text_of(deep) + "\\NEWAREAS\\");
  EXPECT_EQ(run.base.settings.areas.at(0).path, run.base.settings.new_areas_dir);
  EXPECT_GT(run.base.settings.new_areas_dir.size(), 79u);
}

TEST_F(DriverRun, InboundAndNetmailEndInASeparator) {
  // Either separator at the end counts, so "c:/fido/in/" stays as written, while a bare "IN" gains
  // one backslash.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"IN", "IN\\"},
      {"IN\\", "IN\\"},
      {"C:\\FIDO\\IN", "C:\\FIDO\\IN\\"},
      {"c:/fido/in/", "c:/fido/in/"},
  };
  for (const auto& [value, expected] : rows) {
    SCOPED_TRACE(value);
    // Fresh records for each row keep settings of the row before out of the comparison.
    RunRecords run_records;
    ::EchoRun& run = run_records.echo;
    ASSERT_EQ(start(run, node, "ADDRESS 2:5020/1\r\nINBOUND " + value + "\r\nNETMAIL " + value +
                                   "\r\n"),
              0);
    EXPECT_EQ(run.base.settings.inbound_dir, expected);
    EXPECT_EQ(run.base.settings.netmail_dir, expected);
  }
  RunRecords defaults_records;
  ::EchoRun& defaults = defaults_records.echo;
  ASSERT_EQ(start(defaults, node, "ADDRESS 2:5020/1\r\n"), 0);
  EXPECT_EQ(defaults.base.settings.inbound_dir, "IN\\");
  EXPECT_EQ(defaults.base.settings.netmail_dir, "NETMAIL\\");
}

TEST_F(DriverRun, OwnAddressesUseAFixedBase) {
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  ASSERT_EQ(start(run, node, "ADDRESS 5020/1\r\nAKA 1:2/3.4\r\nAKA 7\r\nADRESS .5\r\n"), 0);
  std::vector<std::string> got;
  for (const auto& a : run.base.aka_list) got.push_back(format_address(a));
  // Missing parts come from 2:0/0.0 and not from the first address: "AKA 7" gives 2:0/7.0, not
  // 2:5020/7.0. The line spelled ADRESS counts as an own address too.
  EXPECT_EQ(got, (std::vector<std::string>{"2:5020/1.0", "1:2/3.4", "2:0/7.0", "2:0/0.5"}));
}

TEST_F(DriverRun, SideListsAreReadWithTheMainAddressAsBase) {
  write_file(node + "/pw.lst", "7 secret word\r\n1:2/3 other\r\n");
  // Text after the first blank is dropped from a directory line, but the empty line stays as an
  // entry, so the third line keeps its number.
  write_file(node + "/dirs.lst", "C:\\FILES\\A note\r\n\r\nC:\\FILES\\C\r\n");
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  ASSERT_EQ(start(run, node,
                  "AKA 2:5020/1\r\nAKA 3:1/1\r\nPASSWORDS pw.lst\r\nDIRECTORIES dirs.lst\r\n"),
            0);
  ASSERT_EQ(run.base.settings.passwords.size(), 2u);
  // The base is the first own address, 2:5020/1, and not the second, 3:1/1.
  EXPECT_EQ(format_address(run.base.settings.passwords[0].address), "2:5020/7.0");
  EXPECT_EQ(run.base.settings.passwords[0].password, "secret word");
  EXPECT_EQ(format_address(run.base.settings.passwords[1].address), "1:2/3.0");
  EXPECT_EQ(run.base.settings.directory_list, (TextList{"C:\\FILES\\A", "", "C:\\FILES\\C"}));
}

/// The process's virtual memory size in bytes.
long long virtual_memory_size() {
  // The first field of statm is the total size in pages; stoll stops at the blank behind it.
  std::string statm = read_file("/proc/self/statm");
  return std::stoll(statm) * sysconf(_SC_PAGESIZE);
}

TEST_F(DriverRun, RunningOutOfMemoryEndsTheRunWithMemerr) {
#ifdef BRINDLEX_ASAN
  GTEST_SKIP() << "an address-space limit does not reach the AddressSanitizer heap";
#endif
  // At seven bytes a line, a million bytes make some 140,000 areas.
  std::string ctl = "ADDRESS 2:5020/1\r\n";
  while (ctl.size() < 1000000) ctl += "ECHO A\n";
  write_file(node + "/brindlex.ctl", ctl);
  ASSERT_EQ(chdir(node.c_str()), 0);
  dos_current_directory_changed();
  // The "fast" style forks and runs the block at once in the child, so the memory limit set there
  // never touches the test process.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The block has no handler for bad_alloc, so exit code 2 must come from within run_brindlex; a
  // run that returned would exit with 0 and fail the test.
  EXPECT_EXIT(
      {
        // Room for start-up, not for some 140,000 areas.
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max =
            static_cast<rlim_t>(virtual_memory_size() + 24 * 1024 * 1024);
        setrlimit(RLIMIT_AS, &limit);
        RunRecords run_records;
        ::EchoRun& run = run_records.echo;
        run_brindlex(run, {"brindlex", "M"});
        std::exit(0);
      },
      ::testing::ExitedWithCode(2), "");
  std::string log = read_file(node + "/brindlex.log");
  EXPECT_EQ(log, "[MEMERR]\r\n");
  EXPECT_EQ(read_file(node + "/brindlex.ctl"), ctl);
}

TEST(TimeStamp, Format) {
  std::string stamp = time_stamp();
  // Eight characters of time, a blank and at most ten of date make 19. The hour is padded with a
  // blank, the date parts are not padded.
  EXPECT_LE(stamp.size(), 19u);
  EXPECT_TRUE(std::regex_match(stamp, std::regex("[ 12][0-9]:[0-5][0-9]:[0-5][0-9] "
                                                 "[1-9][0-9]?/[1-9][0-9]?/[0-9]{4}")))
      << "'" << stamp << "'";
}

}  // namespace
