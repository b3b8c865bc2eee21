// The node as the command line and brindlex.ctl give it: -d, the owner check, brindlex C, the
// Drive and LowerCase keywords against the environment, and failure lines on standard error.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/node.h"
#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

const std::string zip_bytes = "an archive\r\n";

/// A user id that is not root's, and its name as the system gives it.
constexpr uid_t other_uid = 65534;

std::string name_of(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  return entry != nullptr ? std::string(entry->pw_name) : std::to_string(uid);
}

/// Gives the tree to `uid` (tests run as root).
void give_tree(const std::string& root, uid_t uid) {
  ASSERT_EQ(::chown(root.c_str(), uid, uid), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    ASSERT_EQ(::lchown(entry.path().c_str(), uid, uid), 0) << entry.path();
}

bool have_setpriv() { return ::access("/usr/bin/setpriv", X_OK) == 0; }

/// Runs brindlex in the node as `uid` (through setpriv) with `args`.
ProgramResult run_as(const TossNode& node, uid_t uid, const std::vector<std::string>& args) {
  ProgramRun r;
  r.program = "/usr/bin/setpriv";
  r.args = {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid), "--clear-groups",
            brindlex_path()};
  r.args.insert(r.args.end(), args.begin(), args.end());
  r.cwd = node.dir.path;
  r.env = {{"BRINDLEX_HOME", node.dir / "home"}};
  return run_program(r);
}

ProgramResult run_args(const TossNode& node, const std::vector<std::string>& args,
                       const std::string& cwd = "",
                       const std::vector<std::pair<std::string, std::string>>& env = {}) {
  ProgramRun r;
  r.program = brindlex_path();
  r.args = args;
  r.cwd = cwd.empty() ? node.dir.path : cwd;
  r.env = {{"BRINDLEX_HOME", node.dir / "home"}};
  r.env.insert(r.env.end(), env.begin(), env.end());
  return run_program(r);
}

bool has_line(const std::string& text, const std::string& line) {
  for (const std::string& l : lines_of(text))
    if (l == line) return true;
  return false;
}

// ----- -d and --node ---------------------------------------------------------------------------

/// Every form of the option makes the named directory the node: the log, the lock and the
/// toss happen there, nothing in the directory the run was started from.
TEST(NodeOption, TheNamedDirectoryIsTheNode) {
  const std::vector<std::vector<std::string>> forms = {{"-d", "@"}, {"--node", "@"}, {"--node=@"}};
  for (std::vector<std::string> form : forms) {
    TossNode node;
    make_dirs(node.dir / "FILES/NODELIST");
    node.setup();
    node.deliver("A1.TIC", TicSpec{}, &zip_bytes);
    TempDir elsewhere;
    for (std::string& word : form)
      if (const auto at = word.find('@'); at != std::string::npos) word.replace(at, 1, node.dir.path);
    form.push_back("F");
    const ProgramResult r = run_args(node, form, elsewhere.path);
    ASSERT_EQ(r.exit_code, 0) << form[0] << "\n" << r.out << r.err;
    EXPECT_TRUE(file_exists(node.dir / "FILES/NODELIST/NODE.ZIP")) << form[0];
    EXPECT_TRUE(file_exists(node.dir / "brindlex.log")) << form[0];
    EXPECT_TRUE(file_exists(node.dir / ".brindlex.lock")) << form[0];
    EXPECT_TRUE(list_dir(elsewhere.path).empty()) << form[0];
  }
}

/// A node directory that cannot be entered, or an option without its directory, is a clear
/// fatal error on standard error, and nothing is written anywhere.
TEST(NodeOption, AMissingDirectoryIsAFatalError) {
  TossNode node;
  node.setup();
  const std::string missing = node.dir / "no-such-node";
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{"-d", missing, "E"},
       "The node directory " + missing + " cannot be entered (No such file or directory) !"},
      {{"--node", missing, "E"},
       "The node directory " + missing + " cannot be entered (No such file or directory) !"},
      {{"-d"}, "The option -d needs the node directory !"},
      {{"--node"}, "The option --node needs the node directory !"},
  };
  for (const auto& [args, line] : rows) {
    const ProgramResult r = run_args(node, args);
    EXPECT_EQ(r.exit_code, 2) << line;
    EXPECT_TRUE(has_line(r.err, line)) << r.err;
    EXPECT_FALSE(file_exists(node.dir / "brindlex.log")) << line;
    EXPECT_FALSE(file_exists(node.dir / ".brindlex.lock")) << line;
  }
}

// ----- the owner check -------------------------------------------------------------------------

/// A run by a user who does not own the node directory refuses to start and names both users
/// and how to run as the owner; --any-user lets it run; the owner itself runs.
TEST(NodeOwner, OnlyTheOwnerRunsUnlessAnyUserIsGiven) {
  struct Row {
    std::vector<std::string> args;
    bool as_owner;  // run as the owner (through setpriv), else as root
    int exit_code;
  };
  const std::vector<Row> rows = {
      {{"F"}, false, 2},
      {{"-d", "@", "E"}, false, 2},
      {{"--any-user", "F"}, false, 0},
      {{"F"}, true, 0},
  };
  const std::string owner = name_of(other_uid);
  for (Row row : rows) {
    if (row.as_owner && !have_setpriv()) continue;
    TossNode node;
    make_dirs(node.dir / "FILES/NODELIST");
    node.setup();
    node.deliver("A1.TIC", TicSpec{}, &zip_bytes);
    give_tree(node.dir.path, other_uid);
    for (std::string& word : row.args)
      if (word == "@") word = node.dir.path;
    const ProgramResult r = row.as_owner ? run_as(node, other_uid, row.args) : run_args(node, row.args);
    EXPECT_EQ(r.exit_code, row.exit_code) << row.args[0] << "\n" << r.out << r.err;
    if (row.exit_code == 2) {
      std::string shown;
      for (const std::string& word : row.args) shown += " " + word;
      EXPECT_TRUE(has_line(r.err, "The node directory belongs to " + owner +
                                      ", this run is root's: every brindlex of a node runs as "
                                      "its owner, for example runuser -u " + owner +
                                      " -- brindlex" + shown + " (or give --any-user) !"))
          << r.err;
      EXPECT_FALSE(file_exists(node.dir / "brindlex.log"));
      EXPECT_FALSE(file_exists(node.dir / ".brindlex.lock"));
      EXPECT_TRUE(file_exists(node.dir / "IN/A1.TIC"));
    } else {
      EXPECT_TRUE(file_exists(node.dir / "FILES/NODELIST/NODE.ZIP")) << r.out;
    }
    give_tree(node.dir.path, 0);
  }
}

// ----- brindlex C ------------------------------------------------------------------------------

/// Each problem is one line with its place, the exit code is 1, and nothing is changed; the
/// sound node passes with 0. Lines 1 to 8 of brindlex.ctl are the node's own globals, the
/// row's globals start at line 9, then the areas.
TEST(NodeCheck, EachProblemIsReportedWithItsLine) {
  struct Row {
    std::string name;
    std::string globals;
    std::string areas;
    std::function<void(TossNode&)> prepare;
    std::string line;  // the problem line, "" for the sound node
  };
  const std::string nodelist = "Echo NODELIST\nPath FILES\\NODELIST\\\nRw 2:5020/1\nRo 2:5020/4\n";
  const std::vector<Row> rows = {
      {"sound", "Outbound OUTB\\\n", nodelist, [](TossNode& n) { make_dirs(n.dir / "OUTB"); }, ""},
      {"unknown keyword", "Outbond OUTB\\\n", nodelist, nullptr,
       "brindlex.ctl line 9: unknown keyword Outbond (did you mean Outbound?)"},
      {"unmapped drive", "Outbound D:\\OUTB\\\n", nodelist, nullptr,
       "brindlex.ctl line 9: Outbound D:\\OUTB\\ is on a drive that the drive map (Drive lines, "
       "BRINDLEX_DRIVES) does not map"},
      {"missing outbound", "Outbound OUTB\\\n", nodelist, nullptr,
       "brindlex.ctl line 9: Outbound OUTB\\ is missing"},
      {"missing inbound", "", nodelist,
       [](TossNode& n) { std::filesystem::remove_all(n.dir / "IN"); },
       "brindlex.ctl line 6: Inbound IN\\ is missing"},
      {"missing area directory", "", "Echo NODELIST\nPath FILES\\GONE\\\nRw 2:5020/1\n", nullptr,
       "brindlex.ctl line 10: The directory of area NODELIST FILES\\GONE\\ is missing"},
      {"path beyond the directory list", "Directories dirs.lst\n",
       "Echo NODELIST\nPath 9\nRw 2:5020/1\n",
       [](TossNode& n) { write_file(n.dir / "dirs.lst", crlf("FILES\\NODELIST\\\n")); },
       "brindlex.ctl line 11: area NODELIST: Path 9 is beyond the 1 lines of the directory "
       "list, so its files go to BADPATH"},
      {"link that is no address", "", nodelist + "Ro 2:502O/2\n", nullptr,
       "brindlex.ctl line 13 is not understood: its address is not one, so nobody is linked by "
       "it (the write-back keeps it as written): Ro 2:502O/2"},
      {"own address that is no address", "Aka 2:502O/7\n", nodelist, nullptr,
       "brindlex.ctl line 9 is not understood and is ignored: Aka 2:502O/7"},
      {"uplink that is no address", "Uplink 2:5020/1x\n", nodelist, nullptr,
       "brindlex.ctl line 9: 2:5020/1x is not an address"},
      {"link without a password", "", nodelist + "Ro 2:5020/77\n", nullptr,
       "brindlex.ctl line 13: the link 2:5020/77 of area NODELIST has no password entry"},
      {"area without links", "", nodelist + "Echo LONELY\nPath FILES\\NODELIST\\\n", nullptr,
       "brindlex.ctl line 13: area LONELY has no links"},
      {"bad LowerCase", "LowerCase Maybe\n", nodelist, nullptr,
       "brindlex.ctl line 9 does not say Yes or No and is ignored: LowerCase Maybe"},
      {"bad Drive", "Drive D srv\n", nodelist, nullptr,
       "brindlex.ctl line 9 does not give a drive letter and an absolute host directory and is "
       "ignored: Drive D srv"},
      {"owner", "", nodelist, [](TossNode& n) { give_tree(n.dir.path, other_uid); },
       "The node directory belongs to " + name_of(other_uid) +
           ", not to root: runs of root refuse to start without --any-user"},
  };
  for (const Row& row : rows) {
    TossNode node;
    make_dirs(node.dir / "FILES/NODELIST");
    node.globals = row.globals;
    node.areas = row.areas;
    node.setup();
    if (row.prepare) row.prepare(node);
    const std::string ctl_before = node.ctl();
    const ProgramResult r = node.run("C");
    if (row.line.empty()) {
      EXPECT_EQ(r.exit_code, 0) << row.name << "\n" << r.out;
      EXPECT_TRUE(has_line(r.out, "brindlex.ctl and its side files: no problem found.")) << r.out;
    } else {
      EXPECT_EQ(r.exit_code, 1) << row.name << "\n" << r.out;
      EXPECT_TRUE(has_line(r.out, row.line)) << row.name << "\n" << r.out;
      EXPECT_TRUE(has_line(r.out, "1 problem(s) found; nothing was changed.")) << row.name << "\n"
                                                                              << r.out;
    }
    EXPECT_EQ(node.ctl(), ctl_before) << row.name;
    EXPECT_FALSE(file_exists(node.dir / "brindlex.log")) << row.name;
    EXPECT_FALSE(file_exists(node.dir / ".brindlex.lock")) << row.name;
    EXPECT_FALSE(dir_exists(node.dir / "TICS")) << row.name;
    give_tree(node.dir.path, 0);
  }
}

/// The sample node that the package ships is sound.
TEST(NodeCheck, TheSampleNodeIsSound) {
  TempDir dir;
  std::filesystem::copy(source_dir() + "/examples/node", dir.path,
                        std::filesystem::copy_options::recursive);
  const ProgramResult r = run_brindlex_in(dir.path, {"C"}, "");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(has_line(r.out, "brindlex.ctl and its side files: no problem found.")) << r.out;
}

/// What the running user cannot write is a problem (run as the owner of a node whose inbound
/// and brindlex.ctl stay root's).
TEST(NodeCheck, WhatTheUserCannotWriteIsReported) {
  if (!have_setpriv()) GTEST_SKIP() << "setpriv is needed to run as another user";
  TossNode node;
  make_dirs(node.dir / "FILES/NODELIST");
  node.setup();
  give_tree(node.dir.path, other_uid);
  ASSERT_EQ(::chown((node.dir / "IN").c_str(), 0, 0), 0);
  ASSERT_EQ(::chown((node.dir / "brindlex.ctl").c_str(), 0, 0), 0);
  const ProgramResult r = run_as(node, other_uid, {"C"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_TRUE(has_line(r.out, "brindlex.ctl line 6: Inbound IN\\ cannot be written")) << r.out;
  EXPECT_TRUE(has_line(r.out, "brindlex.ctl: The configuration brindlex.ctl cannot be written"))
      << r.out;
  give_tree(node.dir.path, 0);
}

// ----- Drive and LowerCase ---------------------------------------------------------------------

/// The Drive lines map the drives while BRINDLEX_DRIVES is unset or empty; the variable wins.
TEST(NodeDrives, DriveLinesHoldUnlessTheVariableIsSet) {
  struct Row {
    bool drive_line;
    std::vector<std::pair<std::string, std::string>> env;  // @ : the node directory
    std::string stored_in;  // where the file lands, "" : it waits in the inbound
  };
  const std::vector<Row> rows = {
      {true, {}, "store"},
      {true, {{"BRINDLEX_DRIVES", ""}}, "store"},
      {true, {{"BRINDLEX_DRIVES", "C=/,D=@/other"}}, "other"},
      {false, {{"BRINDLEX_DRIVES", "C=/,D=@/other"}}, "other"},
      {false, {}, ""},
  };
  for (Row row : rows) {
    TossNode node;
    make_dirs(node.dir / "store/NODELIST");
    make_dirs(node.dir / "other/NODELIST");
    if (row.drive_line) node.globals = "Drive C /\nDrive D " + node.dir.path + "/store\n";
    node.areas = "Echo NODELIST\nPath D:\\NODELIST\\\nRw 2:5020/2\nRo 2:5020/4\n";
    node.setup();
    node.deliver("A1.TIC", TicSpec{}, &zip_bytes);
    for (auto& [name, value] : row.env)
      if (const auto at = value.find('@'); at != std::string::npos) value.replace(at, 1, node.dir.path);
    node.env = row.env;
    const ProgramResult r = node.run("F");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string what = (row.drive_line ? "Drive lines, " : "no Drive lines, ") +
                             (row.env.empty() ? std::string("no variable") : row.env[0].second);
    if (row.stored_in.empty()) {
      EXPECT_TRUE(file_exists(node.dir / "IN/NODE.ZIP")) << what;
    } else {
      EXPECT_TRUE(file_exists(node.dir / (row.stored_in + "/NODELIST/NODE.ZIP"))) << what << "\n"
                                                                                 << r.out;
    }
  }
}

/// LowerCase holds while BRINDLEX_LOWERCASE is unset or empty; the variable wins either way.
TEST(NodeDrives, LowerCaseHoldsUnlessTheVariableIsSet) {
  struct Row {
    std::string line;   // the LowerCase line, "" none
    std::string env;    // BRINDLEX_LOWERCASE, "-" unset
    bool lower;
  };
  const std::vector<Row> rows = {
      {"LowerCase Yes", "-", true}, {"LowerCase Yes", "", true}, {"LowerCase yes", "0", false},
      {"LowerCase No", "1", true},  {"LowerCase No", "-", false}, {"", "-", false},
  };
  for (const Row& row : rows) {
    TossNode node;
    make_dirs(node.dir / "FILES/NODELIST");
    if (!row.line.empty()) node.globals = row.line + "\n";
    node.setup();
    node.deliver("A1.TIC", TicSpec{}, &zip_bytes);
    if (row.env != "-") node.env = {{"BRINDLEX_LOWERCASE", row.env}};
    const ProgramResult r = node.run("F");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string what = row.line + " / " + row.env;
    EXPECT_EQ(dir_exists(node.dir / "tics"), row.lower) << what;
    EXPECT_EQ(dir_exists(node.dir / "TICS"), !row.lower) << what;
  }
}

// ----- failure lines on standard error ---------------------------------------------------------

/// Fatal errors and the lines that end in " !" reach standard error as well as standard
/// output; a run without a failure writes nothing there. The exit codes stay.
TEST(FailureLines, GoToStandardErrorToo) {
  struct Row {
    std::string name;
    std::function<void(TossNode&)> prepare;
    std::string line;  // "" : nothing on standard error
    int exit_code;
  };
  const std::vector<Row> rows = {
      {"sound", nullptr, "", 0},
      {"no configuration",
       [](TossNode& n) { std::filesystem::remove(n.dir / "brindlex.ctl"); },
       "Cannot read the configuration file brindlex.ctl !", 2},
      {"no password file",
       [](TossNode& n) { std::filesystem::remove(n.dir / "passwords.lst"); },
       "Cannot read the file 'passwords.lst' !", 2},
      {"global among the areas",
       [](TossNode& n) {
         n.areas += "Outbound OUTB\\\n";
         n.setup();
       },
       "Global keyword among the area definitions of brindlex.ctl: Outbound OUTB\\", 2},
      {"unmapped global path",
       [](TossNode& n) {
         n.globals = "Outbound D:\\OUTB\\\n";
         n.setup();
       },
       "Outbound D:\\OUTB\\ of brindlex.ctl is on a drive that BRINDLEX_DRIVES does not map; "
       "nothing is done.",
       2},
  };
  for (const Row& row : rows) {
    TossNode node;
    make_dirs(node.dir / "FILES/NODELIST");
    node.setup();
    if (row.prepare) row.prepare(node);
    const ProgramResult r = node.run("F");
    EXPECT_EQ(r.exit_code, row.exit_code) << row.name << "\n" << r.out;
    if (row.line.empty()) {
      EXPECT_EQ(r.err, "") << row.name;
    } else {
      EXPECT_TRUE(has_line(r.err, row.line)) << row.name << "\n" << r.err;
      EXPECT_TRUE(has_line(r.out, row.line)) << row.name << "\n" << r.out;
    }
  }
}

}  // namespace
