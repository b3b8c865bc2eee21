/*
 * Raises real signals against the stop handler and the two services that must live with it, the
 * lock wait and the terminal key read. The handler and its flag belong to a process, so each
 * scenario installs them in a forked child and the test process judges how that child ended.
 * Failed steps return codes from 10 up, which keeps them apart from the 2 that the handler itself
 * exits with.
 */
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "robot/platform/dos_internal.h"
#include "robot/platform/dos_test_fixture.h"

namespace {

// Runs `body` in a child process and gives its exit code (128 + signal when a signal ended it).
int in_child(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  // _exit keeps the child from running the rest of the tests or flushing output buffers copied
  // from the parent.
  if (pid == 0) _exit(body());
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

const int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

TEST(StopSignals, FirstSignalAsksToStopAndTheRunGoesOn) {
  for (int sig : stop_signals) {
    EXPECT_EQ(in_child([sig] {
                if (dos_stop_requested()) return 10;
                dos_catch_stop_signals();
                if (dos_stop_requested()) return 11;
                // raise returns after the handler has run, so the flag can be checked at once.
                // Without a handler the child would die here and in_child would give 128 + 15 =
                // 143 for SIGTERM.
                raise(sig);
                if (!dos_stop_requested()) return 12;
                return 0;
              }),
              0)
        << sig;
  }
}

TEST(StopSignals, SecondSignalEndsTheProcessWithTwo) {
  for (int first : stop_signals)
    for (int second : stop_signals) {
      // The nine pairs include the same signal twice. Code 0 comes back only if the second raise
      // returns.
      EXPECT_EQ(in_child([first, second] {
                  dos_catch_stop_signals();
                  raise(first);
                  raise(second);
                  return 0;
                }),
                2)
          << first << " " << second;
    }
  // From another process, as a sysop's kill or the terminal sends them.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dos_catch_stop_signals();
    // The byte tells the parent that the handlers are in place; a signal sent earlier could end
    // the child by its default action.
    if (write(ready[1], "x", 1) != 1) _exit(20);
    while (!dos_stop_requested()) pause();
    for (;;) pause();
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  kill(pid, SIGTERM);
  usleep(50000);
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  close(ready[0]);
  close(ready[1]);
}

using StopSignalsTest = DosTest;

TEST_F(StopSignalsTest, LockWaitEndsAtAStopSignal) {
  int holder = open(at("busy.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(holder, 0);
  // A flock lock belongs to the open file description, so a fresh open in the child conflicts with
  // it even though the child inherits this descriptor.
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(in_child([] {
              dos_catch_stop_signals();
              timespec start{}, end{};
              clock_gettime(CLOCK_MONOTONIC, &start);
              auto r = dos_lock_file("BUSY.LCK", 30, [] { raise(SIGTERM); });
              clock_gettime(CLOCK_MONOTONIC, &end);
              // A wait that ran its full length would also give timed_out, so the elapsed time
              // shows that the signal cut it short.
              if (r != DosLockResult::timed_out) return 10;
              return end.tv_sec - start.tv_sec < 5 ? 0 : 11;
            }),
            0);
  close(holder);
}

TEST(StopSignals, KeyReadOnATerminalGivesTheHandlerBack) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(write(master, "k", 1), 1);
  EXPECT_EQ(in_child([slave] {
              dos_catch_stop_signals();
              struct sigaction before[3]{}, after[3]{};
              for (int i = 0; i < 3; ++i) sigaction(stop_signals[i], nullptr, &before[i]);
              if (dos_detail::read_input_key(slave) != 'k') return 10;
              for (int i = 0; i < 3; ++i) {
                sigaction(stop_signals[i], nullptr, &after[i]);
                // The code names the signal whose handler was not restored: 11 for SIGINT, 12 for
                // SIGTERM, 13 for SIGHUP.
                if (after[i].sa_handler != before[i].sa_handler) return 11 + i;
              }
              raise(SIGTERM);
              return dos_stop_requested() ? 0 : 20;
            }),
            0);
  close(master);
  close(slave);
}

}  // namespace
