// Shared by the fuzz targets and the corpus replay: a scratch directory, files, invariant checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Reports a broken invariant; aborts unless the replay test has installed its own reporter.
extern void (*fuzz_failed)(const char* what, const char* file, int line);

#define FUZZ_CHECK(condition)                                        \
  do {                                                               \
    if (!(condition)) fuzz_failed(#condition, __FILE__, __LINE__);   \
  } while (0)

/// This process's scratch directory (made on first use, the current directory from then on).
/// Every drive letter maps to it, so no path that an input names leads outside it.
const std::string& fuzz_dir();

/// `name` in the scratch directory, as a relative path: the same file for the host's calls
/// and for the DOS layer's.
std::string fuzz_path(const std::string& name);

/// Creates or replaces the file under fuzz_dir() with the bytes.
void fuzz_write(const std::string& name, const std::uint8_t* data, std::size_t size);

/// Removes every entry of a directory under fuzz_dir() (not the directory itself).
void fuzz_empty_dir(const std::string& name);

/// A copy of the shipped data directory (catalogue, help file, template), as a DOS path.
std::string fuzz_data_dir();

/// Reads fuzz input in pieces; past the end every piece is empty or zero.
struct FuzzInput {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  std::string text(std::size_t n) {
    if (n > size - at) n = size - at;
    std::string s(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return s;
  }
  std::string rest() { return text(size - at); }
};

// The targets' entry functions: each takes one input and returns 0.
int fuzz_tic(const std::uint8_t* data, std::size_t size);
int fuzz_config(const std::uint8_t* data, std::size_t size);
int fuzz_lists(const std::uint8_t* data, std::size_t size);
int fuzz_netmail(const std::uint8_t* data, std::size_t size);
int fuzz_address(const std::uint8_t* data, std::size_t size);
int fuzz_format(const std::uint8_t* data, std::size_t size);
int fuzz_catalogue(const std::uint8_t* data, std::size_t size);
int fuzz_pattern(const std::uint8_t* data, std::size_t size);
int fuzz_toss_record(const std::uint8_t* data, std::size_t size);
int fuzz_dupes(const std::uint8_t* data, std::size_t size);
int fuzz_flow(const std::uint8_t* data, std::size_t size);
int fuzz_filecfg(const std::uint8_t* data, std::size_t size);

// Each *_fuzz.cpp names its entry function here; built as a fuzz target it becomes the
// libFuzzer entry point, otherwise the replay test calls the function itself.
#ifdef BRINDLEX_FUZZ_MAIN
#define FUZZ_TARGET(function)                                                   \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    return function(data, size);                                                \
  }
#else
#define FUZZ_TARGET(function)
#endif
