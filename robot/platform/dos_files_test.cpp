#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "robot/platform/dos_test_fixture.h"

namespace {

using FilesTest = DosTest;

bool has_hidden_files(const std::string& dir) {
  for (const auto& n : list_dir(dir))
    if (n[0] == '.') return true;
  return false;
}

TEST_F(FilesTest, TextModeReadDropsCrAndStopsAtCtrlZ) {
  write_file(at("t.txt"), std::string("one\r\ntwo\r\r\n\x1a" "after\r\n"));
  struct Row {
    bool text;
    std::size_t limit;
    std::string expect;
    bool more;
  };
  const Row rows[] = {
      {true, 100, "one\ntwo\n", false},
      {true, 8, "one\ntwo\n", false},  // only Ctrl-Z and what follows it remain
      {true, 5, "one\nt", true},
      {true, 0, "", true},
      {false, 100, std::string("one\r\ntwo\r\r\n\x1a" "after\r\n"), false},
      {false, 3, "one", true},
  };
  for (const auto& r : rows) {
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
  ASSERT_TRUE(dos_append_file("d:\\a.txt", "d\n", false));
  EXPECT_EQ(read_file(at("A.TXT")), "a\r\nb\r\nc\r\nd\n");
  ASSERT_TRUE(dos_write_file("a.txt", "x\n", false));
  EXPECT_EQ(read_file(at("A.TXT")), "x\n");
  ASSERT_TRUE(dos_append_file("NEW.LOG", "line\n", true));
  EXPECT_EQ(read_file(at("NEW.LOG")), "line\r\n");
  EXPECT_EQ(dos_text_bytes("a\nb"), "a\r\nb");
  make_dirs(at("adir"));
  EXPECT_FALSE(dos_write_file("ADIR", "x", false));
  EXPECT_FALSE(dos_write_file("NODIR\\X.TXT", "x", false));
}

// Waits until a new second has just begun, so that what follows happens within one second.
void start_of_a_second() {
  const time_t now = time(nullptr);
  while (time(nullptr) == now) usleep(2000);
}

TEST_F(FilesTest, AnAppendFindsAFileRenamedAwayAtOnceOrForItsOwnFilesWithinASecond) {
  struct Row {
    DosAppendCheck check;
    const char* new_log_at_once;  // LOG.TXT right after the rename and one more append
    const char* old_log_at_once;
  };
  const Row rows[] = {
      {DosAppendCheck::every_append, "two", "one"},
      {DosAppendCheck::once_a_second, "", "onetwo"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.check));
    unlink(at("LOG.TXT").c_str());
    unlink(at("OLD.TXT").c_str());
    start_of_a_second();
    ASSERT_TRUE(dos_append_file("LOG.TXT", "one", false, r.check));
    ASSERT_EQ(rename(at("LOG.TXT").c_str(), at("OLD.TXT").c_str()), 0);  // a log rotation
    ASSERT_TRUE(dos_append_file("LOG.TXT", "two", false, r.check));
    EXPECT_EQ(read_file(at("LOG.TXT")), r.new_log_at_once);
    EXPECT_EQ(read_file(at("OLD.TXT")), r.old_log_at_once);
    // A second later every kind writes under the name again; nothing went missing.
    start_of_a_second();
    ASSERT_TRUE(dos_append_file("LOG.TXT", "three", false, r.check));
    EXPECT_EQ(read_file(at("LOG.TXT")), std::string(r.new_log_at_once) + "three");
    EXPECT_EQ(read_file(at("OLD.TXT")), r.old_log_at_once);
  }
}

TEST_F(FilesTest, AFileStampChangesWithTheFileAndOnlyThen) {
  struct Row {
    const char* what;
    std::function<void()> change;
    bool same;
  };
  const Row rows[] = {
      {"nothing done", [] {}, true},
      {"read", [this] { read_file(at("F.ZIP")); }, true},
      {"appended", [this] { write_file(at("F.ZIP"), "bytes+"); }, false},
      {"replaced by another file", [this] {
         write_file(at("G.ZIP"), "bytes");
         rename(at("G.ZIP").c_str(), at("F.ZIP").c_str());
       }, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    write_file(at("F.ZIP"), "bytes");
    DosFileStamp before, after;
    ASSERT_TRUE(dos_file_stamp("f.zip", before));
    EXPECT_EQ(before.size, 5);
    r.change();
    ASSERT_TRUE(dos_file_stamp("F.ZIP", after));
    EXPECT_EQ(before == after, r.same);
  }
  DosFileStamp none;
  EXPECT_FALSE(dos_file_stamp("MISSING.ZIP", none));
  make_dirs(at("ADIR"));
  EXPECT_FALSE(dos_file_stamp("ADIR", none));
}

TEST_F(FilesTest, FileKindTellsAPlainFileFromALinkAFifoAndADirectory) {
  write_file(at("PLAIN.ZIP"), "bytes");
  ASSERT_EQ(symlink(at("PLAIN.ZIP").c_str(), at("LINK.ZIP").c_str()), 0);
  ASSERT_EQ(symlink(at("GONE.ZIP").c_str(), at("DANGLING.ZIP").c_str()), 0);
  ASSERT_EQ(mkfifo(at("PIPE.ZIP").c_str(), 0600), 0);
  make_dirs(at("ADIR.ZIP"));
  const struct {
    const char* name;
    DosFileKind kind;
  } rows[] = {
      {"plain.zip", DosFileKind::regular},  {"LINK.ZIP", DosFileKind::other},
      {"DANGLING.ZIP", DosFileKind::other}, {"PIPE.ZIP", DosFileKind::other},
      {"ADIR.ZIP", DosFileKind::other},     {"MISSING.ZIP", DosFileKind::none},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    DosFileStamp stamp;
    EXPECT_EQ(dos_file_kind(r.name, &stamp), r.kind);
    EXPECT_EQ(stamp.size, r.kind == DosFileKind::regular ? 5 : -1);
  }
  // The stamp of a plain file is the one dos_file_stamp gives.
  DosFileStamp kind_stamp, file_stamp;
  ASSERT_EQ(dos_file_kind("PLAIN.ZIP", &kind_stamp), DosFileKind::regular);
  ASSERT_TRUE(dos_file_stamp("PLAIN.ZIP", file_stamp));
  EXPECT_TRUE(kind_stamp == file_stamp);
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
  EXPECT_EQ(sizes, (std::vector<std::size_t>{4096, 4096, 1808}));
  int calls = 0;
  ASSERT_TRUE(dos_read_chunks("BIG.BIN", 100, [&](const char*, std::size_t) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(dos_read_chunks("NONE.BIN", 100, [](const char*, std::size_t) { return true; }));
}

TEST_F(FilesTest, ReadLastByteTellsTheLastByteOrNothing) {
  write_file(at("big.bin"), std::string(100000, 'q') + "z");
  write_file(at("empty.bin"), "");
  char last = 0;
  ASSERT_TRUE(dos_read_last_byte("BIG.BIN", last));
  EXPECT_EQ(last, 'z');
  for (const char* none : {"EMPTY.BIN", "NONE.BIN"}) EXPECT_FALSE(dos_read_last_byte(none, last));
}

TEST_F(FilesTest, LengthExistenceDeleteTruncate) {
  write_file(at("f.dat"), "12345");
  make_dirs(at("sub"));
  EXPECT_EQ(dos_file_length("F.DAT"), 5);
  EXPECT_EQ(dos_file_length("NONE.DAT"), -1);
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
  EXPECT_FALSE(dos_delete("SUB"));
  EXPECT_TRUE(dir_exists(at("sub")));
}

TEST_F(FilesTest, MakeDirIsOneLevelAndAcceptsAnExistingDirectory) {
  EXPECT_TRUE(dos_make_dir("D:\\NEWAREAS\\"));
  EXPECT_TRUE(dir_exists(at("NEWAREAS")));
  EXPECT_TRUE(dos_make_dir("d:\\newareas"));
  EXPECT_EQ(list_dir(tmp.path), (std::vector<std::string>{"NEWAREAS"}));
  EXPECT_FALSE(dos_make_dir("D:\\A\\B"));
  write_file(at("plain"), "x");
  EXPECT_FALSE(dos_make_dir("PLAIN"));
}

TEST_F(FilesTest, TempFilesAreHiddenAndCommitWithOrWithoutReplacement) {
  make_dirs(at("tics"));
  write_file(at("tics/brdx0001.tic"), "old");
  DosTempFile t;
  ASSERT_TRUE(dos_temp_create("D:\\TICS\\", "new", t));
  ASSERT_FALSE(t.host_path.empty());
  EXPECT_EQ(t.host_path.substr(0, at("tics/.").size()), at("tics/."));
  EXPECT_EQ(read_file(t.host_path), "new");
  EXPECT_EQ(dos_find_files("D:\\TICS\\*.*"), (std::vector<std::string>{"brdx0001.tic"}));
  EXPECT_EQ(dos_find_files("D:\\TICS\\*"), (std::vector<std::string>{"brdx0001.tic"}));

  // The name is taken (in another letter case): the temp file stays for the next name.
  EXPECT_EQ(dos_temp_commit(t, "D:\\TICS\\BRDX0001.TIC", false), DosResult::exists);
  EXPECT_EQ(read_file(at("tics/brdx0001.tic")), "old");
  ASSERT_TRUE(file_exists(t.host_path));
  ASSERT_EQ(dos_temp_commit(t, "D:\\TICS\\BRDX0002.TIC", false), DosResult::ok);
  EXPECT_TRUE(t.host_path.empty());
  EXPECT_EQ(read_file(at("tics/BRDX0002.TIC")), "new");

  ASSERT_TRUE(dos_temp_create("D:\\TICS", "newer", t));
  ASSERT_EQ(dos_temp_commit(t, "D:\\TICS\\BRDX0001.TIC", true), DosResult::ok);
  EXPECT_EQ(read_file(at("tics/brdx0001.tic")), "newer");
  EXPECT_FALSE(has_hidden_files(at("tics")));

  // Any failure other than a taken name is a failure.
  ASSERT_TRUE(dos_temp_create("D:\\TICS", "x", t));
  EXPECT_EQ(dos_temp_commit(t, "D:\\NODIR\\X.TIC", false), DosResult::failed);
  make_dirs(at("tics/isdir"));
  EXPECT_EQ(dos_temp_commit(t, "D:\\TICS\\ISDIR", true), DosResult::failed);
  dos_temp_discard(t);
  EXPECT_TRUE(t.host_path.empty());
  EXPECT_FALSE(has_hidden_files(at("tics")));
  EXPECT_FALSE(dos_temp_create("D:\\NODIR\\", "x", t));
}

TEST_F(FilesTest, ExclusiveCreateNeverOverwrites) {
  EXPECT_EQ(dos_create_exclusive("D:\\00000001.MSG", "first"), DosResult::ok);
  EXPECT_EQ(dos_create_exclusive("D:\\00000001.MSG", "second"), DosResult::exists);
  EXPECT_EQ(read_file(at("00000001.MSG")), "first");
  write_file(at("00000002.msg"), "tosser");
  EXPECT_EQ(dos_create_exclusive("D:\\00000002.MSG", "mine"), DosResult::exists);
  EXPECT_EQ(read_file(at("00000002.msg")), "tosser");
  EXPECT_EQ(dos_create_exclusive("D:\\NODIR\\1.MSG", "x"), DosResult::failed);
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
  EXPECT_EQ(dos_rename("A.ZIP", "C.ZIP", true), DosResult::failed);
  EXPECT_EQ(dos_rename("Q:\\A.ZIP", "C.ZIP", true), DosResult::failed);
}

TEST_F(FilesTest, RenameAcrossFileSystemsCopiesThenDeletes) {
  struct stat shm{}, here{};
  if (stat("/dev/shm", &shm) != 0 || stat(tmp.path.c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system at hand";
  char tmpl[] = "/dev/shm/bxrename.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string other = tmpl;
  setenv("BRINDLEX_DRIVES", ("D=" + tmp.path + ",E=" + other).c_str(), 1);
  dos_environment_changed();
  write_file(other + "/in.zip", "payload");
  chmod((other + "/in.zip").c_str(), 0640);
  timespec times[2] = {{1000000000, 5}, {1000000000, 5}};
  utimensat(AT_FDCWD, (other + "/in.zip").c_str(), times, 0);
  make_dirs(at("area"));
  write_file(at("area/taken.zip"), "keep");

  EXPECT_EQ(dos_rename("E:\\IN.ZIP", "D:\\AREA\\TAKEN.ZIP", false), DosResult::exists);
  EXPECT_EQ(read_file(at("area/taken.zip")), "keep");
  EXPECT_TRUE(file_exists(other + "/in.zip"));
  EXPECT_EQ(dos_rename("E:\\IN.ZIP", "D:\\NODIR\\IN.ZIP", true), DosResult::failed);
  EXPECT_TRUE(file_exists(other + "/in.zip"));

  ASSERT_EQ(dos_rename("E:\\IN.ZIP", "D:\\AREA\\IN.ZIP", false), DosResult::ok);
  EXPECT_FALSE(file_exists(other + "/in.zip"));
  EXPECT_EQ(read_file(at("area/IN.ZIP")), "payload");
  struct stat st{};
  ASSERT_EQ(stat(at("area/IN.ZIP").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_FALSE(has_hidden_files(at("area")));
  rmdir(other.c_str());
}

TEST_F(FilesTest, SafeWriteKeepsModeAndSymlink) {
  // Every file of another program is made before our first look at the directory: made right
  // after one of our writes, it could share that write's timestamp and be taken for ours.
  write_file(at("brindlex.ctl"), "old\r\n");
  chmod(at("brindlex.ctl").c_str(), 0640);
  make_dirs(at("real"));
  write_file(at("real/node.ctl"), "target");
  ASSERT_EQ(symlink("real/node.ctl", at("link.ctl").c_str()), 0);
  make_dirs(at("adir"));

  ASSERT_TRUE(dos_write_file_safely("BRINDLEX.CTL", "new\r\n"));
  EXPECT_EQ(read_file(at("brindlex.ctl")), "new\r\n");
  struct stat st{};
  ASSERT_EQ(stat(at("brindlex.ctl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  ASSERT_TRUE(dos_write_file_safely("LINK.CTL", "through the link"));
  struct stat lst{};
  ASSERT_EQ(lstat(at("link.ctl").c_str(), &lst), 0);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  EXPECT_EQ(read_file(at("real/node.ctl")), "through the link");
  EXPECT_FALSE(has_hidden_files(tmp.path));
  EXPECT_FALSE(has_hidden_files(at("real")));

  ASSERT_TRUE(dos_write_file_safely("FRESH.CTL", "x"));
  EXPECT_EQ(read_file(at("FRESH.CTL")), "x");
  EXPECT_FALSE(dos_write_file_safely("ADIR", "x"));
  EXPECT_TRUE(dir_exists(at("adir")));
}

TEST_F(FilesTest, SafeWriteFailingOnAFullDiskLeavesTheOldFile) {
  std::string old(3000, 'o');
  write_file(at("brindlex.ctl"), old);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct rlimit lim{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &lim);
    bool ok = dos_write_file_safely("BRINDLEX.CTL", std::string(5000, 'n'));
    bool ok2 = dos_write_file("OTHER.TXT", std::string(5000, 'n'), false);
    DosTempFile t;
    bool ok3 = dos_temp_create("D:\\", std::string(5000, 'n'), t);
    _exit(ok || ok2 || ok3 ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a write past the size limit reported success";
  EXPECT_EQ(read_file(at("brindlex.ctl")), old);
  EXPECT_FALSE(has_hidden_files(tmp.path));
}

TEST_F(FilesTest, AnAppendThatFailsPartWayLeavesTheFileAsItWas) {
  // A disk that fills in the middle of an append: the bytes that went out are taken back, so
  // no reader ever finds half a line. Through a fresh descriptor and through a kept one.
  std::string before(1000, 'a');
  write_file(at("fresh.txt"), before);
  write_file(at("kept.txt"), before);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const bool kept_first = dos_append_file("KEPT.TXT", "b\n", false);
    struct rlimit lim{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &lim);
    const std::string line(100, 'c');
    const bool fresh = dos_append_file("FRESH.TXT", line, false);
    const bool kept = dos_append_file("KEPT.TXT", line, false);
    _exit(kept_first && !fresh && !kept ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "an append past the size limit reported success";
  EXPECT_EQ(read_file(at("fresh.txt")), before);
  EXPECT_EQ(read_file(at("kept.txt")), before + "b\n");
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
  EXPECT_FALSE(dos_copy_file("SRC.ZIP", "src.zip"));
  EXPECT_EQ(read_file(at("src.zip")), "data");
  EXPECT_FALSE(dos_copy_file("NONE.ZIP", "X.ZIP"));
  EXPECT_FALSE(file_exists(at("X.ZIP")));
}

TEST_F(FilesTest, StaleTempsGoAndNothingElse) {
  make_dirs(at("out"));
  DosTempFile a, b;
  ASSERT_TRUE(dos_temp_create("OUT\\", "one", a));
  ASSERT_TRUE(dos_temp_create("OUT\\", "two", b));
  write_file(at("out/.brindlex.lock"), "123");
  write_file(at("out/.hidden"), "h");
  write_file(at("out/.brindlex"), "h");
  write_file(at("out/abcd0001.tic"), "t");
  make_dirs(at("out/.brindlex-dir"));
  EXPECT_EQ(dos_remove_stale_temps("D:\\OUT\\"), 2);
  EXPECT_EQ(list_dir(at("out")), (std::vector<std::string>{".brindlex", ".brindlex-dir",
                                                           ".brindlex.lock", ".hidden",
                                                           "abcd0001.tic"}));
  EXPECT_EQ(dos_remove_stale_temps("out"), 0);
  EXPECT_EQ(dos_remove_stale_temps("NOWHERE"), 0);
  EXPECT_EQ(dos_remove_stale_temps("Q:\\"), 0);
  // The name index forgot them: a new temporary file there is no trouble.
  DosTempFile c;
  ASSERT_TRUE(dos_temp_create("OUT", "three", c));
  ASSERT_EQ(dos_temp_commit(c, "OUT\\NEW.TIC", false), DosResult::ok);
  EXPECT_EQ(read_file(at("out/NEW.TIC")), "three");
}

TEST_F(FilesTest, ShippedLayerHasNoFaultPoints) {
  TempDir elsewhere;
  setenv("BRINDLEX_FAULT_TRACE", (elsewhere / "trace").c_str(), 1);
  setenv("BRINDLEX_FAULT_FAIL_FROM", "1", 1);
  setenv("BRINDLEX_FAULT_KILL_AT", "3", 1);
  EXPECT_TRUE(dos_write_file("A.TXT", "a", false));
  EXPECT_TRUE(dos_make_dir("SUB"));
  EXPECT_TRUE(dos_write_file_safely("SUB\\B.CTL", "b"));
  unsetenv("BRINDLEX_FAULT_TRACE");
  unsetenv("BRINDLEX_FAULT_FAIL_FROM");
  unsetenv("BRINDLEX_FAULT_KILL_AT");
  EXPECT_FALSE(file_exists(elsewhere / "trace"));
}

TEST_F(FilesTest, NewFilesGetTheUsualModeWhenTheyAreMade) {
  // In a child with umask 027: every kind of new file is 0640, a new directory 0750.
  make_dirs(at("out"));
  write_file(at("old.ctl"), "o");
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
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    umask(027);
    int failed = 0;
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
    EXPECT_EQ(st.st_mode & 07777, r.mode) << r.what;
  }
  EXPECT_FALSE(has_hidden_files(at("out")));
}

TEST_F(FilesTest, AReplacedControlFileKeepsItsOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  write_file(at("brindlex.ctl"), "old\r\n");
  ASSERT_EQ(chown(at("brindlex.ctl").c_str(), 1234, 5678), 0);
  ASSERT_EQ(chmod(at("brindlex.ctl").c_str(), 0660), 0);
  ASSERT_TRUE(dos_write_file_safely("BRINDLEX.CTL", "new\r\n"));
  struct stat st{};
  ASSERT_EQ(stat(at("brindlex.ctl").c_str(), &st), 0);
  EXPECT_EQ(read_file(at("brindlex.ctl")), "new\r\n");
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  // A file of our own making gets no owner of another's.
  ASSERT_TRUE(dos_write_file_safely("NEW.CTL", "n"));
  ASSERT_EQ(stat(at("NEW.CTL").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_FALSE(has_hidden_files(tmp.path));
}

}  // namespace
