/*
 * Checks the lock against the kernel's own flock, with a second descriptor or a forked child
 * playing the other run. flock belongs to an open file, not to a process, so a fresh open of the
 * lock file inside the test competes for it as another process would. The lock and its path are
 * kept in process-wide state, which each new request for another path replaces, and the note can
 * be written only while that state holds a lock. The process id checks at the end use a forked
 * child that has already ended.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "robot/platform/dos_test_fixture.h"

namespace {

using LockTest = DosTest;

double seconds_since(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The nanosecond part may be negative and still add up: from 1.9 s to 2.1 s gives 1 + (-0.8) =
  // 0.2.
  return static_cast<double>(now.tv_sec - start.tv_sec) +
         static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

TEST_F(LockTest, FreeLockIsHeldAtOnceAndNoteReplacesItsBytes) {
  int waits = 0;
  ASSERT_EQ(dos_lock_file("D:\\NODE.LCK", 5, [&] { ++waits; }), DosLockResult::held);
  EXPECT_EQ(waits, 0);
  // Taking the same lock again is no wait on oneself.
  EXPECT_EQ(dos_lock_file("d:\\node.lck", 5, [&] { ++waits; }), DosLockResult::held);
  EXPECT_EQ(waits, 0);
  ASSERT_TRUE(dos_lock_note("12345 long enough text\n"));
  // Shorter than the first note on purpose: without the cut to length, "45 long enough text" would
  // remain after the new three bytes.
  ASSERT_TRUE(dos_lock_note("77\n"));
  std::string got;
  ASSERT_TRUE(dos_read_file("NODE.LCK", false, 100, got));
  EXPECT_EQ(got, "77\n");
  // Another process sees it taken.
  int fd = open(at("NODE.LCK").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  close(fd);
}

TEST_F(LockTest, LockHeldElsewhereWaitsOnceThenTimesOut) {
  // Made in lower case while the request below is in upper case, so the request must find this
  // file rather than create and lock a second one.
  int holder = open(at("busy.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  // With a wait of 0 the deadline has passed at the first check, yet on_wait must still have been
  // called once.
  for (int wait : {0, 1}) {
    int waits = 0;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    EXPECT_EQ(dos_lock_file("BUSY.LCK", wait, [&] { ++waits; }), DosLockResult::timed_out);
    double took = seconds_since(start);
    EXPECT_EQ(waits, 1) << wait;
    EXPECT_GE(took, wait * 0.95) << wait;
    EXPECT_LT(took, wait + 0.8) << wait;
  }
  EXPECT_FALSE(dos_lock_note("x"));  // not held
  close(holder);
}

TEST_F(LockTest, LockIsTakenOnceTheHolderDies) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = open(at("node.lck").c_str(), O_RDWR | O_CREAT, 0666);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    // Written only after flock has returned, so the parent's read of this byte proves that the
    // lock is taken.
    if (write(ready[1], "x", 1) != 1) _exit(1);
    usleep(400000);
    _exit(0);  // the kernel drops the lock
  }
  // With the parent's write end closed, a child that exits early makes the read return 0 instead
  // of blocking for good.
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  int waits = 0;
  EXPECT_EQ(dos_lock_file("NODE.LCK", 10, [&] { ++waits; }), DosLockResult::held);
  EXPECT_EQ(waits, 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(LockTest, CommandsTheRunStartsDoNotInheritTheLock) {
  ASSERT_EQ(dos_lock_file("HELD.LCK", 0, nullptr), DosLockResult::held);
  std::string lock_host = at("HELD.LCK");
  // The descriptor carries FD_CLOEXEC...
  bool found = false;
  for (const auto& n : list_dir("/proc/self/fd")) {
    char target[4096];
    ssize_t len = readlink(("/proc/self/fd/" + n).c_str(), target, sizeof target - 1);
    // The descriptor that listed the directory may be closed by now, so a link that cannot be read
    // is passed over.
    if (len <= 0) continue;
    target[len] = '\0';
    if (lock_host == target) {
      found = true;
      EXPECT_NE(fcntl(std::stoi(n), F_GETFD) & FD_CLOEXEC, 0);
    }
  }
  EXPECT_TRUE(found);
  // ...so a command started by the run holds no descriptor of it.
  std::string listing = at("fds.txt");
  // The word after the script becomes the shell's $0, which is how the script learns where to
  // write its list.
  std::vector<DosWord> words = {{"/bin/sh", false},
                                {"-c", false},
                                {"for f in /proc/$$/fd/*; do readlink \"$f\" || :; done > \"$0\"", false},
                                {listing, false}};
  ASSERT_EQ(dos_run(words, true), 0);
  std::string fds = read_file(listing);
  EXPECT_NE(fds.find(listing), std::string::npos) << fds;  // the listing saw the shell's own
  EXPECT_EQ(fds.find(lock_host), std::string::npos) << fds;
}

TEST_F(LockTest, LockFailsWhereNoFileCanBe) {
  write_file(at("plain"), "x");
  for (const char* path : {"PLAIN\\NODE.LCK", "NODIR\\NODE.LCK", "Q:\\NODE.LCK"}) {
    EXPECT_EQ(dos_lock_file(path, 0, nullptr), DosLockResult::failed) << path;
  }
}

TEST(Processes, IdsOfLivingAndEndedProcesses) {
  EXPECT_EQ(dos_process_id(), static_cast<long>(getpid()));
  EXPECT_TRUE(dos_process_alive(dos_process_id()));
  EXPECT_TRUE(dos_process_alive(1));
  // 1L << 40 would become 0 as a 32-bit pid_t, and kill(0, 0) asks about the caller's own process
  // group, so it must be refused before the call.
  for (long bad : {0L, -1L, -12345L, 1L << 40}) EXPECT_FALSE(dos_process_alive(bad)) << bad;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(0);
  int status = 0;
  // Until it is reaped, an ended child still has its id and kill(pid, 0) succeeds, so the wait
  // must come before the check.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_FALSE(dos_process_alive(pid));
}

}  // namespace
