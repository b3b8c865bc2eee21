/*
 * Gives the fuzz targets a scratch directory of their own and the file helpers that work inside
 * it. The first call to fuzz_dir() creates the directory and makes it current for the whole
 * process, and since the path and write helpers go through it, using one of them is enough to
 * trigger that. Broken invariants go through the fuzz_failed pointer, which aborts by default.
 */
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

void remove_fuzz_dir() { nftw(fuzz_dir().c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

}  // namespace

void (*fuzz_failed)(const char*, const char*, int) = abort_on_failure;

const std::string& fuzz_dir() {
  // The static initialiser runs once, so later calls only return the stored path. mkdtemp writes
  // the final name into the array, which therefore has to be writable.
  static const std::string dir = [] {
    char name[] = "/tmp/brindlex-fuzz-XXXXXX";
    if (!mkdtemp(name)) abort();
    if (chdir(name) != 0) abort();
    dos_current_directory_changed();
    atexit(remove_fuzz_dir);
    return std::string(name);
  }();
  return dir;
}

std::string fuzz_path(const std::string& name) { return fuzz_dir() + "/" + name; }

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

std::string fuzz_data_dir() { return std::string(SOURCE_DIR) + "/data/"; }

#ifdef BRINDLEX_FUZZ_MAIN
// Log lines also go to standard output; the fuzzer reports on standard error.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, STDOUT_FILENO);
  fuzz_dir();
  return 0;
}
#endif
