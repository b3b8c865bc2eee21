/*
 * Runs the console functions against real descriptors: a captured standard output, a temporary
 * file, a pipe and a pseudo-terminal; further tests cover local time and the home directory.
 * Descriptors 0, 1 and 2 belong to the whole process, so a test that swaps them puts them back
 * before it ends, while the terminal tests swap them in a forked child. The locale and TZ tests
 * call dos_environment_changed after changing variables and before they use the layer again.
 * Parent and child in the terminal tests keep in step by watching the terminal's own settings.
 */
#include <fcntl.h>
#include <unistd.h>

#include "robot/platform/dos_test_fixture.h"

namespace {

// A null pointer stands for an unset variable and "" for one that is set but empty; `utf8` is the
// outcome expected.
struct LocaleRow {
  const char* lc_all;
  const char* lc_ctype;
  const char* lang;
  bool utf8;
};

void set_or_unset(const char* name, const char* value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
  dos_environment_changed();
}

TEST(Console, Cp437BytesBecomeUtf8OnAUtf8Console) {
  // The first variable that is set and not empty decides, in the order LC_ALL, LC_CTYPE, LANG: an
  // empty LC_ALL lets de_DE.Utf-8 through, while LC_ALL=C beats a UTF-8 LANG.
  const LocaleRow rows[] = {
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, "C.utf8", "C", true},
      {"", nullptr, "de_DE.Utf-8", true},
      {"C", nullptr, "en_US.UTF-8", false},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {nullptr, nullptr, nullptr, false},
  };
  // Copies, since setenv may invalidate what getenv returned; `had` tells unset from empty.
  std::string saved[3];
  const char* names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = getenv(names[i]);
    had[i] = v != nullptr;
    if (v) saved[i] = v;
  }
  for (const auto& r : rows) {
    set_or_unset("LC_ALL", r.lc_all);
    set_or_unset("LC_CTYPE", r.lc_ctype);
    set_or_unset("LANG", r.lang);
    // 0xC4 is U+2500, 0xFE is U+25A0 and 0x80 is U+00C7, so both the three-byte and the two-byte
    // UTF-8 forms are covered, the last at the very end of the text.
    std::string out = capture_stdout([] { dos_print("\xC4 \xFE ok\x80"); });
    if (r.utf8)
      EXPECT_EQ(out, "\xE2\x94\x80 \xE2\x96\xA0 ok\xC3\x87") << (r.lang ? r.lang : "-");
    else
      EXPECT_EQ(out, "\xC4 \xFE ok\x80") << (r.lang ? r.lang : "-");
  }
  for (int i = 0; i < 3; ++i) set_or_unset(names[i], had[i] ? saved[i].c_str() : nullptr);
}

TEST(Console, OutputThatIsNoTerminalIsHeldYetKeepsItsOrderWithErrorLines) {
  char name[] = "/tmp/bxcon.XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  // Text held from earlier must reach the old standard output, not the temporary file.
  dos_flush_console();
  const int saved_out = dup(1), saved_err = dup(2);
  dup2(fd, 1);
  dup2(fd, 2);
  dos_reset_for_tests();  // the console looks at its standard output anew
  dos_print("one\n");
  dos_print("two\n");
  // Eight bytes are far below the buffer size, so nothing has been written yet.
  const std::string held = read_file(name);
  dos_print_error("error");
  dos_print("three\n");
  const std::string after_error = read_file(name);
  dos_flush_console();
  const std::string flushed = read_file(name);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  close(fd);
  unlink(name);
  dos_reset_for_tests();
  // Compared only now that descriptors 1 and 2 are back, so that a failure message does not land
  // in the temporary file.
  EXPECT_EQ(held, "");
  EXPECT_EQ(after_error, "one\ntwo\nerror\n");
  EXPECT_EQ(flushed, "one\ntwo\nerror\nthree\n");
}

// Standard input replaced by a pipe holding `input`, for the duration of the object.
struct PipedStdin {
  int saved;
  explicit PipedStdin(const std::string& input) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    // Written before anyone reads, so `input` must fit the pipe's buffer or this would block.
    EXPECT_EQ(write(p[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // With the last write end closed, the reader sees end of input after the final byte.
    close(p[1]);
    saved = dup(0);
    dup2(p[0], 0);
    close(p[0]);
  }
  ~PipedStdin() {
    dup2(saved, 0);
    close(saved);
  }
};

// Input is read byte by byte and never past the newline, so key and line reads can take turns. The
// carriage return before a newline is dropped, and a last line without a newline still counts as
// read; only the call after it reports the end.
TEST(Console, KeyAndLineAnswersFromOnePipeInterleave) {
  PipedStdin in("yes please\n\nC:\\FILES\\NEW.ZIP\r\nn\nlast line without end");
  EXPECT_EQ(dos_read_key(), 'y');  // the rest of the line goes with it
  EXPECT_EQ(dos_read_key(), '\r');  // an empty line is Enter
  std::string line;
  ASSERT_TRUE(dos_read_line(line));
  EXPECT_EQ(line, "C:\\FILES\\NEW.ZIP");
  EXPECT_EQ(dos_read_key(), 'n');
  ASSERT_TRUE(dos_read_line(line));
  EXPECT_EQ(line, "last line without end");
  EXPECT_FALSE(dos_read_line(line));
  EXPECT_EQ(dos_read_key(), -1);
}

// As a signed char 0x81 would come back negative, in the range where -1 means end of input.
TEST(Console, KeyReadsAHighByteAsUnsigned) {
  PipedStdin in("\x81\n");
  EXPECT_EQ(dos_read_key(), 0x81);
  EXPECT_EQ(dos_read_key(), -1);
}

TEST(Environment, TimeHonoursTz) {
  const char* old = getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "UTC0", 1);
  dos_environment_changed();
  DosTime utc = dos_local_time();
  setenv("TZ", "XYZ-5", 1);  // five hours east of UTC
  dos_environment_changed();
  DosTime east = dos_local_time();
  long long now = dos_seconds();
  // Adding 24 carries the difference over midnight: 22 UTC and 3 in the east give -19 + 24 = 5.
  int diff = ((east.hour - utc.hour) + 24) % 24;
  // The minute may have turned between the two readings; the hours still tell.
  EXPECT_EQ(diff, 5);
  EXPECT_GT(now, 1600000000LL);
  EXPECT_GE(utc.year, 2024);
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  dos_environment_changed();
}

using HomeTest = DosTest;

TEST_F(HomeTest, HomeDirectoryIsADosTextEndingInABackslash) {
  // A host path comes back as a DOS text, and a DOS text gets its closing backslash only when it
  // lacks one.
  setenv("BRINDLEX_HOME", (tmp.path + "/home").c_str(), 1);
  EXPECT_EQ(dos_home_dir("brindlex.msg"), "D:\\home\\");
  setenv("BRINDLEX_HOME", "C:\\BRINDLEX", 1);
  EXPECT_EQ(dos_home_dir("brindlex.msg"), "C:\\BRINDLEX\\");
  setenv("BRINDLEX_HOME", "D:\\X\\", 1);
  EXPECT_EQ(dos_home_dir("brindlex.msg"), "D:\\X\\");
  unsetenv("BRINDLEX_HOME");
  // The build puts the shipped catalogue beside the programs, the test binary among them.
  char exe[4096];
  // readlink writes no terminator, hence the byte kept free for it.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  std::string dir(exe);
  dir.erase(dir.rfind('/'));
  if (file_exists(dir + "/brindlex.msg"))
    EXPECT_EQ(dos_home_dir("brindlex.msg"), dos_from_host(dir) + "\\");
  else
    EXPECT_TRUE(dos_ends_in_separator(dos_home_dir("brindlex.msg")));
  EXPECT_EQ(dos_getenv("BRINDLEX_SURELY_UNSET_VARIABLE"), "");
}

}  // namespace

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

namespace {

struct Pty {
  int master = -1, slave = -1;
  Pty() { EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    close(master);
    close(slave);
  }
  // The settings belong to the terminal, not to a descriptor, so the parent sees here what the
  // child changed.
  bool canonical_with_echo() const {
    termios t{};
    tcgetattr(slave, &t);
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
  }
};

// A child reads one key from the terminal; the key is typed once the terminal is switched.
int key_from_terminal(Pty& pty, char typed) {
  // The key travels back as the exit status, which carries only eight bits; a failed read would
  // show as 255.
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pty.slave, 0);
    _exit(dos_read_key() & 0xFF);
  }
  // Waits about a second at most. A key typed before the switch would be echoed, and the echo
  // check of the caller would fail.
  for (int i = 0; i < 500 && pty.canonical_with_echo(); ++i) usleep(2000);
  EXPECT_FALSE(pty.canonical_with_echo());
  EXPECT_EQ(write(pty.master, &typed, 1), 1);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Console, KeyOnATerminalNeedsNoEnterAndIsNotEchoed) {
  Pty pty;
  ASSERT_TRUE(pty.canonical_with_echo());
  EXPECT_EQ(key_from_terminal(pty, 'k'), 'k');
  EXPECT_TRUE(pty.canonical_with_echo());
  EXPECT_EQ(key_from_terminal(pty, '\r'), '\r');  // Enter
  EXPECT_TRUE(pty.canonical_with_echo());
  // Without O_NONBLOCK the read would hang in the good case, when no echo is waiting.
  fcntl(pty.master, F_SETFL, O_NONBLOCK);
  char buf[16];
  ssize_t n = read(pty.master, buf, sizeof buf);
  EXPECT_LE(n, 0) << "echoed: " << std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

TEST(Console, TerminalIsRestoredWhenASignalEndsTheKeyRead) {
  Pty pty;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(pty.slave, 0);
    dos_read_key();
    // Reached only if the key read returns, which the WIFSIGNALED check below would then reveal.
    _exit(0);
  }
  // Wait until the child has switched the terminal, then stop it.
  for (int i = 0; i < 500 && pty.canonical_with_echo(); ++i) usleep(2000);
  EXPECT_FALSE(pty.canonical_with_echo());
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The handler restores the terminal, resets the signal to its default and raises it again, so
  // the parent still sees a death by SIGTERM.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(pty.canonical_with_echo());
}

}  // namespace
