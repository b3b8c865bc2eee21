// Pieces shared by the files of the DOS services layer; nothing outside robot/platform/ uses it.
#pragma once

#include <string>
#include <vector>

#include "robot/platform/dos.h"

namespace dos_detail {

/// ASCII lower case.
std::string lower(std::string text);

/// True for '\' and '/'.
inline bool is_sep(char c) { return c == '\\' || c == '/'; }

/// Splits a host path into its directory (without trailing '/', "/" for the root) and last name.
void split_host(const std::string& host, std::string& dir, std::string& name);

/// An own create, rename or delete of one host path, kept in the name index: construct it
/// right before the change, call added() or removed() (or index_renamed) after it succeeded.
struct IndexChange {
  std::string dir, name;
  bool fresh = false;  // the index of `dir` was current just before the change
  explicit IndexChange(const std::string& host);
  void added();
  void removed();
};

/// Records that an own change touched host directory `dir`, for dos_flush_changes.
void note_changed_dir(const std::string& dir);

/// Records a successful rename from `from` to `to`, both constructed right before it.
void index_renamed(const IndexChange& from, const IndexChange& to);

/// How often directories were read for the index: all listings, and those because the
/// directory had changed behind the index's back.
struct IndexCounts {
  long long listings = 0;
  long long moved = 0;
};
IndexCounts index_counts();

/// The host path of `name` inside host directory `dir`, taken as it is on disk when an entry
/// matches it without regard to case, else as written.
std::string host_child(const std::string& dir, const std::string& name);

/// The index of host directory `dir` takes this listing (taken just before) unless it is known better.
void index_replace(const std::string& dir, const std::vector<std::string>& names);

/// Writes all bytes to `fd` (the file `host_path`), retrying after signals; false with errno set.
bool write_all(int fd, const char* data, std::size_t size, const std::string& host_path);

/// Creates one directory level; an existing directory is no error, anything else in the way is.
bool host_make_dir(const std::string& host);

/// Where a DOS text starts: the host directory `base` its components hang from ("/" for a
/// relative text, with the current directory's components in `comps`; the drive's root for a
/// drive text, with the current directory below it in `comps` for "C:NAME"), and the offset
/// `pos` of the text's own components. False for an unmapped drive.
bool text_start(const std::string& text, std::string& base, std::vector<std::string>& comps,
                std::size_t& pos);

/// The host directory the process works in.
std::string host_cwd();

/// Fault points of the test build (BRINDLEX_FAULTS): every file-changing operation passes one
/// first, named create, write, rename, delete, mkdir, truncate or flush. True when the
/// operation must fail as if the disk were full (errno ENOSPC); it may also end the process.
#ifdef BRINDLEX_FAULTS
bool fault_point(const char* op, const std::string& host_path);
/// Reads the BRINDLEX_FAULT_* variables again and counts from 1 anew.
void fault_reset_for_tests();
#else
inline bool fault_point(const char*, const std::string&) { return false; }
#endif

/// Keeps errno across cleanup work.
struct ErrnoKeeper {
  int saved;
  ErrnoKeeper();
  ~ErrnoKeeper();
};

/// Makes a failed write to an over-large file return EFBIG instead of killing the process.
void ignore_file_size_signal();

/// Renames host paths, with or without replacement, copying across file systems.
DosResult host_rename(const std::string& from, const std::string& to, bool replace);

/// Copies host file `from` onto `to` (replacing it) through a temporary name beside `to`.
bool host_copy(const std::string& from, const std::string& to);

/// Writes bytes to stdout (code page 437 to UTF-8 when the locale asks for it).
void console_write(int fd, const std::string& text);

/// Byte-wise, unbuffered reads of standard input; false at end of input with nothing read.
bool read_input_line(int fd, std::string& line);
int read_input_key(int fd);

}  // namespace dos_detail
