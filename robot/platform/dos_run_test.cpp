/*
 * Runs commands through dos_run, dos_run_line and dos_run_limited and checks the exit status, the
 * console text and the files left behind. Most tests make files under their host names with at()
 * and then name them by D: paths, often in other letter case, so the calls also go through drive
 * mapping and name lookup. Batch files serve as probes: they write what they received to a file
 * that the test reads back after the call.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "robot/platform/dos_test_fixture.h"

namespace {

using RunTest = DosTest;

// The flag decides how a word reaches the program: a path such as D:\NEW.ZIP is mapped to its host
// name, while ZIP with false arrives as written.
std::vector<DosWord> words(std::initializer_list<std::pair<const char*, bool>> list) {
  std::vector<DosWord> w;
  for (const auto& [text, is_path] : list) w.push_back(DosWord{text, is_path});
  return w;
}

// A batch file that writes its argument count and each argument on a line of `out`.
void write_arg_script(const std::string& path, const std::string& out) {
  // The first printf truncates `out`, so a second run in one test starts afresh, and the loop
  // appends. The quoted "$@" keeps an argument with blanks on one line. `out` stands in single
  // quotes and must hold none itself.
  write_file(path, "printf '%s\\n' \"$#\" > '" + out + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                       out + "'; done\n");
}

TEST_F(RunTest, MoveIntoADirectoryOntoAFileAndOntoItself) {
  make_dirs(at("in"));
  make_dirs(at("Area"));
  write_file(at("in/x.zip"), "X");
  std::string out = capture_stdout([&] {
    EXPECT_EQ(dos_run(words({{"move", false}, {"D:\\IN\\X.ZIP", true}, {"D:\\AREA\\", true}})), 0);
  });
  EXPECT_EQ(out, "");
  // The moved file keeps its host spelling x.zip, not the X.ZIP of the command.
  EXPECT_EQ(read_file(at("Area/x.zip")), "X");
  EXPECT_FALSE(file_exists(at("in/x.zip")));

  write_file(at("in/y.zip"), "Y");
  write_file(at("Area/old.zip"), "old");
  EXPECT_EQ(dos_run(words({{"MOVE", false}, {"D:\\IN\\Y.ZIP", true}, {"D:\\AREA\\OLD.ZIP", true}})), 0);
  EXPECT_EQ(read_file(at("Area/old.zip")), "Y");

  // Into a directory that holds the name in another letter case: that file is replaced. (Made
  // by another program in a later clock tick than our own move there: within one tick only
  // fine-grained timestamps tell the two apart.)
  dos_sleep_ms(20);
  write_file(at("in/Z.ZIP"), "new z");
  write_file(at("Area/z.zip"), "old z");
  // No trailing backslash here: D:\AREA is taken as a directory because one exists under that
  // name.
  EXPECT_EQ(dos_run_line("move D:\\IN\\Z.ZIP D:\\AREA"), 0);
  EXPECT_EQ(read_file(at("Area/z.zip")), "new z");
  EXPECT_FALSE(file_exists(at("Area/Z.ZIP")));

  // Both words lead to Area/x.zip. Clearing the target before the move would destroy the only
  // copy, hence the read afterwards.
  out = capture_stdout([&] {
    EXPECT_NE(dos_run(words({{"Move", false}, {"D:\\AREA\\X.ZIP", true}, {"d:\\area\\x.zip", true}})), 0);
  });
  EXPECT_EQ(out, "File cannot be copied onto itself\n");
  EXPECT_EQ(read_file(at("Area/x.zip")), "X");
  // The same clash by way of the directory: D:\AREA plus the source's own name is the source
  // again.
  out = capture_stdout([&] {
    EXPECT_NE(dos_run(words({{"move", false}, {"D:\\AREA\\X.ZIP", true}, {"D:\\AREA", true}})), 0);
  });
  EXPECT_EQ(out, "File cannot be copied onto itself\n");
  EXPECT_EQ(read_file(at("Area/x.zip")), "X");

  out = capture_stdout([&] {
    EXPECT_NE(dos_run(words({{"move", false}, {"D:\\IN\\NONE.ZIP", true}, {"D:\\AREA", true}})), 0);
  });
  EXPECT_EQ(out, "File not found\n");
  // Quiet mode drops the message but must still report the failure in the status.
  out = capture_stdout([&] {
    EXPECT_NE(dos_run(words({{"move", false}, {"D:\\IN\\NONE.ZIP", true}, {"D:\\AREA", true}}), true), 0);
  });
  EXPECT_EQ(out, "");
}

TEST_F(RunTest, CopyReplacesTheTargetAndKeepsTheSource) {
  make_dirs(at("area"));
  write_file(at("f.zip"), "new");
  write_file(at("area/F.ZIP"), "old");
  EXPECT_EQ(dos_run_line("COPY D:\\F.ZIP D:\\AREA"), 0);
  EXPECT_EQ(read_file(at("area/F.ZIP")), "new");
  EXPECT_EQ(read_file(at("f.zip")), "new");
  // One entry proves that f.zip went over F.ZIP instead of landing beside it.
  EXPECT_EQ(list_dir(at("area")), (std::vector<std::string>{"F.ZIP"}));
  EXPECT_EQ(dos_run_line("copy D:\\F.ZIP D:\\AREA\\G.ZIP"), 0);
  EXPECT_EQ(read_file(at("area/G.ZIP")), "new");
  // Opening the target for writing first would empty the source, so the content is read again
  // below.
  std::string out = capture_stdout([&] { EXPECT_NE(dos_run_line("copy D:\\F.ZIP D:\\f.zip"), 0); });
  EXPECT_EQ(out, "File cannot be copied onto itself\n");
  EXPECT_EQ(read_file(at("f.zip")), "new");
}

TEST_F(RunTest, DelRemovesMatchingOrdinaryFilesOnly) {
  make_dirs(at("tr"));
  write_file(at("tr/a.tic"), "");
  write_file(at("tr/B.TIC"), "");
  write_file(at("tr/c.zip"), "");
  // The dot file and the directory d.tic both end in .tic, yet *.TIC must leave them alone.
  write_file(at("tr/.keep.tic"), "");
  make_dirs(at("tr/d.tic"));
  EXPECT_EQ(dos_run(words({{"DEL", false}, {"D:\\TR\\*.TIC", true}})), 0);
  EXPECT_EQ(list_dir(at("tr")), (std::vector<std::string>{".keep.tic", "c.zip", "d.tic"}));
  EXPECT_EQ(dos_run_line("erase d:\\tr\\C.ZIP"), 0);
  EXPECT_EQ(list_dir(at("tr")), (std::vector<std::string>{".keep.tic", "d.tic"}));
  // C.ZIP was erased just above, so the pattern matches nothing, which counts as an error.
  std::string out = capture_stdout([&] { EXPECT_NE(dos_run_line("del D:\\TR\\*.ZIP"), 0); });
  EXPECT_EQ(out, "File not found\n");
}

TEST_F(RunTest, BatchFileGetsAPathWithBlanksAsOneWord) {
  write_arg_script(at("fix_id.bat"), at("args.out"));
  make_dirs(at("In Bound"));
  write_file(at("In Bound/archive.zip"), "");
  EXPECT_EQ(dos_run(words({{"D:\\FIX_ID.BAT", true}, {"D:\\IN BOUND\\ARCHIVE.ZIP", true},
                           {"ZIP", false}}),
                    true),
            0);
  // Split at the blank, the path would make the count 3 instead of 2.
  EXPECT_EQ(read_file(at("args.out")), "2\n" + at("In Bound/archive.zip") + "\nZIP\n");
}

TEST_F(RunTest, WordsReachTheProgramLiterallyWithoutAShell) {
  write_arg_script(at("args.cmd"), at("args.out"));
  // A shell would create pwned, run id and expand the star; here each must arrive as plain text.
  EXPECT_EQ(dos_run(words({{"D:\\ARGS.CMD", true}, {"a;touch pwned", false}, {"$(touch pwned)", false},
                           {">pwned", false}, {"`id`", false}, {"*", false}})),
            0);
  EXPECT_EQ(read_file(at("args.out")), "5\na;touch pwned\n$(touch pwned)\n>pwned\n`id`\n*\n");
  EXPECT_FALSE(file_exists(at("pwned")));

  // A sysop's line: drive and backslash words are mapped, the others pass as written.
  EXPECT_EQ(dos_run_line("/bin/sh D:\\ARGS.CMD -a --out=/tmp/x /usr/bin/x D:\\NEW.ZIP sub\\F.ZIP ;x >y"), 0);
  // The count is 7 because /bin/sh takes the script name for itself. NEW.ZIP does not exist, so it
  // keeps the spelling of the line.
  EXPECT_EQ(read_file(at("args.out")),
            "7\n-a\n--out=/tmp/x\n/usr/bin/x\n" + at("NEW.ZIP") + "\n" + at("sub/F.ZIP") + "\n;x\n>y\n");
  EXPECT_FALSE(file_exists(at("y")));
}

TEST_F(RunTest, ExitStatusQuietOutputAndMissingPrograms) {
  EXPECT_EQ(dos_run(words({{"sh", false}, {"-c", false}, {"exit 3", false}})), 3);
  // Only the first echo may show: the other two run quietly, the last of them writing to stderr.
  std::string out = capture_stdout([&] {
    EXPECT_EQ(dos_run(words({{"echo", false}, {"loud", false}})), 0);
    EXPECT_EQ(dos_run(words({{"echo", false}, {"hushed", false}}), true), 0);
    EXPECT_EQ(dos_run(words({{"sh", false}, {"-c", false}, {"echo err >&2", false}}), true), 0);
  });
  EXPECT_EQ(out, "loud\n");

  // A bare name, a path word, a command line and a path on drive Q: must all fail with the same
  // message.
  out = capture_stdout([&] {
    EXPECT_NE(dos_run(words({{"no-such-program-anywhere", false}})), 0);
    EXPECT_NE(dos_run(words({{"D:\\MISSING.BAT", true}})), 0);
    EXPECT_NE(dos_run_line("D:\\NOPE.EXE x"), 0);
    EXPECT_NE(dos_run_line("Q:\\PROG.BAT"), 0);
  });
  EXPECT_EQ(out,
            "Bad command or file name\nBad command or file name\n"
                     "Bad command or file name\nBad command or file name\n");
}

TEST_F(RunTest, ConsoleOutputStaysInOrderAroundAChild) {
  // Text of dos_print still buffered here when the child starts would come out after the child's
  // line, so it has to be written first.
  std::string out = capture_stdout([&] {
    dos_print("before\n");
    dos_run(words({{"echo", false}, {"child", false}}));
    dos_print("after\n");
  });
  EXPECT_EQ(out, "before\nchild\nafter\n");
}

TEST_F(RunTest, ChildrenStartWithDefaultSignalsAndNoneBlocked) {
  // What this program ignores or blocks, as brindlex ignores SIGXFSZ and blocks stop signals.
  struct sigaction ignore{}, old_xfsz{}, old_usr1{};
  // Ignored signals and the blocked mask both survive an exec, so a child inherits them unless
  // they are reset before its program starts.
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &old_xfsz);
  sigaction(SIGUSR1, &ignore, &old_usr1);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGUSR2);
  sigprocmask(SIG_BLOCK, &block, &old_mask);

  // The program reads its own state (a shell blocks signals for a while when it forks).
  write_file(at("sigs.bat"),
             "exec grep -E '^Sig(Ign|Blk):' /proc/self/status > '" + at("sigs.out") + "'\n");
  // Signal n is bit n-1 of the mask. On common Linux machines, SIGUSR1 (10) and SIGXFSZ (25) left
  // ignored would give SigIgn 0000000001000200, and SIGUSR2 (12) and SIGTERM (15) left blocked
  // SigBlk 0000000000004800.
  const std::string clean = "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n";
  EXPECT_EQ(dos_run(words({{"D:\\SIGS.BAT", true}})), 0);
  EXPECT_EQ(read_file(at("sigs.out")), clean);
  // Without this, a second run that never wrote would pass on the first run's file.
  std::remove(at("sigs.out").c_str());
  DosRunLimits limits;
  limits.seconds = 30;
  EXPECT_EQ(dos_run_limited(words({{"D:\\SIGS.BAT", true}}), false, limits).status, 0);
  EXPECT_EQ(read_file(at("sigs.out")), clean);

  // These settings belong to the whole process and would leak into later tests. Setting the old
  // mask, rather than unblocking, keeps whatever was blocked before.
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGXFSZ, &old_xfsz, nullptr);
  sigaction(SIGUSR1, &old_usr1, nullptr);
}

/// The state letter of a process from /proc, "" when it is gone.
std::string process_state(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text;
  std::getline(stat, text);
  // The command name in parentheses may itself hold blanks or a parenthesis, so the last one
  // counts. In "12 (sleep) S 1" it is at 9 and the state at 11. A file that cannot be opened
  // leaves the text empty and gives "".
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? "" : text.substr(close + 2, 1);
}

TEST_F(RunTest, ALimitedRunIsKilledWithItsGroupWhenTheTimeIsUp) {
  // A child that leaves a grandchild behind and never ends by itself.
  write_file(at("hang.bat"), "sleep 600 &\necho $! > '" + at("pid.out") + "'\nwhile :; do sleep 600; done\n");
  DosRunLimits limits;
  // The second must be long enough for the script to write pid.out before it is killed.
  limits.seconds = 1;
  const DosRunOutcome outcome = dos_run_limited(words({{"D:\\HANG.BAT", true}}), true, limits);
  EXPECT_EQ(outcome.end, DosRunEnd::timed_out);
  // As a shell reports it: 128 + 9 = 137.
  EXPECT_EQ(outcome.status, 128 + SIGKILL);
  std::string pid = read_file(at("pid.out"));
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  // An empty pid would open /proc//stat, the system-wide file, whose first line has no
  // parenthesis; the grandchild would then seem gone.
  ASSERT_FALSE(pid.empty());
  // The grandchild got its SIGKILL; it is gone or a zombie (not yet reaped) once delivered.
  std::string state = process_state(pid);
  // At most 1000 waits of 5 ms, about five seconds, since the kill takes effect a little later.
  for (int i = 0; i < 1000 && !state.empty() && state != "Z"; ++i) {
    dos_sleep_ms(5);
    state = process_state(pid);
  }
  EXPECT_TRUE(state.empty() || state == "Z") << "state " << state;

  // A run within its time ends as it ends by itself.
  write_file(at("quick.bat"), "exit 4\n");
  const DosRunOutcome quick = dos_run_limited(words({{"D:\\QUICK.BAT", true}}), true, limits);
  EXPECT_EQ(quick.end, DosRunEnd::exited);
  EXPECT_EQ(quick.status, 4);
}

TEST_F(RunTest, ALimitedRunWritesNoFileBeyondItsSizeLimit) {
  // What counts is how the watched process itself ends. With exec, head takes the shell's place
  // and dies of the size limit; without it only head dies and the shell goes on to exit 0. The
  // last row ends by an unrelated signal.
  struct Row {
    const char* script;
    DosRunEnd end;
  } rows[] = {
      {"exec head -c 100000 /dev/zero > big.out\n", DosRunEnd::file_too_large},
      {"head -c 100000 /dev/zero > big.out\nexit 0\n", DosRunEnd::exited},
      {"kill -s USR1 $$\n", DosRunEnd::killed},
  };
  DosRunLimits limits;
  limits.file_size = 4096;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    // The row that only sends a signal writes no big.out, so an earlier row's file must not be
    // left to measure.
    std::remove(at("big.out").c_str());
    write_file(at("big.bat"), row.script);
    const DosRunOutcome outcome = dos_run_limited(words({{"D:\\BIG.BAT", true}}), true, limits);
    EXPECT_EQ(outcome.end, row.end);
    if (file_exists(at("big.out"))) {
      // The write is cut at the limit, leaving 4096 of the 100000 bytes.
      EXPECT_EQ(read_file(at("big.out")).size(), 4096u);
    }
  }
  // Without a limit the child may write what it likes.
  write_file(at("big.bat"), rows[0].script);
  EXPECT_EQ(dos_run_limited(words({{"D:\\BIG.BAT", true}}), true, DosRunLimits{}).end,
            DosRunEnd::exited);
  EXPECT_EQ(read_file(at("big.out")).size(), 100000u);
}

}  // namespace
