// Running commands: built-in MOVE, COPY, DEL/ERASE, batch files and programs, never a shell.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

using namespace dos_detail;

namespace {

void say(bool quiet, const std::string& line) {
  if (!quiet) dos_print(line + "\n");
}

// Only "*" and "?" make a pattern; any other text names a single file.
bool has_wildcard(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

// Returns the text up to and including its last separator, so that a found name can be appended
// directly: "D:\IN\*.ZIP" gives "D:\IN\", and "*.ZIP" gives an empty text.
std::string dir_part(const std::string& dos_text) {
  std::size_t cut = dos_text.size();
  while (cut > 0 && !is_sep(dos_text[cut - 1])) --cut;
  // "D:*.ZIP" has no separator, but its drive must be kept, or the names found would be resolved
  // on the current drive.
  if (cut == 0 && dos_text.size() >= 2 && dos_text[1] == ':') cut = 2;
  return dos_text.substr(0, cut);
}

std::string name_part(const std::string& host) {
  std::string d, n;
  split_host(host, d, n);
  return n;
}

// MOVE and COPY: one source file onto a target file or into a target directory.
int move_or_copy_one(bool move, const std::string& src_host, const std::string& dst_text,
                     bool quiet) {
  std::string dst_host;
  if (!dos_host_path(dst_text, dst_host)) {
    say(quiet, "Invalid drive in path");
    return 1;
  }
  struct stat dst_st{};
  // The disk decides what the target means. An existing directory receives the file under its
  // source name, a text that ends in a separator without being a directory is refused, and
  // anything else is taken as the name of the target file.
  if (stat(dst_host.c_str(), &dst_st) == 0 && S_ISDIR(dst_st.st_mode)) {
    while (dst_host.size() > 1 && dst_host.back() == '/') dst_host.pop_back();
    // The file may already lie there under another letter case.
    dst_host = host_child(dst_host, name_part(src_host));
  } else if (dos_ends_in_separator(dst_text)) {
    say(quiet, "Path not found");
    return 1;
  }
  struct stat s_st{}, t_st{};
  // Device and inode are compared instead of names, so another spelling, a hard link or a symbolic
  // link to the source counts as the same file. For a target that does not exist the second stat
  // fails and the check does not apply.
  if (stat(src_host.c_str(), &s_st) == 0 && stat(dst_host.c_str(), &t_st) == 0 &&
      s_st.st_dev == t_st.st_dev && s_st.st_ino == t_st.st_ino) {
    say(quiet, "File cannot be copied onto itself");
    return 1;
  }
  bool ok = move ? host_rename(src_host, dst_host, true) == DosResult::ok
                 : host_copy(src_host, dst_host);
  if (!ok) {
    // Fetched before the message is put together and printed, so that nothing comes between the
    // failure and its text.
    std::string why = dos_error_text();
    say(quiet, std::string(move ? "Cannot move " : "Cannot copy ") + name_part(src_host) + " - " +
                   why);
    return 1;
  }
  return 0;
}

int builtin_move_copy(bool move, const std::vector<DosWord>& words, bool quiet) {
  if (words.size() < 3) {
    say(quiet, "Required parameter missing");
    return 1;
  }
  const std::string& src = words[1].text;
  const std::string& dst = words[2].text;
  std::vector<std::string> sources;
  // The list is complete before the first file is moved, so the moves cannot disturb the search.
  // The search returns bare names, which need the directory of the pattern in front. A name
  // without wildcards has to be an ordinary file, so a directory as source ends in "File not
  // found".
  if (has_wildcard(src)) {
    std::string dir = dir_part(src);
    for (const auto& n : dos_find_files(src)) sources.push_back(dos_to_host(dir + n));
  } else {
    std::string host;
    struct stat st{};
    if (dos_host_path(src, host) && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      sources.push_back(host);
  }
  if (sources.empty()) {
    say(quiet, "File not found");
    return 1;
  }
  // A failure does not stop the remaining files, but it makes the whole command return 1.
  int rc = 0;
  for (const auto& s : sources)
    if (move_or_copy_one(move, s, dst, quiet) != 0) rc = 1;
  return rc;
}

int builtin_del(const std::vector<DosWord>& words, bool quiet) {
  if (words.size() < 2) {
    say(quiet, "Required parameter missing");
    return 1;
  }
  int rc = 0;
  bool any = false;
  // Every word after the verb is a pattern of its own, and a plain name goes through the same
  // search.
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& pattern = words[i].text;
    std::string dir = dir_part(pattern);
    for (const auto& n : dos_find_files(pattern)) {
      any = true;
      if (!dos_delete(dir + n)) {
        say(quiet, "Access denied - " + n);
        rc = 1;
      }
    }
  }
  // Said only when none of the patterns matched: "del A.TIC B.ZIP" with just B.ZIP present deletes
  // it and returns 0.
  if (!any) {
    say(quiet, "File not found");
    return 1;
  }
  return rc;
}

// Only the text is lowered, so the tail has to be given in lower case.
bool ends_with_ci(const std::string& text, const char* tail) {
  std::size_t n = std::strlen(tail);
  return text.size() >= n && lower(text.substr(text.size() - n)) == tail;
}

/// The argument vector of a command: a batch file runs through /bin/sh, path words become host
/// paths. False ("Bad command or file name" said) when the program cannot be named.
bool command_arguments(const std::vector<DosWord>& words, std::vector<std::string>& argv_text) {
  std::string program = words[0].text;
  const bool batch = ends_with_ci(program, ".bat") || ends_with_ci(program, ".cmd");
  // A bare batch name such as FIX.BAT is resolved as a DOS text, since it is opened as a file and
  // not searched for in PATH. A bare "sh" stays as it is for execvp to search, and a batch name
  // with "/" is taken as a host path unless it is marked as a DOS path.
  if (words[0].is_path || (batch && program.find('/') == std::string::npos)) {
    if (!dos_host_path(program, program)) {
      say(false, "Bad command or file name");
      return false;
    }
  }
  if (batch) {
    struct stat st{};
    // A missing batch file has to be caught here: /bin/sh itself would start without trouble, so
    // the failed exec that reveals other missing programs would not occur.
    if (stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      say(false, "Bad command or file name");
      return false;
    }
    argv_text.push_back("/bin/sh");
  }
  argv_text.push_back(program);
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i].is_path) {
      std::string host;
      // An argument on an unmapped drive is passed on as written; only the program's own path is
      // refused for that.
      if (!dos_host_path(words[i].text, host)) host = words[i].text;
      argv_text.push_back(host);
    } else {
      argv_text.push_back(words[i].text);
    }
  }
  return true;
}

/// In the child: what this program ignores or blocks (SIGXFSZ, the stop signals while they
/// are handled) must not reach the command, so every signal gets its default action again.
void default_signals() {
  struct sigaction act{};
  act.sa_handler = SIG_DFL;
  sigemptyset(&act.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &act, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

/// In the child of a limited run: a process group of its own, so that the whole group can be
/// killed, the file size limit, and no core file left behind.
void apply_limits(const DosRunLimits& limits) {
  setpgid(0, 0);
  if (limits.file_size > 0) {
    const auto size = static_cast<rlim_t>(limits.file_size);
    struct rlimit lim{size, size};
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  struct rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
}

/// In the child: default signals, the limits when `limits` is given, output to nowhere when
/// quiet, then the program; a failed exec reports its errno through `report` and ends the child.
[[noreturn]] void exec_child(std::vector<char*>& argv, bool quiet, int report,
                             const DosRunLimits* limits) {
  default_signals();
  if (limits) apply_limits(*limits);
  if (quiet) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
      if (null > 2) close(null);
    }
  }
  execvp(argv[0], argv.data());
  int e = errno;
  ssize_t ignored = write(report, &e, sizeof e);
  (void)ignored;
  _exit(127);
}

long long monotonic_ms() {
  struct timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

/// Waits until the child of a limited run has ended, killing its group when the time is up;
/// the child is left to be reaped. True when it was killed for the time.
bool wait_within_time(pid_t pid, int seconds) {
  const long long deadline = monotonic_ms() + static_cast<long long>(seconds) * 1000;
  long pause_ns = 1000000;
  for (;;) {
    siginfo_t info{};
    // WNOWAIT: the ended child stays a zombie, so its id still names its group below.
    int r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == 0 && info.si_pid == pid) return false;
    if (r < 0 && errno != EINTR) return false;
    if (seconds > 0 && monotonic_ms() >= deadline) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      return true;
    }
    struct timespec pause{0, pause_ns};
    nanosleep(&pause, nullptr);
    if (pause_ns < 50000000) pause_ns *= 2;
  }
}

/// Waits for the child; its exit status, 128 + the signal that ended it, or 127 when it could
/// not be started (`report` carries the errno of a failed exec). With `limits`, the time limit
/// holds, what is left of the child's group is killed when it ends, and `outcome` says how it
/// ended.
int wait_for_child(pid_t pid, int report, const DosRunLimits* limits, DosRunOutcome* outcome) {
  int child_errno = 0;
  ssize_t got;
  do {
    got = read(report, &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  close(report);
  bool timed_out = false;
  if (limits) {
    timed_out = wait_within_time(pid, limits->seconds);
    kill(-pid, SIGKILL);  // whatever the command left running in its group
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    say(false, "Bad command or file name");
    errno = child_errno;
    return 127;
  }
  int rc = 1;
  if (WIFEXITED(status)) rc = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) rc = 128 + WTERMSIG(status);
  if (outcome) {
    outcome->status = rc;
    if (timed_out)
      outcome->end = DosRunEnd::timed_out;
    else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
      outcome->end = DosRunEnd::file_too_large;
    else if (WIFSIGNALED(status))
      outcome->end = DosRunEnd::killed;
    else
      outcome->end = DosRunEnd::exited;
  }
  return rc;
}

int run_program(const std::vector<DosWord>& words, bool quiet,
                const DosRunLimits* limits = nullptr, DosRunOutcome* outcome = nullptr) {
  std::vector<std::string> argv_text;
  if (!command_arguments(words, argv_text)) return 1;
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    say(false, "Bad command or file name");
    return 1;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  console_flush();
  forget_appends("");  // the command may rename or delete what we keep open
  pid_t pid = fork();
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    say(false, "Bad command or file name");
    return 1;
  }
  if (pid == 0) exec_child(argv, quiet, report[1], limits);
  if (limits) setpgid(pid, pid);  // as the child does, whichever comes first
  close(report[1]);
  return wait_for_child(pid, report[0], limits, outcome);
}

}  // namespace

int dos_run(const std::vector<DosWord>& words, bool quiet) {
  if (words.empty() || words[0].text.empty()) return 1;
  std::string verb = lower(words[0].text);
  // A verb counts as built in only as a plain word in any letter case; a word marked as a path,
  // such as D:\MOVE, is run as a program.
  if (!words[0].is_path) {
    if (verb == "move") return builtin_move_copy(true, words, quiet);
    if (verb == "copy") return builtin_move_copy(false, words, quiet);
    if (verb == "del" || verb == "erase") return builtin_del(words, quiet);
  }
  return run_program(words, quiet);
}

DosRunOutcome dos_run_limited(const std::vector<DosWord>& words, bool quiet,
                              const DosRunLimits& limits) {
  DosRunOutcome outcome;
  outcome.status = 1;
  if (words.empty() || words[0].text.empty()) return outcome;
  outcome.status = run_program(words, quiet, &limits, &outcome);
  return outcome;
}

std::vector<DosWord> dos_split_command(const std::string& command_text) {
  std::vector<DosWord> words;
  std::size_t i = 0;
  while (i < command_text.size()) {
    while (i < command_text.size() && (command_text[i] == ' ' || command_text[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < command_text.size() && command_text[i] != ' ' && command_text[i] != '\t') ++i;
    if (i > start) {
      DosWord w;
      w.text = command_text.substr(start, i - start);
      // A letter with a colon, or a backslash anywhere, marks a DOS path: "D:X" and "sub\F.ZIP"
      // are mapped later, while "/usr/bin/x" and "--out=/tmp/x" pass as written. Quotes have no
      // meaning here, so a path with blanks has to reach dos_run as a ready-made word.
      w.is_path = (w.text.size() >= 2 && std::isalpha(static_cast<unsigned char>(w.text[0])) &&
                   w.text[1] == ':') ||
                  w.text.find('\\') != std::string::npos;
      words.push_back(w);
    }
  }
  return words;
}

int dos_run_line(const std::string& command_text, bool quiet) {
  return dos_run(dos_split_command(command_text), quiet);
}
