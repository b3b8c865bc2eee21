/*
 * Runs commands through dos_run and dos_run_line and judges them by the files left on disk, the
 * return value and the captured output. The built-in verbs work on small directory trees, while
 * the programs are mostly scripts that record the arguments they were given. dos_run takes words
 * already marked as paths or not, so the cases with blanks inside a word use it; dos_run_line
 * shows what happens to a line that is split at blanks.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "robot/platform/dos_test_fixture.h"

namespace {

using RunTest = DosTest;

std::vector<DosWord> words(std::initializer_list<std::pair<const char*, bool>> list) {
  std::vector<DosWord> w;
  for (const auto& [text, is_path] : list) w.push_back(DosWord{text, is_path});
  return w;
}

// A batch file that writes its argument count and each argument on a line of `out`.
void write_arg_script(const std::string& path, const std::string& out) {
  // The first printf starts the output file anew and the loop appends to it, so a script can be
  // run twice in one test. The quoted "$@" keeps an argument with blanks on one line. The output
  // path stands in single quotes and so must not contain one.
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
  // The target is a directory, so the file keeps the spelling it had on disk, x.zip, and not that
  // of the command.
  EXPECT_EQ(read_file(at("Area/x.zip")), "X");
  EXPECT_FALSE(file_exists(at("in/x.zip")));

  write_file(at("in/y.zip"), "Y");
  write_file(at("Area/old.zip"), "old");
  EXPECT_EQ(dos_run(words({{"MOVE", false}, {"D:\\IN\\Y.ZIP", true}, {"D:\\AREA\\OLD.ZIP", true}})), 0);
  EXPECT_EQ(read_file(at("Area/old.zip")), "Y");

  // Into a directory that holds the name in another letter case: that file is replaced.
  write_file(at("in/Z.ZIP"), "new z");
  write_file(at("Area/z.zip"), "old z");
  // AREA has no final separator here; that it is a directory is learned from the disk.
  EXPECT_EQ(dos_run_line("move D:\\IN\\Z.ZIP D:\\AREA"), 0);
  EXPECT_EQ(read_file(at("Area/z.zip")), "new z");
  EXPECT_FALSE(file_exists(at("Area/Z.ZIP")));

  out = capture_stdout([&] {
    EXPECT_NE(dos_run(words({{"Move", false}, {"D:\\AREA\\X.ZIP", true}, {"d:\\area\\x.zip", true}})), 0);
  });
  EXPECT_EQ(out, "File cannot be copied onto itself\n");
  EXPECT_EQ(read_file(at("Area/x.zip")), "X");
  out = capture_stdout([&] {
    // Moving a file into the directory it already lies in also resolves to the file itself, so it
    // is refused and the content must survive.
    EXPECT_NE(dos_run(words({{"move", false}, {"D:\\AREA\\X.ZIP", true}, {"D:\\AREA", true}})), 0);
  });
  EXPECT_EQ(out, "File cannot be copied onto itself\n");
  EXPECT_EQ(read_file(at("Area/x.zip")), "X");

  out = capture_stdout([&] {
    EXPECT_NE(dos_run(words({{"move", false}, {"D:\\IN\\NONE.ZIP", true}, {"D:\\AREA", true}})), 0);
  });
  EXPECT_EQ(out, "File not found\n");
  out = capture_stdout([&] {
    // The same failure in quiet mode: the return value still tells it, but nothing is printed.
    EXPECT_NE(dos_run(words({{"move", false}, {"D:\\IN\\NONE.ZIP", true}, {"D:\\AREA", true}}), true), 0);
  });
  EXPECT_EQ(out, "");
}

TEST_F(RunTest, CopyReplacesTheTargetAndKeepsTheSource) {
  make_dirs(at("area"));
  write_file(at("f.zip"), "new");
  write_file(at("area/F.ZIP"), "old");
  // The copy lands in the existing F.ZIP although the source is called f.zip, so the directory
  // still holds a single file.
  EXPECT_EQ(dos_run_line("COPY D:\\F.ZIP D:\\AREA"), 0);
  EXPECT_EQ(read_file(at("area/F.ZIP")), "new");
  EXPECT_EQ(read_file(at("f.zip")), "new");
  EXPECT_EQ(list_dir(at("area")), (std::vector<std::string>{"F.ZIP"}));
  EXPECT_EQ(dos_run_line("copy D:\\F.ZIP D:\\AREA\\G.ZIP"), 0);
  EXPECT_EQ(read_file(at("area/G.ZIP")), "new");
  std::string out = capture_stdout([&] { EXPECT_NE(dos_run_line("copy D:\\F.ZIP D:\\f.zip"), 0); });
  EXPECT_EQ(out, "File cannot be copied onto itself\n");
  EXPECT_EQ(read_file(at("f.zip")), "new");
}

TEST_F(RunTest, DelRemovesMatchingOrdinaryFilesOnly) {
  make_dirs(at("tr"));
  write_file(at("tr/a.tic"), "");
  write_file(at("tr/B.TIC"), "");
  write_file(at("tr/c.zip"), "");
  // Two names that end in .tic must survive *.TIC: this one because it begins with a dot, and
  // d.tic because it is a directory.
  write_file(at("tr/.keep.tic"), "");
  make_dirs(at("tr/d.tic"));
  EXPECT_EQ(dos_run(words({{"DEL", false}, {"D:\\TR\\*.TIC", true}})), 0);
  EXPECT_EQ(list_dir(at("tr")), (std::vector<std::string>{".keep.tic", "c.zip", "d.tic"}));
  EXPECT_EQ(dos_run_line("erase d:\\tr\\C.ZIP"), 0);
  EXPECT_EQ(list_dir(at("tr")), (std::vector<std::string>{".keep.tic", "d.tic"}));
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
  // The script reports 2 arguments, so the blank in "In Bound" did not split the path. ZIP was not
  // marked as a path and arrives unchanged.
  EXPECT_EQ(read_file(at("args.out")), "2\n" + at("In Bound/archive.zip") + "\nZIP\n");
}

TEST_F(RunTest, WordsReachTheProgramLiterallyWithoutAShell) {
  write_arg_script(at("args.cmd"), at("args.out"));
  // Each of these words would do something if a shell read it: start a command, redirect output or
  // expand to file names. The script must receive five literal words, and no file called pwned may
  // appear.
  EXPECT_EQ(dos_run(words({{"D:\\ARGS.CMD", true}, {"a;touch pwned", false}, {"$(touch pwned)", false},
                           {">pwned", false}, {"`id`", false}, {"*", false}})),
            0);
  EXPECT_EQ(read_file(at("args.out")), "5\na;touch pwned\n$(touch pwned)\n>pwned\n`id`\n*\n");
  EXPECT_FALSE(file_exists(at("pwned")));

  // A sysop's line: drive and backslash words are mapped, the others pass as written.
  EXPECT_EQ(dos_run_line("/bin/sh D:\\ARGS.CMD -a --out=/tmp/x /usr/bin/x D:\\NEW.ZIP sub\\F.ZIP ;x >y"), 0);
  EXPECT_EQ(read_file(at("args.out")),
            "7\n-a\n--out=/tmp/x\n/usr/bin/x\n" + at("NEW.ZIP") + "\n" + at("sub/F.ZIP") + "\n;x\n>y\n");
  EXPECT_FALSE(file_exists(at("y")));
}

TEST_F(RunTest, ExitStatusQuietOutputAndMissingPrograms) {
  EXPECT_EQ(dos_run(words({{"sh", false}, {"-c", false}, {"exit 3", false}})), 3);
  std::string out = capture_stdout([&] {
    EXPECT_EQ(dos_run(words({{"echo", false}, {"loud", false}})), 0);
    EXPECT_EQ(dos_run(words({{"echo", false}, {"hushed", false}}), true), 0);
    EXPECT_EQ(dos_run(words({{"sh", false}, {"-c", false}, {"echo err >&2", false}}), true), 0);
  });
  EXPECT_EQ(out, "loud\n");

  // Four different failures give the same message once each: a name not found in PATH, a missing
  // batch file, a mapped program that cannot be executed, and an unmapped drive.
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
  // If our own output were still buffered when the child starts, "child" would come out ahead of
  // "before".
  std::string out = capture_stdout([&] {
    dos_print("before\n");
    dos_run(words({{"echo", false}, {"child", false}}));
    dos_print("after\n");
  });
  EXPECT_EQ(out, "before\nchild\nafter\n");
}

}  // namespace
