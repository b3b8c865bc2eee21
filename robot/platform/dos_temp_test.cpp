/*
 * Checks the writes that must appear whole or not at all: temporary files that are created, then
 * committed or discarded, exclusive creates, safe replacement of a file, and the sweep of
 * leftovers. Besides the content, the tests look for hidden files afterwards, because a temporary
 * file left behind is how a badly handled failure would show. A DosTempFile with a non-empty
 * host_path still owns a file on disk, and commit or discard empties it.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "robot/platform/dos_test_fixture.h"

namespace {

using TempTest = DosTest;

TEST_F(TempTest, TempFilesAreHiddenAndCommitWithOrWithoutReplacement) {
  make_dirs(at("tics"));
  write_file(at("tics/brdx0001.tic"), "old");
  DosTempFile t;
  ASSERT_TRUE(dos_temp_create("D:\\TICS\\", "new", t));
  ASSERT_FALSE(t.host_path.empty());
  // The name begins with a dot, which keeps the file out of the searches below.
  EXPECT_EQ(t.host_path.substr(0, at("tics/.").size()), at("tics/."));
  EXPECT_EQ(read_file(t.host_path), "new");
  EXPECT_EQ(dos_find_files("D:\\TICS\\*.*"), (std::vector<std::string>{"brdx0001.tic"}));
  EXPECT_EQ(dos_find_files("D:\\TICS\\*"), (std::vector<std::string>{"brdx0001.tic"}));

  // The name is taken (in another letter case): the temp file stays for the next name.
  EXPECT_EQ(dos_temp_commit(t, "D:\\TICS\\BRDX0001.TIC", false), DosResult::exists);
  EXPECT_EQ(read_file(at("tics/brdx0001.tic")), "old");
  ASSERT_TRUE(file_exists(t.host_path));
  // The commit refused above left the file and its host_path in place, so the same one can be
  // tried under the next number without writing the data again.
  ASSERT_EQ(dos_temp_commit(t, "D:\\TICS\\BRDX0002.TIC", false), DosResult::ok);
  EXPECT_TRUE(t.host_path.empty());
  EXPECT_EQ(read_file(at("tics/BRDX0002.TIC")), "new");

  ASSERT_TRUE(dos_temp_create("D:\\TICS", "newer", t));
  ASSERT_EQ(dos_temp_commit(t, "D:\\TICS\\BRDX0001.TIC", true), DosResult::ok);
  // The replaced file keeps its spelling on disk, though the commit named it in capitals.
  EXPECT_EQ(read_file(at("tics/brdx0001.tic")), "newer");
  EXPECT_FALSE(has_hidden_files(at("tics")));

  // Any failure other than a taken name is a failure.
  ASSERT_TRUE(dos_temp_create("D:\\TICS", "x", t));
  EXPECT_EQ(dos_temp_commit(t, "D:\\NODIR\\X.TIC", false), DosResult::failed);
  // Replacing covers files only: a directory of that name makes the commit fail.
  make_dirs(at("tics/isdir"));
  EXPECT_EQ(dos_temp_commit(t, "D:\\TICS\\ISDIR", true), DosResult::failed);
  // Both failed commits left the temporary file with its owner, so it has to be discarded by hand.
  dos_temp_discard(t);
  EXPECT_TRUE(t.host_path.empty());
  EXPECT_FALSE(has_hidden_files(at("tics")));
  EXPECT_FALSE(dos_temp_create("D:\\NODIR\\", "x", t));
}

TEST_F(TempTest, ExclusiveCreateNeverOverwrites) {
  EXPECT_EQ(dos_create_exclusive("D:\\00000001.MSG", "first"), DosResult::ok);
  EXPECT_EQ(dos_create_exclusive("D:\\00000001.MSG", "second"), DosResult::exists);
  EXPECT_EQ(read_file(at("00000001.MSG")), "first");
  // On a case-sensitive disk an exclusive open would gladly create 00000002.MSG beside this file;
  // only the lookup by name in any letter case finds it taken.
  write_file(at("00000002.msg"), "tosser");
  EXPECT_EQ(dos_create_exclusive("D:\\00000002.MSG", "mine"), DosResult::exists);
  EXPECT_EQ(read_file(at("00000002.msg")), "tosser");
  EXPECT_EQ(dos_create_exclusive("D:\\NODIR\\1.MSG", "x"), DosResult::failed);
}

TEST_F(TempTest, SafeWriteKeepsModeAndSymlink) {
  // Every file of another program is made before our first look at the directory: made right
  // after one of our writes, it could share that write's timestamp and be taken for ours.
  write_file(at("brindlex.ctl"), "old\r\n");
  // Set apart from the write, since the umask has a say in the mode of a new file. 0640 must then
  // pass to the file that takes its place.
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
  // A rename onto the link's own name would have turned it into a plain file and left
  // real/node.ctl old.
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  EXPECT_EQ(read_file(at("real/node.ctl")), "through the link");
  EXPECT_FALSE(has_hidden_files(tmp.path));
  // The temporary file is made beside the link's final target, so that directory is searched as
  // well.
  EXPECT_FALSE(has_hidden_files(at("real")));

  ASSERT_TRUE(dos_write_file_safely("FRESH.CTL", "x"));
  EXPECT_EQ(read_file(at("FRESH.CTL")), "x");
  EXPECT_FALSE(dos_write_file_safely("ADIR", "x"));
  EXPECT_TRUE(dir_exists(at("adir")));
}

TEST_F(TempTest, SafeWriteFailingOnAFullDiskLeavesTheOldFile) {
  std::string old(3000, 'o');
  write_file(at("brindlex.ctl"), old);
  // Done in a child because the lowered hard limit cannot be raised again without privilege and
  // would bind the tests that follow.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Each write of 5000 bytes runs into this limit at 1024, which stands in for a full disk.
    struct rlimit lim{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &lim);
    bool ok = dos_write_file_safely("BRINDLEX.CTL", std::string(5000, 'n'));
    bool ok2 = dos_write_file("OTHER.TXT", std::string(5000, 'n'), false);
    DosTempFile t;
    bool ok3 = dos_temp_create("D:\\", std::string(5000, 'n'), t);
    // Leaves without the test framework's own exit work; status 1 means that at least one write
    // claimed success.
    _exit(ok || ok2 || ok3 ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // By default SIGXFSZ kills the process at the limit, so a normal exit shows that the signal was
  // ignored and the writes returned an error.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a write past the size limit reported success";
  EXPECT_EQ(read_file(at("brindlex.ctl")), old);
  EXPECT_FALSE(has_hidden_files(tmp.path));
}

TEST_F(TempTest, StaleTempsGoAndNothingElse) {
  make_dirs(at("out"));
  DosTempFile a, b;
  ASSERT_TRUE(dos_temp_create("OUT\\", "one", a));
  ASSERT_TRUE(dos_temp_create("OUT\\", "two", b));
  // Near misses from here on: names that resemble a temporary file's, and a directory, which the
  // sweep passes over because it takes regular files only.
  write_file(at("out/.brindlex.lock"), "123");
  write_file(at("out/.hidden"), "h");
  write_file(at("out/.brindlex"), "h");
  write_file(at("out/abcd0001.tic"), "t");
  make_dirs(at("out/.brindlex-dir"));
  EXPECT_EQ(dos_remove_stale_temps("D:\\OUT\\"), 2);
  EXPECT_EQ(list_dir(at("out")), (std::vector<std::string>{".brindlex", ".brindlex-dir",
                                                           ".brindlex.lock", ".hidden",
                                                           "abcd0001.tic"}));
  // Nothing is left to sweep; a missing directory or drive also gives 0 rather than an error.
  EXPECT_EQ(dos_remove_stale_temps("out"), 0);
  EXPECT_EQ(dos_remove_stale_temps("NOWHERE"), 0);
  EXPECT_EQ(dos_remove_stale_temps("Q:\\"), 0);
  // The name index forgot them: a new temporary file there is no trouble.
  DosTempFile c;
  ASSERT_TRUE(dos_temp_create("OUT", "three", c));
  ASSERT_EQ(dos_temp_commit(c, "OUT\\NEW.TIC", false), DosResult::ok);
  EXPECT_EQ(read_file(at("out/NEW.TIC")), "three");
}

TEST_F(TempTest, AReplacedControlFileKeepsItsOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  write_file(at("brindlex.ctl"), "old\r\n");
  ASSERT_EQ(chown(at("brindlex.ctl").c_str(), 1234, 5678), 0);
  ASSERT_EQ(chmod(at("brindlex.ctl").c_str(), 0660), 0);
  ASSERT_TRUE(dos_write_file_safely("BRINDLEX.CTL", "new\r\n"));
  struct stat st{};
  ASSERT_EQ(stat(at("brindlex.ctl").c_str(), &st), 0);
  EXPECT_EQ(read_file(at("brindlex.ctl")), "new\r\n");
  // The new file starts out as root's own, so these ids are there only because the old owner and
  // group were copied to it before the rename.
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  // A file of our own making gets no owner of another's.
  ASSERT_TRUE(dos_write_file_safely("NEW.CTL", "n"));
  ASSERT_EQ(stat(at("NEW.CTL").c_str(), &st), 0);
  // With no old file there is nothing to copy, and the owner stays the user running the test.
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_FALSE(has_hidden_files(tmp.path));
}

}  // namespace
