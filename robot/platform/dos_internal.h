// Pieces shared by the files of the DOS services layer; nothing outside robot/platform/ uses it.
#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "robot/platform/dos.h"

namespace dos_detail {

/// ASCII lower case.
std::string lower(std::string text);

/// How the names of the layer's own temporary files begin (the lock file, ".brindlex.lock",
/// does not).
inline constexpr char temp_prefix[] = ".brindlex-";

/// True for the name of one of the layer's temporary files. No lookup ever asks for one by
/// another letter case, so the name index does not keep them.
inline bool is_temp_name(const std::string& name) {
  return name.compare(0, sizeof temp_prefix - 1, temp_prefix) == 0;
}

/// True when a DOS text can stand for the host name: it holds no '\' (a separator in a DOS
/// text) and no control byte.
inline bool is_usable_name(const std::string& name) {
  for (char c : name)
    if (c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127) return false;
  return true;
}

/// True for '\' and '/'.
inline bool is_sep(char c) { return c == '\\' || c == '/'; }

/// Splits a host path into its directory (without trailing '/', "/" for the root) and last name.
void split_host(const std::string& host, std::string& dir, std::string& name);

/// The directory part that split_host gives, as a view into `host` (or of "." or "/").
std::string_view host_dir_view(const std::string& host);
std::string_view host_dir_view(std::string&& host) = delete;  // the view would outlive it

/// `name` inside host directory `dir`.
std::string join(const std::string& dir, const std::string& name);

/// True when the host path names an entry of any kind (a dangling link too).
bool entry_exists(const std::string& path);

/// True for the errors of a path that is gone or no longer a directory.
inline bool gone_errno(int e) { return e == ENOENT || e == ENOTDIR; }

/// The layer's environment variables as the process started with them (read again after
/// dos_environment_changed).
struct LayerEnvironment {
  std::string drives;      ///< BRINDLEX_DRIVES
  bool lowercase = false;  ///< BRINDLEX_LOWERCASE is "1" (when unset: brindlex.ctl's LowerCase)
  bool utf8 = false;       ///< LC_ALL, LC_CTYPE or LANG (the first set) names UTF-8
  std::string zone;        ///< "=" and TZ, or "" when TZ is not set
};
const LayerEnvironment& layer_environment();

/// The drive map that brindlex.ctl gives (empty when none).
const std::map<char, std::string>& node_drives();

/// brindlex.ctl's LowerCase (false when none).
bool node_lowercase();

/// The drive map, read again whenever the BRINDLEX_DRIVES read changes (the kept directories
/// are then forgotten): drive letter to host directory without trailing '/'.
const std::map<char, std::string>& drives();

/// The host directory drive `letter` maps to; false when it is not mapped.
bool drive_root(char letter, std::string& root);

/// The mapped drive whose root is the longest whole-component prefix of the absolute host path,
/// and the rest below it without leading '/'.
void drive_of_host(const std::string& host, char& letter, std::string& rest);

/// Forgets the drive map (tests).
void drives_reset();

/// Forgets the current directory and the directories resolved from DOS texts.
void forget_resolved();

/// The name of `comp` as it is on disk in host directory `dir`, or "" when no entry matches.
std::string on_disk_name(const std::string& dir, const std::string& comp);

/// Empties the name index (tests).
void index_reset();

/// An own create, rename or delete of one host path, kept in the name index: construct it
/// right before the change, call added() or removed() (or index_renamed) after it succeeded.
/// `observed`: the caller's lookup has just checked the directory's index against the disk.
struct IndexChange {
  std::string dir, name;
  bool fresh = false;      // the index of `dir` was current just before the change
  long long started = 0;   // coarse real clock (ns) before the change
  explicit IndexChange(const std::string& host, bool observed = false);
  void added();
  void removed();
};

/// Closes the kept append descriptor of host path `host` ("": all of them), before an own change
/// of that name or anything that may change names behind the layer's back.
void forget_appends(const std::string& host);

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

/// Reads all names of the open directory `fd` (host directory `dir`), its mtime first; the
/// index of `dir` takes them. False (errno set) when it cannot be read.
bool read_listing(int fd, const std::string& dir, std::vector<std::string>& names);

/// A DOS text split into a host directory, resolved once and then kept, and its last component.
struct Target {
  std::string dir_text;   ///< the DOS text of the directory (the cache key)
  std::string dir;        ///< host directory, without trailing '/' ("/" for the root)
  std::string name;       ///< last component: as written, or as a lookup found it on disk
  bool cached = false;    ///< `dir` came from the cache: a failure may mean it went stale
  bool whole = false;     ///< the text names a directory by itself ("C:\", "X\.."): no name
  bool observed = false;  ///< the last lookup checked `dir`'s index against the disk
  std::string path() const;  ///< `dir` joined with `name` (`dir` alone when whole)
};

/// Splits a DOS text and resolves its directory (kept for later calls); false for an unmapped
/// drive.
bool target_of(const std::string& dos_text, Target& t);

/// A DOS text that names a directory ("X\\", "" for the current one), resolved as target_of does.
bool dir_target(const std::string& dir_text, Target& t);

/// After an operation on `t` failed with ENOENT or ENOTDIR: when its directory came from the
/// cache, it is resolved again; true when that gives another directory to retry in.
bool target_again(Target& t);

/// True when the index of `dir` holds exactly `name` (no system call).
bool index_holds(const std::string& dir, const std::string& name);

/// True when the index of `dir` holds `name` in some letter case (no system call).
bool index_knows(const std::string& dir, const std::string& name);

/// The names in `t.dir` equal to `t.name` in another letter case, as the index knows them; the
/// index is checked against the disk first when it knows none (or always with `reread`, then
/// read again). `gone` when the directory is missing. With `exact`, an index that holds
/// `t.name` itself sets it and gives nothing, before any look at the disk.
std::vector<std::string> case_variants(Target& t, bool& gone, bool reread = false,
                                       bool* exact = nullptr);

/// A variant of `t.name` that exists on disk, or "" (`exact` as for case_variants).
std::string existing_variant(Target& t, bool& gone, bool* exact = nullptr);

/// Resolves a name that should exist: the exact name when the index holds it or it is on disk,
/// else an entry equal to it in another letter case, else as written. False for an unmapped drive.
bool existing_target(const std::string& dos_text, Target& t);

/// After an operation on an existing_target failed with ENOENT or ENOTDIR: resolves it again
/// (its directory, when that is gone; else the name from a fresh listing); true when that gives
/// another path to retry. errno is kept.
bool existing_again(Target& t);

/// Resolves a name that an operation is about to create or replace: the exact name, else an
/// existing entry that equals it in another letter case. False for an unmapped drive.
bool new_name(const std::string& dos_text, Target& t);

// ----- operations retried in another letter case or a directory resolved again (dos_lookup.cpp)

/// After an operation on a new name failed with ENOENT or ENOTDIR: true when the kept directory
/// has gone and resolving the text again gave another one, with the name looked up there.
bool dir_gone_again(const std::string& text, Target& t);

/// Runs `op` on the host path of a name that must exist: as written, else as the index finds it
/// in another letter case, and once more in its directory resolved again when the kept one is
/// gone. False with errno set by the last failure.
bool on_existing(const std::string& text, Target& t,
                 const std::function<bool(const std::string&)>& op);

/// Opens a file for writing (`flags` without O_CREAT): the name as written or as on disk in
/// another letter case when it exists, else created under the name as written.
int open_creatable(const std::string& text, Target& t, int flags);

/// Runs `op` (which passes its own fault point) on an existing name resolved first, and once
/// more when the name or its kept directory turns out stale.
bool on_resolved(const std::string& text, Target& t,
                 const std::function<bool(const std::string&)>& op);

/// Opens an existing file for reading; -1 with errno set when there is none.
int open_existing(const std::string& path);

// ----- host file primitives (host_io.cpp)

/// Writes all bytes to `fd` (the file `host_path`), retrying after signals; false with errno set.
/// `written` (when given): how many bytes went out, also when it failed.
bool write_all(int fd, const char* data, std::size_t size, const std::string& host_path,
               std::size_t* written = nullptr);

/// Closes `fd`; false only for a failure other than an interrupted close.
bool close_checked(int fd);

/// A new hidden file in host directory `dir`, created exclusively with the usual permissions
/// (0666 less the umask): its fd (-1 with errno set) and host path in `path`.
int make_temp(const std::string& dir, std::string& path);

/// Removes a file of ours (a temporary file, a half-written one), keeping errno.
void remove_quietly(const std::string& path);

/// Flushes the open file `fd` (the file `path`) to disk.
bool flush_file(int fd, const std::string& path);

/// Flushes host directory `dir` (its names) to disk; false with errno set when it failed.
bool flush_dir(const std::string& dir);

/// Renames a host path within one file system; without replacement `exists` when the target
/// is taken.
DosResult plain_rename(const std::string& from, const std::string& to, bool replace);

/// Creates one directory level; an existing directory is no error, anything else in the way is.
bool host_make_dir(const std::string& host, bool observed = false);

/// Keeps errno across cleanup work.
struct ErrnoKeeper {
  int saved;
  ErrnoKeeper();
  ~ErrnoKeeper();
};

/// Makes a failed write to an over-large file return EFBIG instead of killing the process.
void ignore_file_size_signal();

/// Renames host paths, with or without replacement, copying across file systems.
/// `observed_to`: the lookup of `to` has just checked its directory's index against the disk.
DosResult host_rename(const std::string& from, const std::string& to, bool replace,
                      bool observed_to = false);

/// Copies host file `from` onto `to` (replacing it) through a temporary name beside `to`.
bool host_copy(const std::string& from, const std::string& to);

// ----- the rest of the layer

/// Where a DOS text starts: the host directory `base` its components hang from ("/" for a
/// relative text, with the current directory's components in `comps`; the drive's root for a
/// drive text, with the current directory below it in `comps` for "C:NAME"), and the offset
/// `pos` of the text's own components. False for an unmapped drive.
bool text_start(const std::string& text, std::string& base, std::vector<std::string>& comps,
                std::size_t& pos);

/// The host directory the process works in.
std::string host_cwd();

/// The host path as system calls take it: below the current directory relative to it (the
/// kernel then walks only the components below it), else as it stands. Points into `host`.
const char* kernel_path(const std::string& host);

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

/// Writes bytes to stdout or stderr (code page 437 to UTF-8 when the locale asks for it);
/// stdout that is no terminal is held in a buffer until console_flush.
void console_write(int fd, const std::string& text);

/// Writes out what console_write holds for stdout.
void console_flush();

/// Writes out what is held; the next console_write looks at standard output anew (tests).
void console_reset();

/// Byte-wise, unbuffered reads of standard input; false at end of input with nothing read.
bool read_input_line(int fd, std::string& line);
int read_input_key(int fd);

}  // namespace dos_detail
