// The fault points of the test build: numbering, trace, failures as on a full disk, kills.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "robot/platform/dos_internal.h"
#include "robot/platform/dos_test_fixture.h"

namespace {

// The variables faults() clears before it sets the ones a test asks for. One left out here would
// stay armed from one call of faults() to the next.
const char* const fault_vars[] = {"BRINDLEX_FAULT_TRACE", "BRINDLEX_FAULT_KILL_AT",
                                  "BRINDLEX_FAULT_FAIL_AT", "BRINDLEX_FAULT_FAIL_FROM"};

// Brackets each test with faults({}), so it starts at operation 1 with nothing armed. Tests arm a
// fault right before the calls they examine, because the numbers count from that moment.
class FaultsTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    faults({});
  }
  void TearDown() override {
    // Disarm before the base class cleans up, so that a trace or failure armed by the test reaches
    // neither that clean-up nor the next test.
    faults({});
    DosTest::TearDown();
  }
  // Sets exactly these fault variables and starts counting anew.
  void faults(const std::vector<std::pair<std::string, std::string>>& vars) {
    for (const char* v : fault_vars) unsetenv(v);
    for (const auto& [k, v] : vars) setenv(k.c_str(), v.c_str(), 1);
    // The layer reads these variables once and keeps them. Without this reset, which must come
    // after the setenv calls, neither the new values nor a count from zero would take effect.
    dos_detail::fault_reset_for_tests();
  }
  // True when the test directory itself holds a name with the prefix of the layer's temporary
  // files. Subdirectories are not searched.
  bool hidden_left() const {
    for (const auto& n : list_dir(tmp.path))
      if (n.rfind(".brindlex-", 0) == 0) return true;
    return false;
  }
};

struct TraceLine {
  long long n;
  std::string op, path;
};

// Splits each "number operation path" line of the trace: "5 mkdir /x/SUB" gives n = 5, op =
// "mkdir", path = "/x/SUB".
std::vector<TraceLine> read_trace(const std::string& file) {
  std::vector<TraceLine> lines;
  std::istringstream in(read_file(file));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    TraceLine t;
    words >> t.n >> t.op;
    // The path is the rest of the line, not one word, so a path with blanks stays whole. std::ws
    // drops the separating blank first.
    std::getline(words >> std::ws, t.path);
    lines.push_back(t);
  }
  return lines;
}

TEST_F(FaultsTest, TraceNamesEveryChangeInOrder) {
  TempDir elsewhere;  // the trace itself is no change of the node
  std::string trace = elsewhere / "trace";
  faults({{"BRINDLEX_FAULT_TRACE", trace}});
  // Written by the fixture's helper and not through the layer, so it takes no number: operation 1
  // is the create of A.TXT.
  write_file(at("old.txt"), "abc");
  ASSERT_TRUE(dos_write_file("A.TXT", "x", false));
  ASSERT_TRUE(dos_append_file("A.TXT", "y", false));
  ASSERT_TRUE(dos_make_dir("SUB"));
  DosTempFile t;
  ASSERT_TRUE(dos_temp_create("SUB\\", "tic", t));
  ASSERT_EQ(dos_temp_commit(t, "SUB\\B.TIC", false), DosResult::ok);
  ASSERT_EQ(dos_create_exclusive("E.MSG", "m"), DosResult::ok);
  ASSERT_TRUE(dos_truncate("OLD.TXT", 1));
  ASSERT_EQ(dos_rename("OLD.TXT", "SUB\\OLD.TXT", false), DosResult::ok);
  ASSERT_TRUE(dos_delete("A.TXT"));
  ASSERT_TRUE(dos_write_file_safely("C.CTL", "ctl"));
  ASSERT_TRUE(dos_flush_changes());
  ASSERT_EQ(dos_lock_file("L.LCK", 0, nullptr), DosLockResult::held);
  ASSERT_TRUE(dos_lock_note("1"));

  const std::string d = tmp.path;
  const std::string temp = "(temp)";
  // What the numbers show: an append counts as create and write even when the file exists (3, 4).
  // A rename is listed under its target (8, 12, 17). An existing file appears in its host
  // spelling, a new one as the caller wrote it (11, 12). Committing a temporary file does not
  // flush (6 to 8), while the safe write flushes the file before the rename and the directory
  // after it (14 to 18).
  const TraceLine expect[] = {
      {1, "create", d + "/A.TXT"},         {2, "write", d + "/A.TXT"},
      {3, "create", d + "/A.TXT"},         {4, "write", d + "/A.TXT"},
      {5, "mkdir", d + "/SUB"},            {6, "create", temp},
      {7, "write", temp},                  {8, "rename", d + "/SUB/B.TIC"},
      {9, "create", d + "/E.MSG"},         {10, "write", d + "/E.MSG"},
      {11, "truncate", d + "/old.txt"},    {12, "rename", d + "/SUB/OLD.TXT"},
      {13, "delete", d + "/A.TXT"},        {14, "create", temp},
      {15, "write", temp},                 {16, "flush", temp},
      {17, "rename", d + "/C.CTL"},        {18, "flush", d},
      {19, "flush", "(any)"},              {20, "create", d + "/L.LCK"},
      {21, "write", d + "/L.LCK"},         {22, "truncate", d + "/L.LCK"},
  };
  auto got = read_trace(trace);
  // Must stop the test on a mismatch, since the loop below indexes expect by the size of got.
  ASSERT_EQ(got.size(), std::size(expect)) << read_file(trace);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].n, expect[i].n) << i;
    EXPECT_EQ(got[i].op, expect[i].op) << i;
    if (expect[i].path == temp) {
      // The rest of a temporary name is not known beforehand, so only its prefix is compared.
      EXPECT_NE(got[i].path.find("/.brindlex-"), std::string::npos) << got[i].path;
    } else if (expect[i].path != "(any)") {
      EXPECT_EQ(got[i].path, expect[i].path) << i;
    }
  }
}

TEST_F(FaultsTest, FailAtMakesThatOneOperationFailWithNoSpace) {
  struct Row {
    const char* what;
    int fail_at;
    bool ok;
  };
  // dos_write_file_safely: 1 create, 2 write, 3 flush, 4 rename, 5 flush of the directory.
  const Row rows[] = {{"create", 1, false}, {"write", 2, false}, {"flush", 3, true},
                      {"rename", 4, false}, {"dir flush", 5, true}, {"beyond", 6, true}};
  for (const auto& r : rows) {
    // Puts the old content back for each row, since the rows that succeed leave "new" behind. It
    // goes around the layer and so does not shift the numbers.
    write_file(at("S.CTL"), "old");
    faults({{"BRINDLEX_FAULT_FAIL_AT", std::to_string(r.fail_at)}});
    errno = 0;
    bool ok = dos_write_file_safely("S.CTL", "new");
    // Taken at once, because the checks and helpers that follow may change errno themselves.
    int e = errno;
    EXPECT_EQ(ok, r.ok) << r.what;
    if (!r.ok) {
      EXPECT_EQ(e, ENOSPC) << r.what;
    }
    // The new content appears under the real name only through the rename, so a failure at 1, 2 or
    // 4 leaves the old file whole. Rows 3 and 5 hit a flush, which the fault points count but
    // never fail, and row 6 lies past the last operation.
    EXPECT_EQ(read_file(at("S.CTL")), r.ok ? "new" : "old") << r.what;
    EXPECT_FALSE(hidden_left()) << r.what;
  }

  faults({{"BRINDLEX_FAULT_FAIL_AT", "1"}});
  errno = 0;
  EXPECT_FALSE(dos_make_dir("NEWDIR"));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(dir_exists(at("NEWDIR")));

  for (int n : {1, 2}) {
    faults({{"BRINDLEX_FAULT_FAIL_AT", std::to_string(n)}});
    errno = 0;
    EXPECT_EQ(dos_create_exclusive("X.MSG", "m"), DosResult::failed) << n;
    EXPECT_EQ(errno, ENOSPC) << n;
    // With n = 2 the create has already gone through and the write fails, so the call must also
    // take the new file away again.
    EXPECT_FALSE(file_exists(at("X.MSG"))) << n;
  }

  // A TIC that cannot be put in place stays under its temporary name for the caller to drop.
  faults({{"BRINDLEX_FAULT_FAIL_AT", "3"}});
  DosTempFile t;
  ASSERT_TRUE(dos_temp_create("", "tic", t));
  errno = 0;
  // Creating the temporary file used up operations 1 and 2, so the armed third one is this rename.
  EXPECT_EQ(dos_temp_commit(t, "T.TIC", false), DosResult::failed);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(file_exists(at("T.TIC")));
  EXPECT_TRUE(file_exists(t.host_path));
  dos_temp_discard(t);
  EXPECT_FALSE(hidden_left());
}

// FAIL_FROM = 1 covers every operation, yet truncate, delete and flush succeed: they are not among
// the four kinds can_fail() names. A program on a full disk can thus still free space.
TEST_F(FaultsTest, OperationsThatAFullDiskCannotStopAreOnlyCounted) {
  faults({{"BRINDLEX_FAULT_FAIL_FROM", "1"}});
  for (int round = 0; round < 3; ++round) {
    write_file(at("a.txt"), "abc");
    write_file(at("b.txt"), "abc");
    EXPECT_TRUE(dos_truncate("A.TXT", 1)) << round;
    EXPECT_TRUE(dos_delete("B.TXT")) << round;
    EXPECT_TRUE(dos_flush_changes()) << round;
    EXPECT_EQ(read_file(at("a.txt")), "a") << round;
    EXPECT_FALSE(file_exists(at("b.txt"))) << round;
  }
}

TEST_F(FaultsTest, FailFromKeepsTheDiskFull) {
  faults({{"BRINDLEX_FAULT_FAIL_FROM", "3"}});
  EXPECT_TRUE(dos_write_file("ONE.TXT", "1", false));  // ops 1 and 2
  for (int i = 0; i < 3; ++i) {
    errno = 0;
    // The first append meets operation 3 at its create, so the file keeps its "1". Unlike FAIL_AT,
    // the fault stays on, and the later rounds fail as well.
    EXPECT_FALSE(dos_append_file("ONE.TXT", "more", false)) << i;
    EXPECT_EQ(errno, ENOSPC) << i;
    EXPECT_FALSE(dos_make_dir("D" + std::to_string(i))) << i;
  }
  EXPECT_EQ(read_file(at("ONE.TXT")), "1");
  EXPECT_TRUE(dos_delete("ONE.TXT"));
  EXPECT_FALSE(file_exists(at("ONE.TXT")));
}

// Each round runs in a forked child, since SIGKILL cannot be caught. The parent then inspects what
// the child left on disk.
TEST_F(FaultsTest, KillAtEndsTheProcessRightBeforeThatOperation) {
  TempDir elsewhere;
  std::string trace = elsewhere / "trace";
  for (int kill_at : {1, 2, 3, 4}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Changes the environment and the counter of the child alone; the parent stays unarmed.
      faults({{"BRINDLEX_FAULT_TRACE", trace}, {"BRINDLEX_FAULT_KILL_AT", std::to_string(kill_at)}});
      bool ok = dos_write_file("K1.TXT", "one", false) && dos_write_file("K2.TXT", "two", false);
      // _exit skips the destructors and exit handlers copied from the parent, which would
      // otherwise remove directories the parent still needs. It is reached only if the kill did
      // not happen, and the parent then fails on WIFSIGNALED.
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << kill_at;
    EXPECT_EQ(WTERMSIG(status), SIGKILL) << kill_at;
    // Op 1 creates K1, 2 writes it, 3 creates K2, 4 writes it: op kill_at never happened.
    EXPECT_EQ(file_exists(at("K1.TXT")), kill_at > 1) << kill_at;
    // With kill_at = 2 the file exists but is empty; from 3 on it holds "one".
    EXPECT_EQ(read_file(at("K1.TXT")), kill_at > 2 ? "one" : "") << kill_at;
    EXPECT_EQ(file_exists(at("K2.TXT")), kill_at > 3) << kill_at;
    EXPECT_EQ(read_file(at("K2.TXT")), "") << kill_at;
    auto lines = read_trace(trace);
    // The trace line is written before the kill, so the last line names the operation that did not
    // take place.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kill_at)) << kill_at;
    EXPECT_EQ(lines.back().n, kill_at);
    // The trace is opened for appending: left in place, round 2 would find 1 + 2 = 3 lines.
    // Leftover K files would likewise upset the existence checks.
    unlink(trace.c_str());
    unlink(at("K1.TXT").c_str());
    unlink(at("K2.TXT").c_str());
  }
}

TEST_F(FaultsTest, MoveAcrossFileSystemsPutsTheCopyOnDiskBeforeTheSourceGoes) {
  struct stat shm{}, here{};
  // The move falls back to copying only when rename fails with EXDEV, which needs two different
  // devices; with equal device numbers there is nothing to test.
  if (stat("/dev/shm", &shm) != 0 || stat(tmp.path.c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  TempDir other_dir("/dev/shm");  // removed also when the test fails
  const std::string other = other_dir.path;
  setenv("BRINDLEX_DRIVES", ("C=/,D=" + tmp.path + ",E=" + other).c_str(), 1);
  // The layer caches BRINDLEX_DRIVES, so the new mapping counts only after this call.
  dos_environment_changed();
  TempDir elsewhere;
  std::string trace = elsewhere / "trace";
  write_file(at("f.zip"), "data");
  faults({{"BRINDLEX_FAULT_TRACE", trace}});
  ASSERT_EQ(dos_rename("D:\\F.ZIP", "E:\\F.ZIP", false), DosResult::ok);
  std::vector<std::string> ops;
  for (const auto& t : read_trace(trace)) ops.push_back(t.op + " " + t.path);
  // Seven steps: the refused rename, then create, write, flush and rename of a hidden copy in the
  // target directory, the flush of that directory, and last the delete. With this order the data
  // is complete under at least one of the two names at any moment.
  ASSERT_EQ(ops.size(), 7u) << read_file(trace);
  EXPECT_EQ(ops[0], "rename " + other + "/F.ZIP");  // refused with EXDEV
  EXPECT_EQ(ops[1].rfind("create " + other + "/.brindlex-", 0), 0u) << ops[1];
  EXPECT_EQ(ops[2].rfind("write " + other + "/.brindlex-", 0), 0u) << ops[2];
  EXPECT_EQ(ops[3].rfind("flush " + other + "/.brindlex-", 0), 0u) << ops[3];
  EXPECT_EQ(ops[4], "rename " + other + "/F.ZIP");
  EXPECT_EQ(ops[5], "flush " + other);
  EXPECT_EQ(ops[6], "delete " + tmp.path + "/f.zip");

  // Killed before the source goes: both are there, nothing is lost.
  write_file(at("g.zip"), "more");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The count starts anew in the child, so 7 is the delete of G.ZIP and not a number that
    // continues the first move.
    faults({{"BRINDLEX_FAULT_KILL_AT", "7"}});
    dos_rename("D:\\G.ZIP", "E:\\G.ZIP", false);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(read_file(at("g.zip")), "more");
  EXPECT_EQ(read_file(other + "/G.ZIP"), "more");
  std::filesystem::remove_all(other);
}

}  // namespace
