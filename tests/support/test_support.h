// Helpers shared by the tests: scratch directories, files, running the built programs.
#pragma once

#include <string>
#include <utility>
#include <vector>

/// A fresh directory under /tmp, removed with everything in it when the object goes.
struct TempDir {
  std::string path;
  TempDir();
  /// A scratch directory below `parent` (another file system, such as /dev/shm).
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  /// path + "/" + name
  std::string operator/(const std::string& name) const;
};

/// The process works in `dir` while the object lives, then goes back where it was.
struct InDirectory {
  std::string old;
  explicit InDirectory(const std::string& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;
};

/// Sets an environment variable (removes it for nullptr) while the object lives, then puts the
/// old value back; each time the DOS services layer is told to read its variables again.
struct ScopedEnv {
  std::string name;
  bool had = false;
  std::string old;
  ScopedEnv(const std::string& name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
};

/// The whole file as bytes ("" when it cannot be read).
std::string read_file(const std::string& path);
/// Creates or replaces the file with `bytes`, making missing parent directories.
void write_file(const std::string& path, const std::string& bytes);
/// A file of `size` zero bytes that takes no room on the disk (a hole), for files of any length.
void make_sparse_file(const std::string& path, std::size_t size);
bool file_exists(const std::string& path);
bool dir_exists(const std::string& path);
void make_dirs(const std::string& path);
/// The names in a directory (no "." and ".."), sorted.
std::vector<std::string> list_dir(const std::string& path);
/// Every LF turned into CR LF.
std::string crlf(const std::string& text);
/// The lines of a text, each without its LF or CR LF; a line end at the end adds no line.
std::vector<std::string> lines_of(const std::string& text);

/// Standard output goes to a file from now on (what the console held before goes out first).
void capture_console();
/// Ends capture_console: what was written on the console since, including what it held.
std::string captured_console();

struct ProgramResult {
  int exit_code = -1;  ///< exit status, or 128 + signal
  std::string out;
  std::string err;
};

struct ProgramRun {
  std::string program;
  std::vector<std::string> args;
  std::string cwd;
  std::string input;                                       ///< fed to standard input
  std::vector<std::pair<std::string, std::string>> env;    ///< set on top of the environment
  int timeout_seconds = 60;
  long long file_size_limit = -1;                          ///< RLIMIT_FSIZE in bytes, -1 none
};

/// Runs a program, feeding `input`, and collects its output and exit status.
ProgramResult run_program(const ProgramRun& run);

/// The built brindlex and lisdor.
std::string brindlex_path();
std::string lisdor_path();
/// The repository's top directory.
std::string source_dir();
