/*
 * Gives the tests scoped changes to process state, small file and text helpers, and a way to run a
 * built program and collect what it did. The scope objects make their change in the constructor
 * and undo it in the destructor, so nested ones unwind in reverse order. Working directory and
 * environment belong to the whole process, and the DOS layer is notified after each change to
 * them. run_program forks, then one poll loop feeds input and gathers both outputs until they
 * close or time runs out. Console capture works as a pair of calls, with the DOS layer's held
 * output flushed at both ends.
 */
#include "tests/support/test_support.h"
#include "robot/platform/dos.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir("/tmp") {}

TempDir::TempDir(const std::string& parent) {
  std::string tmpl = parent + "/bxt.XXXXXX";
  // mkdtemp replaces the X's in place, so tmpl holds the real directory name afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed in " + parent);
  path = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  fs::remove_all(path, ec);
}

std::string TempDir::operator/(const std::string& name) const { return path + "/" + name; }

InDirectory::InDirectory(const std::string& dir) {
  char buf[4096];
  old = getcwd(buf, sizeof buf) ? buf : "/";
  if (chdir(dir.c_str()) != 0) throw std::runtime_error("chdir " + dir + " failed");
  // Must follow chdir, so that the layer is told once the new directory is in force.
  dos_current_directory_changed();
}

InDirectory::~InDirectory() {
  if (chdir(old.c_str()) != 0) std::perror("chdir back");
  dos_current_directory_changed();
}

ScopedEnv::ScopedEnv(const std::string& n, const char* value) : name(n) {
  if (const char* v = std::getenv(name.c_str())) {
    // Tells a variable that was set but empty from one that was unset, which the destructor must
    // remove again.
    had = true;
    // Copied before the change below, since setenv may invalidate the pointer getenv returned.
    old = v;
  }
  if (value)
    setenv(name.c_str(), value, 1);
  else
    unsetenv(name.c_str());
  dos_environment_changed();
}

ScopedEnv::~ScopedEnv() {
  if (had)
    setenv(name.c_str(), old.c_str(), 1);
  else
    unsetenv(name.c_str());
  dos_environment_changed();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void make_sparse_file(const std::string& path, std::size_t size) {
  write_file(path, "");
  fs::resize_file(path, size);
}

void write_file(const std::string& path, const std::string& bytes) {
  fs::path p(path);
  // A bare file name has an empty parent path, which is not a directory to create.
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool file_exists(const std::string& path) { return fs::is_regular_file(path); }
bool dir_exists(const std::string& path) { return fs::is_directory(path); }
void make_dirs(const std::string& path) { fs::create_directories(path); }

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error_code, a directory that cannot be opened gives an empty list instead of an
  // exception.
  for (auto& e : fs::directory_iterator(path, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// For example "a\r\n\nb" gives "a", "" and "b": blank lines are kept, and the last line needs no
// LF.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return lines;
}

// Expects bare LF line ends; a CR LF already in the text would become CR CR LF.
std::string crlf(const std::string& text) {
  std::string r;
  for (char c : text) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

ProgramResult run_program(const ProgramRun& run) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must drop its own copy of the input's write end, or it would never see end of file
    // on standard input.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) _exit(126);
    for (auto& [k, v] : run.env) setenv(k.c_str(), v.c_str(), 1);
    if (run.file_size_limit >= 0) {
      struct rlimit rl;
      rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(run.file_size_limit);
      setrlimit(RLIMIT_FSIZE, &rl);
      // An ignored signal stays ignored across execv, so a write past the limit fails with an
      // error instead of killing the program.
      signal(SIGXFSZ, SIG_IGN);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(run.program.c_str()));
    for (auto& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(run.program.c_str(), argv.data());
    // Reached when execv fails; _exit skips the exit handlers and stdio buffers copied from the
    // test process.
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  // The parent's write ends must be closed, or reading the outputs would never reach end of file.
  close(err_pipe[1]);
  // If the child stops reading early, write then returns -1 and the loop drops the input, rather
  // than the signal ending the tests.
  signal(SIGPIPE, SIG_IGN);
  ProgramResult result;
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  if (run.input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeout_seconds);
  int open_outputs = 2;
  while (open_outputs > 0) {
    struct pollfd fds[3];
    int n = 0;
    fds[n++] = {out_pipe[0], POLLIN, 0};
    fds[n++] = {err_pipe[0], POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    // The time left is worked out afresh on each pass, so the timeout covers the whole run and not
    // each wait.
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) {
      // A run that times out is reported as 128 + 9 = 137, with the output gathered so far.
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, n, left) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A closed output keeps its slot with descriptor -1, which poll ignores, so standard input
      // stays at index 2.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got <= 0) {
        close(fds[i].fd);
        if (i == 0) out_pipe[0] = -1; else err_pipe[0] = -1;
        --open_outputs;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(got));
      }
    }
    if (out_pipe[0] < 0 && err_pipe[0] < 0) break;
    if (n == 3 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = write(in_fd, run.input.data() + written, run.input.size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      if (put < 0 || written >= run.input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (out_pipe[0] >= 0) close(out_pipe[0]);
  if (err_pipe[0] >= 0) close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
  return result;
}

std::string brindlex_path() { return BRINDLEX_BIN; }
std::string lisdor_path() { return LISDOR_BIN; }
std::string source_dir() { return SOURCE_DIR; }

void capture_console() {
  // Text held from before must leave first, or it would land in the capture.
  dos_flush_console();
  testing::internal::CaptureStdout();
}

std::string captured_console() {
  // Flushed while the capture is still active, since fetching the text ends it.
  dos_flush_console();
  return testing::internal::GetCapturedStdout();
}
