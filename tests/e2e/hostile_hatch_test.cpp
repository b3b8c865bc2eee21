// The hatch keeps links owed: what it checks before it moves anything, and a send that fails
// after the move, served by the next toss.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/crash_node.h"
#include "tests/e2e/hatch_node.h"

using namespace hatch_e2e;
using toss_e2e::upper;

namespace {

const std::string zip_bytes = "PK\3\4 hatched archive\r\n";
const std::vector<std::string> hatch_answers = {"c:\\up\\foo.zip", "NODELIST", "Weekly nodelist",
                                                "", "n", "y", "y", "y"};

/// The same hatch from a script: nothing asked.
const std::vector<std::string> scripted_args = {"H", "c:\\up\\foo.zip", "--area", "NODELIST",
                                                "--desc", "Weekly nodelist"};

/// Runs the hatch with the build that has fault points, by the dialogue or `scripted`.
ProgramResult hatch_with_faults(const HatchNode& node,
                                const std::vector<std::pair<std::string, std::string>>& faults,
                                bool scripted = false) {
  ProgramRun r;
  r.program = crash_e2e::faults_path();
  r.args = scripted ? scripted_args : std::vector<std::string>{"H"};
  r.cwd = node.dir.path;
  r.input = scripted ? std::string() : answers(hatch_answers);
  r.env = {{"BRINDLEX_HOME", node.dir / "home"}};
  r.env.insert(r.env.end(), node.env.begin(), node.env.end());
  r.env.insert(r.env.end(), faults.begin(), faults.end());
  return run_program(r);
}

/// The number of the operation that creates the n-th TIC in TICS (from 1), 0 when none does.
long long nth_tic_create(const std::string& trace, int n) {
  for (const std::string& line : lines_of(trace)) {
    if (line.find(" create ") == std::string::npos || line.find("/TICS/BRDX") == std::string::npos)
      continue;
    if (--n == 0) return std::atoll(line.c_str());
  }
  return 0;
}

/// A send that fails on a full disk after the file moved leaves the link owed; the next toss
/// sends it, says so, and the record of the hatch goes.
TEST(HatchOwed, ASendThatFailsAfterTheMoveIsServedByTheNextRun) {
  long long fail_at = 0;
  {
    HatchNode traced;
    traced.setup();
    write_file(traced.dir / "UP/foo.zip", zip_bytes);
    const std::string trace = traced.dir / "trace";
    const ProgramResult r = hatch_with_faults(traced, {{"BRINDLEX_FAULT_TRACE", trace}});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    fail_at = nth_tic_create(read_file(trace), 2);
    ASSERT_GT(fail_at, 0) << read_file(trace);
  }
  for (const std::string& verb : {std::string("F"), std::string("E")}) {
    HatchNode node;
    node.setup();
    write_file(node.dir / "UP/foo.zip", zip_bytes);
    const ProgramResult hatched =
        hatch_with_faults(node, {{"BRINDLEX_FAULT_FAIL_AT", std::to_string(fail_at)}});
    ASSERT_EQ(hatched.exit_code, 0) << hatched.out;
    EXPECT_TRUE(node.logged("FOO.ZIP stays owed to 2:5020/2.0; the next run sends it."))
        << hatched.out;
    EXPECT_TRUE(node.logged_part("Error sending FOO.ZIP to 2:5020/2 !")) << hatched.out;
    EXPECT_EQ(node.attached_nodes(), (std::vector<int>{1, 4}));

    const ProgramResult next = node.run(verb);
    ASSERT_EQ(next.exit_code, 0) << next.out;
    EXPECT_TRUE(node.logged_part("Taking up again the hatch of C:\\UP\\FOO.ZIP (FOO.ZIP in "
                                 "NODELIST)"))
        << next.out;
    EXPECT_TRUE(node.logged("FOO.ZIP is still owed to 2:5020/2.0: it is sent now.")) << next.out;
    EXPECT_EQ(node.attached_nodes(), (std::vector<int>{1, 4, 2}));
    EXPECT_FALSE(node.tic_for("2:5020/2").empty());
    // Nothing is left to take up, and nobody got the file twice.
    for (const std::string& name : node.list("TICS"))
      EXPECT_EQ(name.find(".bxr"), std::string::npos) << name;
    EXPECT_EQ(node.list("TICS").size(), 3u);
    const ProgramResult third = node.run(verb);
    EXPECT_EQ(node.attached_nodes(), (std::vector<int>{1, 4, 2})) << third.out;
  }
}

/// A hatch killed at any of its file operations: the next toss either finds nothing of it done
/// (the file still where the sysop put it, nobody sent anything) or sends the file to every
/// link, at least once and at most twice, and leaves no record.
TEST(HatchOwed, AHatchKilledAtAnyOperationIsFinishedByTheNextRun) {
  for (const bool scripted : {false, true}) {
    SCOPED_TRACE(scripted ? "scripted" : "dialogue");
    std::vector<long long> points;
    {
      HatchNode traced;
      traced.setup();
      write_file(traced.dir / "UP/foo.zip", zip_bytes);
      const std::string trace = traced.dir / "trace";
      const ProgramResult r =
          hatch_with_faults(traced, {{"BRINDLEX_FAULT_TRACE", trace}}, scripted);
      ASSERT_EQ(r.exit_code, 0) << r.out;
      for (const std::string& line : lines_of(read_file(trace)))
        points.push_back(std::atoll(line.c_str()));
      ASSERT_GT(points.size(), 10u);
    }
    int moved_points = 0;
    for (const long long n : points) {
      SCOPED_TRACE("killed before operation " + std::to_string(n));
      HatchNode node;
      node.setup();
      write_file(node.dir / "UP/foo.zip", zip_bytes);
      const ProgramResult killed =
          hatch_with_faults(node, {{"BRINDLEX_FAULT_KILL_AT", std::to_string(n)}}, scripted);
      ASSERT_EQ(killed.exit_code, 128 + 9) << killed.out;
      const ProgramResult next = node.run("F");
      ASSERT_EQ(next.exit_code, 0) << next.out;
      for (const std::string& name : node.list("TICS"))
        EXPECT_EQ(upper(name).find(".BXR"), std::string::npos) << name;
      const bool moved = !file_exists(node.dir / "UP/foo.zip");
      moved_points += moved ? 1 : 0;
      for (unsigned link : {1u, 2u, 4u}) {
        int sent = 0;
        for (const toss_e2e::Mail& m : node.attaches_to(link))
          if (upper(m.header.subject).find("FOO.ZIP") != std::string::npos) ++sent;
        if (moved) {
          EXPECT_GE(sent, 1) << "2:5020/" << link << "\n" << next.out;
          EXPECT_LE(sent, 2) << "2:5020/" << link << "\n" << next.out;
        } else {
          EXPECT_EQ(sent, 0) << "2:5020/" << link << "\n" << next.out;
        }
      }
    }
    EXPECT_GT(moved_points, 0);
    EXPECT_LT(moved_points, static_cast<int>(points.size()));
  }
}

/// What the hatch can check before it moves anything ends it with nothing moved or sent.
TEST(HatchOwed, WhatCanBeCheckedBeforeTheMoveIsChecked) {
  struct Row {
    std::string area_path;  // the Path line of NODELIST
    std::string said;
  };
  const std::vector<Row> rows = {
      {"Path D:\\Files\\Nodelist\\",
       "Cannot hatch C:\\UP\\FOO.ZIP: the directory of area NODELIST D:\\Files\\Nodelist\\ is on "
       "a drive that BRINDLEX_DRIVES does not map. Nothing is moved or sent."},
  };
  for (const Row& row : rows) {
    HatchNode node;
    node.areas = "Echo NODELIST\n" + row.area_path + "\nRw 2:5020/1\nRo 2:5020/4\n";
    node.setup();
    write_file(node.dir / "UP/foo.zip", zip_bytes);
    const ProgramResult r = node.hatch({"H"}, answers(hatch_answers));
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_TRUE(node.logged(row.said)) << r.out;
    EXPECT_EQ(read_file(node.dir / "UP/foo.zip"), zip_bytes);
    EXPECT_TRUE(node.mails().empty());
    EXPECT_TRUE(node.list("TICS").empty());
  }
}

}  // namespace
