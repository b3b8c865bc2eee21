/*
 * Drives the file calls with DOS paths and checks what they leave on the host through the
 * fixture's own helpers. Files are mostly laid down under lower-case host names and addressed in
 * upper case, so the name lookup is exercised along with the operation itself. The tests build on
 * no files of one another. Two of them depend on the process around them: one holds only in a
 * build without BRINDLEX_FAULTS, the other forks a child because it changes the umask.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "robot/platform/dos_test_fixture.h"

namespace {

using FilesTest = DosTest;

TEST_F(FilesTest, TextModeReadDropsCrAndStopsAtCtrlZ) {
  // The literal is split after \x1a because a hex escape takes in all hex digits that follow, and
  // "af" of "after" would become part of it.
  write_file(at("t.txt"), std::string("one\r\ntwo\r\r\n\x1a" "after\r\n"));
  struct Row {
    bool text;
    std::size_t limit;
    std::string expect;
    bool more;
  };
  // With limit 5, "one" and the LF fill four places and one is left for "two", so the result ends
  // in "t" and more is set. With limit 8 the text fits exactly, and the Ctrl-Z ends the read
  // without setting more. CRs are dropped before counting and use up none of the limit.
  const Row rows[] = {
      {true, 100, "one\ntwo\n", false},
      {true, 8, "one\ntwo\n", false},  // only Ctrl-Z and what follows it remain
      {true, 5, "one\nt", true},
      {true, 0, "", true},
      {false, 100, std::string("one\r\ntwo\r\r\n\x1a" "after\r\n"), false},
      {false, 3, "one", true},
  };
  for (const auto& r : rows) {
    // Starting with junk and the opposite of the expected flag shows that the call sets both
    // outputs itself.
    std::string out = "junk";
    bool more = !r.more;
    ASSERT_TRUE(dos_read_file("T.TXT", r.text, r.limit, out, &more));
    EXPECT_EQ(out, r.expect) << r.text << " " << r.limit;
    EXPECT_EQ(more, r.more) << r.text << " " << r.limit;
  }
  std::string out;
  EXPECT_FALSE(dos_read_file("MISSING.TXT", true, 10, out));
  make_dirs(at("adir"));
  EXPECT_FALSE(dos_read_file("ADIR", true, 10, out));
}

TEST_F(FilesTest, WritesTurnLfIntoCrLfInTextModeOnly) {
  ASSERT_TRUE(dos_write_file("D:\\A.TXT", "a\nb\n", true));
  EXPECT_EQ(read_file(at("A.TXT")), "a\r\nb\r\n");
  ASSERT_TRUE(dos_append_file("d:\\a.txt", "c\n", true));
  // Without text mode the LF goes out as it is, so one file can end up with both kinds of line
  // end.
  ASSERT_TRUE(dos_append_file("d:\\a.txt", "d\n", false));
  EXPECT_EQ(read_file(at("A.TXT")), "a\r\nb\r\nc\r\nd\n");
  ASSERT_TRUE(dos_write_file("a.txt", "x\n", false));
  // The lower-case path reaches the existing A.TXT, which is emptied first and keeps its name.
  EXPECT_EQ(read_file(at("A.TXT")), "x\n");
  ASSERT_TRUE(dos_append_file("NEW.LOG", "line\n", true));
  EXPECT_EQ(read_file(at("NEW.LOG")), "line\r\n");
  EXPECT_EQ(dos_text_bytes("a\nb"), "a\r\nb");
  // Made by another program in a later clock tick than our own writes there.
  dos_sleep_ms(20);
  make_dirs(at("adir"));
  EXPECT_FALSE(dos_write_file("ADIR", "x", false));
  EXPECT_FALSE(dos_write_file("NODIR\\X.TXT", "x", false));
}

TEST_F(FilesTest, ReadChunksHandsOutFullPiecesAndStopsWhenAsked) {
  std::string data(10000, 'q');
  data[9999] = 'z';
  write_file(at("big.bin"), data);
  std::string got;
  std::vector<std::size_t> sizes;
  ASSERT_TRUE(dos_read_chunks("BIG.BIN", 4096, [&](const char* p, std::size_t n) {
    got.append(p, n);
    sizes.push_back(n);
    return true;
  }));
  EXPECT_EQ(got, data);
  // 10000 = 4096 + 4096 + 1808: a chunk is filled up even if single reads return less, and only
  // the last may be short.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{4096, 4096, 1808}));
  int calls = 0;
  ASSERT_TRUE(dos_read_chunks("BIG.BIN", 100, [&](const char*, std::size_t) {
    ++calls;
    return false;
  }));
  // A consumer that returns false ends the reading after that piece, but the call still returns
  // true: stopping early is no failure.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(dos_read_chunks("NONE.BIN", 100, [](const char*, std::size_t) { return true; }));
}

TEST_F(FilesTest, ReadLastByteTellsTheLastByteOrNothing) {
  write_file(at("big.bin"), std::string(100000, 'q') + "z");
  write_file(at("empty.bin"), "");
  char last = 0;
  ASSERT_TRUE(dos_read_last_byte("BIG.BIN", last));
  EXPECT_EQ(last, 'z');
  // An empty file has no last byte, and its size of 0 is caught before an offset of -1 could be
  // used. The caller cannot tell it from a missing file by the result.
  for (const char* none : {"EMPTY.BIN", "NONE.BIN"}) EXPECT_FALSE(dos_read_last_byte(none, last));
}

TEST_F(FilesTest, LengthExistenceDeleteTruncate) {
  write_file(at("f.dat"), "12345");
  make_dirs(at("sub"));
  EXPECT_EQ(dos_file_length("F.DAT"), 5);
  EXPECT_EQ(dos_file_length("NONE.DAT"), -1);
  // A directory has no length here: it gives -1 just like a missing file, never the size the host
  // reports for it.
  EXPECT_EQ(dos_file_length("SUB"), -1);
  EXPECT_TRUE(dos_file_exists("F.DAT"));
  EXPECT_FALSE(dos_file_exists("SUB"));
  EXPECT_TRUE(dos_is_directory("SUB"));
  EXPECT_FALSE(dos_is_directory("F.DAT"));
  ASSERT_TRUE(dos_truncate("F.DAT", 2));
  EXPECT_EQ(read_file(at("f.dat")), "12");
  ASSERT_TRUE(dos_delete("F.DAT"));
  EXPECT_FALSE(file_exists(at("f.dat")));
  EXPECT_FALSE(dos_delete("F.DAT"));
  // Deleting goes through unlink, which refuses directories.
  EXPECT_FALSE(dos_delete("SUB"));
  EXPECT_TRUE(dir_exists(at("sub")));
}

TEST_F(FilesTest, MakeDirIsOneLevelAndAcceptsAnExistingDirectory) {
  EXPECT_TRUE(dos_make_dir("D:\\NEWAREAS\\"));
  EXPECT_TRUE(dir_exists(at("NEWAREAS")));
  EXPECT_TRUE(dos_make_dir("d:\\newareas"));
  // The second call, in other letter case, found the directory already there and made no twin
  // beside it.
  EXPECT_EQ(list_dir(tmp.path), (std::vector<std::string>{"NEWAREAS"}));
  // A is missing, and only the last part of a path is ever made.
  EXPECT_FALSE(dos_make_dir("D:\\A\\B"));
  write_file(at("plain"), "x");
  EXPECT_FALSE(dos_make_dir("PLAIN"));
}

TEST_F(FilesTest, RenameWithAndWithoutReplacement) {
  write_file(at("a.zip"), "A");
  write_file(at("b.zip"), "B");
  EXPECT_EQ(dos_rename("A.ZIP", "B.ZIP", false), DosResult::exists);
  EXPECT_EQ(read_file(at("a.zip")), "A");
  EXPECT_EQ(read_file(at("b.zip")), "B");
  EXPECT_EQ(dos_rename("A.ZIP", "B.ZIP", true), DosResult::ok);
  EXPECT_EQ(read_file(at("b.zip")), "A");
  EXPECT_FALSE(file_exists(at("a.zip")));
  // The rename just before took A.ZIP away, so this is a missing source: failed, whereas an
  // occupied target without replace gives exists.
  EXPECT_EQ(dos_rename("A.ZIP", "C.ZIP", true), DosResult::failed);
  EXPECT_EQ(dos_rename("Q:\\A.ZIP", "C.ZIP", true), DosResult::failed);
}

TEST_F(FilesTest, CopyAndSameFile) {
  write_file(at("src.zip"), "data");
  write_file(at("dst.zip"), "older");
  ASSERT_TRUE(dos_copy_file("SRC.ZIP", "DST.ZIP"));
  EXPECT_EQ(read_file(at("dst.zip")), "data");
  EXPECT_EQ(read_file(at("src.zip")), "data");
  EXPECT_TRUE(dos_same_file("SRC.ZIP", "src.zip"));
  EXPECT_FALSE(dos_same_file("SRC.ZIP", "DST.ZIP"));
  EXPECT_FALSE(dos_same_file("SRC.ZIP", "NONE.ZIP"));
  // Both spellings mean one file. The call compares the two before any copying starts, so the
  // source is not opened for writing over itself.
  EXPECT_FALSE(dos_copy_file("SRC.ZIP", "src.zip"));
  EXPECT_EQ(read_file(at("src.zip")), "data");
  EXPECT_FALSE(dos_copy_file("NONE.ZIP", "X.ZIP"));
  // A missing source is noticed before the target is made, so no empty X.ZIP appears.
  EXPECT_FALSE(file_exists(at("X.ZIP")));
}

// In a build with fault points the very first create would fail under FAIL_FROM = 1. Here the
// variables must change nothing and no trace may appear.
TEST_F(FilesTest, ShippedLayerHasNoFaultPoints) {
  TempDir elsewhere;
  setenv("BRINDLEX_FAULT_TRACE", (elsewhere / "trace").c_str(), 1);
  setenv("BRINDLEX_FAULT_FAIL_FROM", "1", 1);
  setenv("BRINDLEX_FAULT_KILL_AT", "3", 1);
  EXPECT_TRUE(dos_write_file("A.TXT", "a", false));
  EXPECT_TRUE(dos_make_dir("SUB"));
  EXPECT_TRUE(dos_write_file_safely("SUB\\B.CTL", "b"));
  // The checks above are EXPECTs, which do not leave the test, so the variables are removed even
  // when one of them fails.
  unsetenv("BRINDLEX_FAULT_TRACE");
  unsetenv("BRINDLEX_FAULT_FAIL_FROM");
  unsetenv("BRINDLEX_FAULT_KILL_AT");
  EXPECT_FALSE(file_exists(elsewhere / "trace"));
}

TEST_F(FilesTest, NewFilesGetTheUsualModeWhenTheyAreMade) {
  // In a child with umask 027: every kind of new file is 0640, a new directory 0750.
  make_dirs(at("out"));
  write_file(at("old.ctl"), "o");
  // A mode that no new file would get: umask 027 turns 0666 into 0640, and would cut even 0604
  // down to 0600. Finding 0604 afterwards means the safe write carried the old file's mode over to
  // its replacement.
  chmod(at("old.ctl").c_str(), 0604);
  struct Row {
    const char* what;
    std::function<bool()> make;
    const char* path;
    unsigned mode;
  };
  const Row rows[] = {
      {"write", [] { return dos_write_file("OUT\\W.TXT", "w", true); }, "out/W.TXT", 0640},
      {"append", [] { return dos_append_file("OUT\\A.LOG", "a", true); }, "out/A.LOG", 0640},
      {"exclusive", [] { return dos_create_exclusive("OUT\\E.MSG", "e") == DosResult::ok; },
       "out/E.MSG", 0640},
      {"temp and commit",
       [] {
         DosTempFile t;
         return dos_temp_create("OUT\\", "t", t) &&
                dos_temp_commit(t, "OUT\\T.TIC", false) == DosResult::ok;
       },
       "out/T.TIC", 0640},
      {"safe write of a new file", [] { return dos_write_file_safely("OUT\\S.CTL", "s"); },
       "out/S.CTL", 0640},
      {"safe write over an old file", [] { return dos_write_file_safely("OLD.CTL", "n"); },
       "old.ctl", 0604},
      {"directory", [] { return dos_make_dir("OUT\\SUB"); }, "out/SUB", 0750},
      {"directories", [] { return dos_make_dirs("OUT\\X\\Y"); }, "out/X/Y", 0750},
  };
  // The umask belongs to the whole process; set in a child, it cannot affect the parent or later
  // tests.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    umask(027);
    int failed = 0;
    // Goes on after a failure, so the exit status is the number of rows that failed.
    for (const auto& r : rows) failed += r.make() ? 0 : 1;
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a file could not be made";
  for (const auto& r : rows) {
    struct stat st{};
    ASSERT_EQ(stat(at(r.path).c_str(), &st), 0) << r.what;
    // The mask drops the file type bits, leaving the permissions to compare.
    EXPECT_EQ(st.st_mode & 07777, r.mode) << r.what;
  }
  EXPECT_FALSE(has_hidden_files(at("out")));
}

}  // namespace
