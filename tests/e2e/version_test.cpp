// --version and --help of both programs: they need no configuration and touch no file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robot/core/constants.h"
#include "tests/e2e/node.h"
#include "tests/support/test_support.h"

namespace {

ProgramResult run_in(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd,
                     const std::vector<std::pair<std::string, std::string>>& env = {}) {
  ProgramRun run;
  run.program = program;
  run.args = args;
  run.cwd = cwd;
  run.env = env;
  return run_program(run);
}

TEST(Version, BrindlexPrintsItsNameVersionAndEditionWithoutAnyFile) {
  TempDir dir;
  // No catalogue where BRINDLEX_HOME points, no brindlex.ctl: neither is needed.
  ProgramResult r =
      run_in(brindlex_path(), {"--version"}, dir.path, {{"BRINDLEX_HOME", dir / "nowhere"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "brindlex " + program_version + " " + edition_tag + "\n");
  EXPECT_EQ(r.out, "brindlex 1.11 Linux\n");
  EXPECT_TRUE(list_dir(dir.path).empty());

  // Even in a node whose configuration is broken, with another word after it.
  write_file(dir / "brindlex.ctl", "Echo FIRST\r\nAddress 2:5020/1\r\n");
  r = run_in(brindlex_path(), {"--version", "E"}, dir.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "brindlex 1.11 Linux\n");
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"brindlex.ctl"});
}

TEST(Version, BrindlexHelpIsTheHelpOfNoArgumentAndTouchesNothing) {
  TempDir dir;
  write_file(dir / "brindlex.ctl", "Address 2:5020/1\r\n");
  ProgramResult plain = run_in(brindlex_path(), {}, dir.path, {{"BRINDLEX_HOME", tagged_catalogue_dir()}});
  ProgramResult help =
      run_in(brindlex_path(), {"--help"}, dir.path, {{"BRINDLEX_HOME", tagged_catalogue_dir()}});
  EXPECT_EQ(help.exit_code, 0) << help.err;
  EXPECT_EQ(help.out, plain.out);
  EXPECT_NE(help.out.find("[HELP "), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("[CTL]"), std::string::npos) << help.out;
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"brindlex.ctl"});
}

TEST(Version, LisdorPrintsItsVersionAndHelpWithoutConverting) {
  TempDir dir;
  // One area record of 266 bytes: a conversion would write dir.frq.
  std::string record(266, '\0');
  record.replace(0, 5, "Files");
  record.replace(160, 9, "C:\\FILES\\");
  write_file(dir / "filecfg.pro", record);

  ProgramResult r = run_in(lisdor_path(), {"--version"}, dir.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "lisdor 1.0 Linux\n");
  r = run_in(lisdor_path(), {"--help"}, dir.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Usage: lisdor"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"filecfg.pro"});

  // Any other argument is ignored: the conversion runs.
  r = run_in(lisdor_path(), {"-v"}, dir.path);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_EQ(read_file(dir / "dir.frq"), "C:\\FILES\\\r\n");
}

}  // namespace
