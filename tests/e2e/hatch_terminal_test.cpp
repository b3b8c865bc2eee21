// The hatch dialogue on a real terminal: line answers typed with Enter, questions answered with
// one key press and no Enter, each key echoed by the program itself.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "tests/e2e/hatch_node.h"

using namespace hatch_e2e;

extern char** environ;

namespace {

const std::string zip_bytes = std::string("PK\3\4 typed on a terminal\r\n", 27);

/// brindlex running on the slave side of a pseudo-terminal.
struct TerminalRun {
  int master = -1;
  pid_t pid = -1;
  std::string seen;        ///< everything the program wrote so far
  std::size_t looked = 0;  ///< how far wait_for has consumed `seen`
  bool ended = false;

  ~TerminalRun() {
    if (pid > 0 && !ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }

  /// Reads what there is within `ms` milliseconds; false once the program's side is closed.
  bool pump(int ms) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, ms) <= 0) return true;
    char buffer[4096];
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  /// Waits until `text` appears after what was waited for before.
  bool wait_for(const std::string& text, int seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      std::size_t at = seen.find(text, looked);
      if (at != std::string::npos) {
        looked = at + text.size();
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline || !pump(100)) return false;
    }
  }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  /// One step of a dialogue: the question to wait for, then a typed line or one key pressed.
  struct Step {
    std::string question;
    std::string line;  ///< typed as it stands ("...\r"), when `key` is 0
    char key = 0;
  };

  /// Answers the questions in order; false (with the question that never came) at the first
  /// that does not show.
  bool answer(const std::vector<Step>& steps, std::string& missing) {
    for (const Step& step : steps) {
      if (!wait_for(step.question)) {
        missing = step.question;
        return false;
      }
      if (step.key != 0)
        press(step.key);
      else
        type(step.line);
    }
    return true;
  }

  /// Presses one key once the program has put the terminal into single-key mode, so that the
  /// terminal's own line editing and echo cannot have seen it.
  void press(char key) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    termios now{};
    while (tcgetattr(master, &now) == 0 && (now.c_lflag & ICANON) != 0 &&
           std::chrono::steady_clock::now() < deadline)
      pump(10);
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u) << "no key read is waiting\n" << seen;
    type(std::string(1, key));
  }

  /// Reads the rest of the output and the exit status; a program still running after 20
  /// seconds is killed (and shows as 128 + SIGKILL).
  int finish() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool open = true;
    int status = 0;
    for (;;) {
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      if (open) {
        open = pump(100);
      } else {
        poll(nullptr, 0, 10);
      }
    }
    ended = true;
    // What is still buffered; the terminal reports its end once the program's side is closed.
    auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (open && std::chrono::steady_clock::now() < drained) open = pump(50);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

/// Starts "brindlex <args>" in the node on a new pseudo-terminal.
void start_on_terminal(const HatchNode& node, const std::vector<std::string>& args,
                       TerminalRun& run) {
  std::vector<std::string> env_texts;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("BRINDLEX_", 0) == 0 || entry.rfind("LC_", 0) == 0 ||
        entry.rfind("LANG=", 0) == 0)
      continue;
    env_texts.push_back(entry);
  }
  env_texts.push_back("BRINDLEX_HOME=" + node.dir / "home");
  env_texts.push_back("BRINDLEX_DRIVES=C=" + node.dir.path);
  env_texts.push_back("LANG=C");
  std::vector<std::string> argv_texts = {brindlex_path()};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());

  std::vector<char*> envp, argv;
  for (std::string& t : env_texts) envp.push_back(t.data());
  envp.push_back(nullptr);
  for (std::string& t : argv_texts) argv.push_back(t.data());
  argv.push_back(nullptr);

  run.pid = forkpty(&run.master, nullptr, nullptr, nullptr);
  ASSERT_GE(run.pid, 0) << std::strerror(errno);
  if (run.pid == 0) {
    if (chdir(node.dir.path.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
}

TEST(HatchTerminal, KeyQuestionsTakeOneKeyPressWithoutEnter) {
  HatchNode node;
  node.setup();
  write_file(node.dir / "UP/foo.zip", zip_bytes);

  TerminalRun run;
  start_on_terminal(node, {"H", "C:\\UP\\FOO.ZIP"}, run);
  ASSERT_GT(run.pid, 0);

  // Line answers are typed lines; every question gets one key and nothing else.
  std::string missing;
  ASSERT_TRUE(run.answer({{"[AREA]", "nodelist\r"},
                          {"[DESC]", "Typed at the console\r"},
                          {"[RPLC]", "\r"},
                          {"[EXDIZ?]", "", 'N'},
                          {"[FIXNOW?]", "", 'Y'},
                          {"[MOVEDEST? C:\\UP\\FOO.ZIP C:\\Files\\Nodelist\\]", "", 'n'},
                          {"[COPYDEST? C:\\UP\\FOO.ZIP C:\\Files\\Nodelist\\]", "", 'c'},
                          {"[FILESBBS? C:\\Files\\Nodelist\\ FILES.BBS]", "", 'n'}},
                         missing))
      << missing << " never came\n" << run.seen;
  EXPECT_EQ(run.finish(), 0) << run.seen;

  // Each key shows once, echoed by the program and followed by a line end (the terminal's
  // own echo is off while a key is read).
  for (const char* shown :
       {"[EXDIZ?]N\r\n[FIXNOW?]Y\r\n", "]n\r\n[COPYDEST?", "]c\r\n", "FILES.BBS]n\r\n"})
    EXPECT_NE(run.seen.find(shown), std::string::npos) << shown << "\n" << run.seen;
  // The typed lines were echoed by the terminal.
  EXPECT_NE(run.seen.find("[AREA]nodelist\r\n"), std::string::npos) << run.seen;

  // Copied, sent, not described.
  EXPECT_EQ(read_file(node.dir / "UP/foo.zip"), zip_bytes);
  EXPECT_EQ(read_file(node.dir / "FILES/Nodelist/FOO.ZIP"), zip_bytes);
  EXPECT_FALSE(file_exists(node.dir / "FILES/Nodelist/FILES.BBS"));
  EXPECT_EQ(node.attached_nodes(), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(tic_value(node.tic_for("2:5020/2"), "Desc"), "Typed at the console");
  EXPECT_TRUE(node.logged("[HATCHING FOO.ZIP Typed at the console]"));

  // The terminal is left as it was found: lines and echo.
  termios after{};
  ASSERT_EQ(tcgetattr(run.master, &after), 0);
  EXPECT_NE(after.c_lflag & ICANON, 0u);
  EXPECT_NE(after.c_lflag & ECHO, 0u);
}

TEST(HatchTerminal, TheNameIsAskedForAndADeferredHatchEndsAtOnce) {
  HatchNode node;
  node.setup();
  write_file(node.dir / "UP/foo.zip", zip_bytes);

  TerminalRun run;
  start_on_terminal(node, {"h"}, run);
  ASSERT_GT(run.pid, 0);
  std::string missing;
  ASSERT_TRUE(run.answer({{"[NAME]", "c:\\up\\foo.zip\r"},
                          {"[AREA]", "NODELIST\r"},
                          {"[DESC]", "Later\r"},
                          {"[RPLC]", "\r"},
                          {"[EXDIZ?]", "", 'n'},
                          {"[FIXNOW?]", "", 'n'}},
                         missing))
      << missing << " never came\n" << run.seen;
  EXPECT_EQ(run.finish(), 0) << run.seen;

  EXPECT_NE(run.seen.find("[FIXNOW?]n\r\n[HATCHTIC C:\\UP\\FOO.ZIP IN\\]"), std::string::npos)
      << run.seen;
  const std::string tic = read_file(node.dir / "HATCH.TIC");
  EXPECT_EQ(tic_value(tic, "File"), "FOO.ZIP");
  EXPECT_EQ(tic_value(tic, "Pw"), "OWNPW");
  EXPECT_TRUE(node.mails().empty());
}

}  // namespace
