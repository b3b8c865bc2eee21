#include "tests/fuzz/fuzz_support.h"
#include "robot/platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

void abort_on_failure(const char* what, const char* file, int line) {
  fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  abort();
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

// The shipped data files, copied so that the targets never need a path outside the scratch
// directory.
void copy_data(const std::string& to) {
  if (mkdir(to.c_str(), 0755) != 0) abort();
  const std::string from = std::string(SOURCE_DIR) + "/data";
  DIR* d = opendir(from.c_str());
  if (!d) abort();
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    const int in = open((from + "/" + n).c_str(), O_RDONLY);
    const int out = open((to + "/" + n).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
    if (in < 0 || out < 0) abort();
    char buf[65536];
    for (ssize_t got; (got = read(in, buf, sizeof buf)) > 0;)
      if (write(out, buf, static_cast<std::size_t>(got)) != got) abort();
    close(in);
    close(out);
  }
  closedir(d);
}

// The scratch directory goes with the object that names it, so its name is still there when
// it is removed at exit.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    char name[] = "/tmp/brindlex-fuzz-XXXXXX";
    if (!mkdtemp(name)) abort();
    path = name;
    copy_data(path + "/DATA");
    if (chdir(name) != 0) abort();
    // Every drive letter is the scratch directory, so no path that an input names (a LogFile,
    // an area's directory) leads outside it.
    std::string drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      if (!drives.empty()) drives += ',';
      drives += letter;
      drives += '=';
      drives += path;
    }
    setenv("BRINDLEX_DRIVES", drives.c_str(), 1);
    dos_environment_changed();
    dos_current_directory_changed();
  }
  ~ScratchDir() { nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

}  // namespace

void (*fuzz_failed)(const char*, const char*, int) = abort_on_failure;

const std::string& fuzz_dir() {
  static const ScratchDir dir;
  return dir.path;
}

std::string fuzz_path(const std::string& name) {
  fuzz_dir();
  return name;
}

void fuzz_write(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::string path = fuzz_path(name);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) abort();
  std::size_t done = 0;
  // write may accept fewer bytes than asked, so the loop continues from where it stopped.
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) abort();
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

void fuzz_empty_dir(const std::string& name) {
  std::string dir = fuzz_path(name);
  // Creates the directory if it is absent; when it already exists, the failure is ignored and its
  // files are removed below.
  mkdir(dir.c_str(), 0755);
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") unlink((dir + "/" + n).c_str());
  }
  closedir(d);
}

std::string fuzz_data_dir() {
  fuzz_dir();
  return "DATA\\";
}

#ifdef BRINDLEX_FUZZ_MAIN
// Log lines also go to standard output; the fuzzer reports on standard error.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, STDOUT_FILENO);
  fuzz_dir();
  return 0;
}
#endif
