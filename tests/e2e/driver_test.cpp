// Start-up of the built program: help, fatal errors, the session line, verbs, DOS paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <filesystem>
#include <regex>

#include "robot/core/config.h"
#include "tests/e2e/node.h"

namespace {

// A small configuration that runs with exit code 0. ECHO opens the areas, so ADDRESS and INBOUND
// must stand before it and RW after it; the failure rows below show that either order reversed
// ends the run with code 2.
const std::string good_ctl = "ADDRESS 2:5020/1\r\nINBOUND IN\r\nECHO TEST\r\nRW 2:5020/2\r\n";
const std::string session_prefix = std::string("\r\n\xFE ") + "Brindlex 1.11 Linux session, ";

TEST(StartUp, HelpNeedsNoConfigurationAndLeavesNoLog) {
  // The argument "e?" must give help although it begins with the letter of a verb, and {"?", "E"}
  // shows that a verb in second place does not count. The directory holds no brindlex.ctl, so exit
  // code 0 also proves that none is needed.
  const std::vector<std::vector<std::string>> rows = {
      {}, {"?"}, {"/?"}, {"X"}, {"x"}, {"e?"}, {"-E"}, {""}, {"?", "E"}};
  for (const auto& args : rows) {
    SCOPED_TRACE(args.empty() ? "(none)" : "'" + args[0] + "'");
    TempDir node;
    ProgramResult r = run_brindlex_in(node.path, args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("[HELP Brindlex|Brindlex|Brindlex|Brindlex]\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("[CTL]"), std::string::npos);
    // An empty directory rules out a log and also any other file the run might leave behind.
    EXPECT_TRUE(list_dir(node.path).empty());
  }
}

TEST(StartUp, BannerComesFirst) {
  TempDir node;
  ProgramResult r = run_brindlex_in(node.path, {});
  // rfind with start position 0 can match only at the very beginning, so comparing it with 0 is a
  // prefix test. The same idiom checks logs further down.
  EXPECT_EQ(r.out.rfind("\nBrindlex V1.11 FidoNet ROBOT, fileecho processor, ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nReading 'Brindlex.Msg'...\n"), std::string::npos);
}

// The catalogue is read before the configuration has any effect: LOGFILE names other.log, yet the
// error lands in brindlex.log, after the text already there. Even "?" and an empty command line,
// which otherwise exit with 0, end with 2.
TEST(StartUp, MissingCatalogueIsLoggedToTheDefaultLog) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"E"}, {"?"}, {}}) {
    TempDir node, empty_home;
    write_file(node / "brindlex.ctl", "ADDRESS 2:5020/1\r\nLOGFILE other.log\r\n");
    write_file(node / "brindlex.log", "earlier run\r\n");
    ProgramResult r = run_brindlex_in(node.path, args, empty_home.path);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.out.find("Error reading 'Brindlex.Msg' !\n"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(node / "brindlex.log"),
              "earlier run\r\nError reading 'Brindlex.Msg' !\r\n");
    EXPECT_FALSE(file_exists(node / "other.log"));
  }
}

// One start that must fail: the files laid out beforehand, and the complete log expected
// afterwards, line by line and without line ends. Rows that leave out the last field get 0 from
// its initializer.
struct FailureRow {
  const char* what;
  std::map<std::string, std::string> files;  // name -> bytes; a name ending in '/' is a dir
  std::string log_name;
  std::vector<std::string> log_lines;
  std::size_t sparse_ctl = 0;  ///< brindlex.ctl made a sparse file of this size (0: not)
};

TEST(StartUp, EveryFatalErrorEndsWithCodeTwo) {
  // That is 1024 * 1024 + 1 bytes. It holds line feeds only, so no entry in it can be what the run
  // complains of.
  const std::string too_long(1048577, '\n');
  // The log name in each row shows how far reading had come. LOGFILE counts once its line is read,
  // even when that very line is the error, as with late.log. The logged line loses its comment:
  // "SYSOP Me ; x" is reported as "SYSOP Me".
  const std::vector<FailureRow> rows = {
      {"no configuration", {}, "brindlex.log", {"[ERRCTL]"}},
      {"configuration is a directory", {{"brindlex.ctl/", ""}}, "brindlex.log", {"[ERRCTL]"}},
      {"configuration too long", {}, "brindlex.log", {"[ERRCTLLONG]"}, config_file_limit + 1},
      {"global keyword among the areas",
       {{"brindlex.ctl", "ADDRESS 2:5020/1\r\nLOGFILE first.log\r\nECHO A\r\nSYSOP Me ; x\r\n"}},
       "first.log",
       {"[ERRCTLSETUP SYSOP Me]", "[ERRKEYWORD]"}},
      {"the offending line names the log",
       {{"brindlex.ctl", "ADDRESS 2:5020/1\r\nECHO A\r\nLOGFILE late.log\r\n"}},
       "late.log",
       {"[ERRCTLSETUP LOGFILE late.log]", "[ERRKEYWORD]"}},
      {"TICCRC among the areas", {{"brindlex.ctl", "ADDRESS 1:2/3\r\nECHO A\r\nTICCRC ZIP\r\n"}},
       "brindlex.log",
       {"[ERRCTLSETUP TICCRC ZIP]", "[ERRKEYWORD]"}},
      {"area keyword before the first area",
       {{"brindlex.ctl", "LOGFILE early.log\r\nRW 2:5020/2\r\nECHO A\r\n"}},
       "early.log",
       {"[ERRCTLAREAS RW 2:5020/2]", "[ERRKEYWORD]"}},
      {"no own address", {{"brindlex.ctl", "SYSOP Me\r\nECHO A\r\n"}}, "brindlex.log",
       {"[ERRADR]"}},
      {"password file missing", {{"brindlex.ctl", "AKA 2:5020/1\r\nPASSWORDS none.pw\r\n"}},
       "brindlex.log",
       {"[ERRREAD none.pw]"}},
      {"password file too long",
       {{"brindlex.ctl", "AKA 2:5020/1\r\nPASSWORDS big.pw\r\n"}, {"big.pw", too_long}},
       "brindlex.log",
       {"[ERRPWDLONG]"}},
      {"directory list missing",
       {{"brindlex.ctl", "AKA 2:5020/1\r\nPASSWORDS pw\r\nDIRECTORIES none.lst\r\n"},
        {"pw", "5020/2 x\r\n"}},
       "brindlex.log",
       {"[ERRREAD none.lst]"}},
      {"directory list too long",
       {{"brindlex.ctl", "AKA 2:5020/1\r\nDIRECTORIES big.lst\r\n"}, {"big.lst", too_long}},
       "brindlex.log",
       {"[ERRDIRLONG]"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir node;
    for (const auto& [name, bytes] : row.files) {
      if (!name.empty() && name.back() == '/') make_dirs(node / name);
      else write_file(node / name, bytes);
    }
    // Only the size matters here, so the file is made without writing its bytes, and the check
    // after the run compares its size rather than its content.
    if (row.sparse_ctl > 0) make_sparse_file(node / "brindlex.ctl", row.sparse_ctl);
    ProgramResult r = run_brindlex_in(node.path, {"E"});
    EXPECT_EQ(r.exit_code, 2);
    std::string expected;
    for (const auto& line : row.log_lines) expected += line + "\r\n";
    // The whole log is compared, so an extra line, a session line for instance, fails the row. The
    // screen gets the same lines, ended by a bare line feed.
    EXPECT_EQ(read_file(node / row.log_name), expected);
    for (const auto& line : row.log_lines) EXPECT_NE(r.out.find(line + "\n"), std::string::npos);
    if (row.log_name != "brindlex.log") {
      EXPECT_FALSE(file_exists(node / "brindlex.log"));
    }
    if (row.sparse_ctl > 0) {
      EXPECT_EQ(std::filesystem::file_size(node / "brindlex.ctl"), row.sparse_ctl);
    }
    // A failed start must leave its input files byte for byte as they were.
    for (const auto& [name, bytes] : row.files) {
      if (name.back() != '/') {
        EXPECT_EQ(read_file(node / name), bytes) << name;
      }
    }
  }
}

TEST(StartUp, SessionLineOnDisk) {
  TempDir node;
  write_file(node / "brindlex.ctl", good_ctl);
  write_file(node / "brindlex.log", "old\r\n");
  ProgramResult r = run_brindlex_in(node.path, {"E"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string log = read_file(node / "brindlex.log");
  EXPECT_TRUE(all_crlf(log)) << log;
  ASSERT_EQ(log.rfind("old\r\n" + session_prefix, 0), 0u) << log;
  // The 5 skipped bytes are "old" and its CR LF, the text that stood in the log before the run.
  std::vector<std::string> lines = lines_of(log.substr(5));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "");
  // The line has lost the CR LF that opens session_prefix, so the time starts 2 characters earlier
  // than the prefix's length says.
  std::string stamp = lines[1].substr(session_prefix.size() - 2);
  // The hour is padded with a blank, not a zero: " 9:05:07" matches and "09:05:07" does not. The
  // day comes before the month, both without padding. regex_match needs the whole string, so
  // nothing may follow the year.
  EXPECT_TRUE(std::regex_match(stamp, std::regex("[ 12][0-9]:[0-5][0-9]:[0-5][0-9] "
                                                 "([1-9]|[12][0-9]|3[01])/([1-9]|1[0-2])/"
                                                 "[0-9]{4}")))
      << "'" << stamp << "'";
  EXPECT_EQ(lines[2], "[EVENT]");
  // Without PASSWORDS and DIRECTORIES both are announced with an empty name.
  EXPECT_NE(r.out.find("[READING ]\n[READING ]\n"), std::string::npos) << r.out;
}

// Case and the letters after the first make no difference in these rows: "Exyz" runs the same verb
// as "e".
TEST(StartUp, FirstLetterOfTheFirstArgumentSelectsTheVerb) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"E", "[EVENT]"}, {"e", "[EVENT]"},  {"Event", "[EVENT]"}, {"EVENT", "[EVENT]"},
      {"Exyz", "[EVENT]"}, {"M", "[MGR]"}, {"mgr", "[MGR]"},     {"F", "[FIX]"},
      {"fix", "[FIX]"},
  };
  for (const auto& [arg, handle] : rows) {
    SCOPED_TRACE(arg);
    TempDir node;
    write_file(node / "brindlex.ctl", good_ctl);
    ProgramResult r = run_brindlex_in(node.path, {arg});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    std::vector<std::string> lines = lines_of(read_file(node / "brindlex.log"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], handle);
    // No row selects [HATCH], so its count must be 0 each time; for the other three, only the
    // selected one may appear.
    for (const char* other : {"[EVENT]", "[MGR]", "[FIX]", "[HATCH]"}) {
      if (other != handle) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), other), 0) << other;
      }
    }
    // No verb here changed an area: the configuration is untouched.
    EXPECT_EQ(read_file(node / "brindlex.ctl"), good_ctl);
  }
}

TEST(StartUp, ShippedCatalogueRunsANode) {
  TempDir node;
  write_file(node / "brindlex.ctl", good_ctl);
  ProgramResult r = run_brindlex_in(node.path, {"M"}, "");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::string log = read_file(node / "brindlex.log");
  EXPECT_EQ(log.rfind(session_prefix, 0), 0u) << log;
  // The real texts carry no bracketed tags to compare, so the test checks that no placeholder for
  // an unknown message got into the log.
  EXPECT_EQ(log.find("<unknown message"), std::string::npos) << log;
}

// The paths in the configuration differ from the host's names in case and in the kind of slash.
// C:\Fido\Logs\BRINDLEX.LOG has to end up at fido/logs/brindlex.log below the directory that
// BRINDLEX_DRIVES gives for C.
TEST(StartUp, DosStyleConfigurationReachesHostDirectories) {
  TempDir drive;
  make_dirs(drive / "fido/node");
  make_dirs(drive / "fido/logs");
  write_file(drive / "fido/logs/brindlex.log", "written by another program\r\n");
  write_file(drive / "fido/node/password.lst", "5020/2 secret\r\n");
  write_file(drive / "fido/node/dirs.lst", "C:\\FILES\\ONE first\r\n");
  write_file(drive / "fido/node/brindlex.ctl",
             "Address 2:5020/1\r\n"
             "LogFile C:\\Fido\\Logs\\BRINDLEX.LOG\r\n"
             "Passwords C:\\FIDO\\NODE\\PASSWORD.LST\r\n"
             "DIRECTORIES c:/fido/node/Dirs.Lst\r\n"
             "inbound C:\\Fido\\In\r\n"
             "Echo TEST\r\nRw 2:5020/2\r\n");
  ProgramResult r =
      run_brindlex_in(drive / "fido/node", {"M"}, tagged_catalogue_dir(),
                      {{"BRINDLEX_DRIVES", "C=" + drive.path + ",D=/"}});  // D: holds the catalogue
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // The name is announced as the configuration spells it, not as the host path it was turned into.
  EXPECT_NE(r.out.find("[READING C:\\FIDO\\NODE\\PASSWORD.LST]"), std::string::npos);
  EXPECT_EQ(r.out.find("[ERRREAD"), std::string::npos) << r.out;
  std::string log = read_file(drive / "fido/logs/brindlex.log");
  EXPECT_EQ(log.rfind("written by another program\r\n" + session_prefix, 0), 0u) << log;
  // A single entry proves that the existing lower-case file was continued and no BRINDLEX.LOG was
  // created beside it.
  EXPECT_EQ(list_dir(drive / "fido/logs"), std::vector<std::string>{"brindlex.log"});
  EXPECT_FALSE(file_exists(drive / "fido/node/brindlex.log"));
}

TEST(StartUp, LongWorkingDirectoryWithBlanks) {
  TempDir top;
  std::string node = top / ("a node with blanks " + std::string(80, 'n'));
  // The last directory name alone has 19 + 80 = 99 characters, so the path passes 79 wherever the
  // temporary directory lies.
  ASSERT_GT(node.size(), 79u);
  make_dirs(node);
  write_file(node + "/brindlex.ctl",
             "ADDRESS 2:5020/1\r\nPASSWORDS pass word.lst\r\nECHO TEST\r\n");
  write_file(node + "/pass word.lst", "5020/2 x\r\n");
  ProgramResult r = run_brindlex_in(node, {"E"});
  // A password file that cannot be read ends the run with 2, so code 0 shows that "pass word.lst"
  // was taken as one name, blank included.
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::string log = read_file(node + "/brindlex.log");
  EXPECT_EQ(log.rfind(session_prefix, 0), 0u) << log;
}

}  // namespace

namespace {

TEST(StartUp, EveryLineThatIsNotUnderstoodDrawsOneWarningAndTheRunGoesOn) {
  TempDir node;
  make_dirs(node / "IN");
  write_file(node / "brindlex.ctl",
             "ADDRESS 2:5020/1\r\nPasword passwords.lst\r\nINBOUND\tIN\r\n; a comment\r\n\r\n"
             "ECHO TEST\r\nRW 2:5020/2\r\nRx 2:5020/3\r\nRO 2:5020/4");
  ProgramResult r = run_brindlex_in(node.path, {"F"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const std::vector<std::string> log = lines_of(read_file(node / "brindlex.log"));
  const std::vector<std::string> warnings = {
      "brindlex.ctl line 2 is not understood and is ignored: Pasword passwords.lst",
      "brindlex.ctl line 8 is not understood; the next write-back of the areas drops it: "
      "Rx 2:5020/3"};
  for (const std::string& w : warnings)
    EXPECT_EQ(std::count(log.begin(), log.end(), w), 1) << w << "\n" << r.out;
  // The TAB after INBOUND and the last line without its line end are understood.
  auto is_warning = [](const std::string& l) { return l.rfind("brindlex.ctl line", 0) == 0; };
  // The loop above finds each expected warning once; a total of 2 then leaves no room for a
  // warning about any other line.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), is_warning), 2);
}

}  // namespace
