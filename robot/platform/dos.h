// The DOS services layer: the only code of brindlex that talks to the operating system.
//
// The rest of the program keeps paths as DOS texts ("C:\FIDO\IN\", "BADTICS\BRDX1.TIC",
// "%s*.TIC") and hands them to these functions, which turn them into host paths through the
// drive map (BRINDLEX_DRIVES, default "C=/"), resolve every existing component without regard
// to letter case, and give the DOS file services the robot expects.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

/// Outcome of an operation that may find its target name taken.
enum class DosResult { ok, exists, failed };

// ---------------------------------------------------------------------------------------------
// Paths

/// Resolves a DOS text to a host path: drive map, '\' and '/' as separators, existing
/// components taken as they are on disk (exact name, else the first case-insensitive match in
/// byte order), a missing last component kept as written. False for an unmapped drive.
bool dos_host_path(const std::string& dos_text, std::string& host);

/// Forgets the drive map, the name index, what the console knew of its standard output and
/// the environment variables read (tests that change them between cases or redirect the
/// console).
void dos_reset_for_tests();

/// The process changed an environment variable that the layer reads (BRINDLEX_DRIVES,
/// BRINDLEX_LOWERCASE, TZ, LC_ALL, LC_CTYPE, LANG; tests do, brindlex never does): they are
/// read again on their next use.
void dos_environment_changed();

/// The process changed its current directory (tests do; brindlex never does): what the layer
/// resolved from the old one is forgotten.
void dos_current_directory_changed();

/// The host path of a DOS text, or "" when its drive is not mapped.
std::string dos_to_host(const std::string& dos_text);

/// True when the drive of a DOS text (the current one when it names none) is mapped; looks at
/// no file.
bool dos_drive_mapped(const std::string& dos_text);

/// The DOS text of an absolute host path: the mapped drive whose root is the longest
/// whole-component prefix ('C' when none is), then the rest with '\' separators.
std::string dos_from_host(const std::string& host_path);

/// The letter of the current drive, upper case.
char dos_current_drive();

/// The current directory below the current drive's root: '\' separated, without leading or
/// trailing separator ("" at the root).
std::string dos_current_directory();

struct DosPathParts {
  std::string drive;  ///< "C:" or ""
  std::string dir;    ///< "\UP\" or "" (with its trailing separator)
  std::string name;   ///< "FOO"
  std::string ext;    ///< ".ZIP" or "" (with its dot)
};

/// Splits a DOS text as _splitpath does.
DosPathParts dos_split_path(const std::string& dos_text);

/// True when the text's last character is '\' or '/'.
bool dos_ends_in_separator(const std::string& dos_text);

/// The text without one final '\' or '/' (if it has one), as a one-level mkdir wants it.
std::string dos_without_final_separator(std::string dos_text);

/// A path whose last component is a name of the program's own making: lower-cased when
/// BRINDLEX_LOWERCASE=1, else unchanged. Pass the result to the creating call, log the original.
std::string dos_made_name(const std::string& dos_path);

// ---------------------------------------------------------------------------------------------
// Files

/// Reads at most `limit` characters. Text mode drops every CR and stops at the first Ctrl-Z;
/// binary mode passes bytes unchanged. `*more` (when given) is set when the file holds more
/// than was read. False when the file cannot be opened or read.
bool dos_read_file(const std::string& path, bool text_mode, std::size_t limit, std::string& out,
                   bool* more = nullptr);

/// Reads the file as bytes in pieces of at most `chunk_size` and hands each to `consume`, which
/// returns false to stop early. False when the file cannot be opened or a read fails.
bool dos_read_chunks(const std::string& path, std::size_t chunk_size,
                     const std::function<bool(const char*, std::size_t)>& consume);

/// The file's last byte, read alone (a long file costs what a short one does); false when the
/// file is empty or cannot be read.
bool dos_read_last_byte(const std::string& path, char& last);

/// Creates or truncates the file and writes `data` (text mode: LF becomes CR LF).
bool dos_write_file(const std::string& path, const std::string& data, bool text_mode);

/// How often an append looks whether the name still stands for the file it keeps open.
enum class DosAppendCheck {
  every_append,   ///< others may replace the file at any time (FILES.BBS)
  once_a_second,  ///< the program's own file (its log, its journals): lines written within the
                  ///< second after a rename still go to the renamed file
};

/// Appends `data` in one write, creating the file when it is missing.
bool dos_append_file(const std::string& path, const std::string& data, bool text_mode,
                     DosAppendCheck check = DosAppendCheck::every_append);

/// Appends `data` (bytes) in one write after a line end: when the file's last byte is none, a
/// "\n" goes first, so a line that another program left open never swallows ours. The file is
/// made when missing; a write that fails part way is cut off again, and a file left empty by a
/// failed call is removed.
bool dos_append_after_line(const std::string& path, const std::string& data);

/// The program appends no more to the file for now: the descriptor kept for it is closed.
void dos_append_done(const std::string& path);

/// `data` in the form a text-mode write gives it: every LF turned into CR LF.
std::string dos_text_bytes(const std::string& data);

/// Replaces the whole file safely with `data` (bytes, unchanged; use dos_text_bytes for a text
/// file): temporary name in the same directory, flushed to disk, renamed into place, owner and
/// permissions of an old file kept; a symbolic link stays and its target is replaced. On any
/// failure the old file is left as it was and false is returned.
/// The directory is flushed after the rename as well; a failure of that flush alone still
/// returns true (the file is replaced), and the next dos_flush_changes tries again.
bool dos_write_file_safely(const std::string& path, const std::string& data);

/// A file written whole under a temporary name (matched by no search) in a target directory.
struct DosTempFile {
  std::string host_path;
};

/// Writes `data` (bytes, unchanged) into a new temporary file in `dos_dir`; it is not flushed
/// by itself, dos_flush_changes puts it on disk with the rest of a batch. The name starts with
/// ".brindlex-", so no search matches it; `host_path` is a host path, not a DOS text.
bool dos_temp_create(const std::string& dos_dir, const std::string& data, DosTempFile& tmp);

/// Renames the temporary file to `dos_target`, with or without replacement. `exists` only when
/// the target name was taken (the temporary file then stays for another try).
DosResult dos_temp_commit(DosTempFile& tmp, const std::string& dos_target, bool replace);

/// Removes the temporary file, if it is still there.
void dos_temp_discard(DosTempFile& tmp);

/// Creates a new file holding `data` (bytes, unchanged); `exists` when the name was taken (O_EXCL,
/// and an existing name in another letter case counts as taken). For a file that others must
/// never see half-written, use dos_temp_create and dos_temp_commit without replacement.
/// `before`, when given, runs once the name is found free, just before the file is made (to
/// note the name where a killed run finds it); its false ends the call as `failed`, nothing
/// made. A name known to be taken gives `exists` without running it.
DosResult dos_create_exclusive(const std::string& path, const std::string& data,
                               const std::function<bool()>& before = nullptr);

/// True when the path names a regular file (a symbolic link counts as what it points to).
bool dos_file_exists(const std::string& path);

/// True when the directory holds the path's last name in some letter case (a file of any
/// kind), as its name index knows it once checked against the disk: no look at the name itself.
bool dos_name_taken(const std::string& path);

/// True when the name index already holds the path's last name in some letter case: no look at
/// the disk at all, so a name made or removed by another program since may be missed.
bool dos_name_known(const std::string& path);

/// What tells one state of a file from another: where it lies, its size and its times. Two
/// equal stamps of one name mean the same bytes unless a program rewrote them in place within
/// one tick of the clock, keeping the size.
struct DosFileStamp {
  unsigned long long device = 0, inode = 0;
  long long size = -1;
  long long modified_ns = 0, changed_ns = 0;
  bool operator==(const DosFileStamp&) const = default;
};

/// The stamp of the regular file the path names; false when there is none.
bool dos_file_stamp(const std::string& path, DosFileStamp& stamp);

/// What a name stands for, the name itself looked at (a symbolic link is not followed).
enum class DosFileKind { none, regular, other };

/// The kind of what the path names itself: `regular` only for a plain file, `other` for a
/// symbolic link (whatever it points to), a FIFO, a device or a directory. A regular file's
/// stamp goes into `stamp` when it is given.
DosFileKind dos_file_kind(const std::string& path, DosFileStamp* stamp = nullptr);

/// True when the path names a directory.
bool dos_is_directory(const std::string& path);

/// The file's length in bytes, or -1 when it does not exist.
long long dos_file_length(const std::string& path);

/// Deletes a file.
bool dos_delete(const std::string& path);

/// Creates one directory level; an existing directory is no error.
bool dos_make_dir(const std::string& path);

/// Renames a file, with or without replacement; across file systems it copies to a temporary
/// name in the target directory, flushes it and the directory after renaming it into place, then
/// deletes the source (when that flush fails both stay and the result is `failed`).
DosResult dos_rename(const std::string& from, const std::string& to, bool replace);

/// Copies a file (through a temporary name beside the target, date kept), replacing an existing
/// target. False when both name the same file.
bool dos_copy_file(const std::string& from, const std::string& to);

/// True when both paths name the same file (device and inode).
bool dos_same_file(const std::string& a, const std::string& b);

/// Cuts a file back to `length` bytes.
bool dos_truncate(const std::string& path, long long length);

// ---------------------------------------------------------------------------------------------
// Directory search

/// The ordinary files (regular, not hidden) matching the last component of a DOS text, a DOS
/// wildcard pattern ('*' any run, '?' one character, case-insensitive, a trailing ".*" also
/// matching a name without extension). Names as on disk, oldest modification first, ties by
/// name. A missing directory gives nothing. A name that no DOS text can stand for (it holds a
/// '\' or a control byte) is never returned; such names go to `*unusable` when it is given.
std::vector<std::string> dos_find_files(const std::string& dos_pattern,
                                        std::vector<std::string>* unusable = nullptr);

/// True when `name` matches the DOS wildcard `pattern` as dos_find_files matches it.
bool dos_match_pattern(const std::string& pattern, const std::string& name);

// ---------------------------------------------------------------------------------------------
// Running commands (never through a shell)

/// One word of a command that the program builds itself.
struct DosWord {
  std::string text;
  bool is_path = false;  ///< mapped to a host path before the run
};

/// Runs words[0] with the other words as arguments and waits for it. MOVE, COPY, DEL and ERASE
/// (any case) are built in; a .BAT or .CMD file runs as "/bin/sh FILE ARGS..."; anything else
/// runs directly (searched on PATH when the word has no separator). It starts with the default
/// action for every signal and none blocked. With `quiet` its output goes nowhere. Returns the
/// exit status (non-zero when it could not be started).
int dos_run(const std::vector<DosWord>& words, bool quiet = false);

/// Limits for a command that runs on outside input (the unpack scripts).
struct DosRunLimits {
  int seconds = 0;          ///< then the command and its process group are killed; 0: none
  long long file_size = 0;  ///< largest file it may write, in bytes (RLIMIT_FSIZE); 0: none
};

/// How a limited command ended.
enum class DosRunEnd { exited, timed_out, file_too_large, killed };

struct DosRunOutcome {
  int status = 0;  ///< as dos_run returns it
  DosRunEnd end = DosRunEnd::exited;
};

/// Runs a program or batch file as dos_run does (no built-in), in a process group of its own
/// under the limits, without a core file; when it ends, what is left of its group is killed.
DosRunOutcome dos_run_limited(const std::vector<DosWord>& words, bool quiet,
                              const DosRunLimits& limits);

/// Splits a sysop's command text at blanks; a word that starts with a drive letter and a colon
/// or holds a backslash is marked as a path.
std::vector<DosWord> dos_split_command(const std::string& command_text);

/// Runs a sysop's command text: split at blanks; a word that starts with a drive letter and a
/// colon or holds a backslash is mapped to a host path, other words pass as written.
int dos_run_line(const std::string& command_text, bool quiet = false);

// ---------------------------------------------------------------------------------------------
// Console

/// Writes code page 437 text to standard output (as UTF-8 when the locale is UTF-8). When
/// standard output is no terminal the text is held and written in pieces: before an error
/// line, an input read, a command run, a sleep, dos_flush_changes, dos_flush_console and exit.
void dos_print(const std::string& text);

/// Writes out the console text that dos_print holds.
void dos_flush_console();

/// Writes a line to the error output (code page 437 as dos_print; a line end is added when the
/// text lacks one).
void dos_print_error(const std::string& text);

/// Reads one line from standard input without its line end; false at end of input.
bool dos_read_line(std::string& line);

/// Reads one key: on a terminal one key without echo; otherwise the first character of the next
/// input line (an empty line is Enter, '\r'). -1 at end of input.
int dos_read_key();

/// The system's text for the last error of a failed call (strerror of errno).
std::string dos_error_text();

// ---------------------------------------------------------------------------------------------
// One run per node, flushing, stop signals, processes

enum class DosLockResult { held, timed_out, failed };

/// Takes an exclusive flock(2) on the file `dos_path` (created when missing, opened with
/// O_CLOEXEC so that commands the program runs never inherit it) and holds it until the process
/// ends; the kernel drops it when the process dies. When another process holds it, `on_wait` is
/// called once and the lock is tried again until `wait_seconds` have passed or a stop signal
/// came: then timed_out. `failed` when the file cannot be opened or locked at all.
DosLockResult dos_lock_file(const std::string& dos_path, int wait_seconds,
                            const std::function<void()>& on_wait);

/// The bytes of the held lock file are replaced by `data` (who holds it); false on a failure.
/// One lock per process: taking another with dos_lock_file drops the one held before.
bool dos_lock_note(const std::string& data);

/// Flushes to disk everything that the layer's own creates, writes, renames, deletes and
/// directory creations changed since the last flush: one syncfs(2) per file system touched.
/// False (errno set) when a flush failed; the changes stay pending then.
bool dos_flush_changes();

/// True when own changes wait for dos_flush_changes.
bool dos_changes_pending();

/// From now on SIGINT, SIGTERM and SIGHUP ask the run to stop: the first sets the flag that
/// dos_stop_requested reports, a second ends the process at once with exit code 2.
void dos_catch_stop_signals();

/// True once a stop signal came (after dos_catch_stop_signals).
bool dos_stop_requested();

/// Creates a directory with every missing level. Levels are made only below the host directory
/// that the text's drive maps to (the current directory for a relative text), which must exist
/// already: an unmounted disk is an error, not a new tree.
bool dos_make_dirs(const std::string& dos_path);

/// The layer's own temporary files in the directory (regular files named ".brindlex-*", left
/// by a killed run) are removed; the number removed (0 for a missing directory).
int dos_remove_stale_temps(const std::string& dos_dir);

/// This process's id.
long dos_process_id();

/// True when a process with this id exists.
bool dos_process_alive(long pid);

// ---------------------------------------------------------------------------------------------
// Time, environment, the program's own directory

struct DosTime {
  int year, month, day, hour, minute, second;
};

/// The local date and time (TZ honoured).
DosTime dos_local_time();

/// The local date and time of a moment given in seconds since 1 January 1970.
DosTime dos_local_time_at(long long seconds);

/// Seconds since 1 January 1970.
long long dos_seconds();

/// Sleeps for the given milliseconds.
void dos_sleep_ms(int milliseconds);

/// The value of an environment variable, "" when unset.
std::string dos_getenv(const char* name);

/// `limit`; in the test build BRINDLEX_FAULT_READ_LIMIT (when set) instead, so that tests reach
/// a large file limit with small files.
std::size_t dos_read_limit(std::size_t limit);

/// Where the catalogue, help file, template and batch files lie, as a DOS text ending in a
/// backslash: BRINDLEX_HOME, else the executable's directory when it holds `catalogue_name`
/// (in any letter case), else ../share/brindlex beside it when that holds it (an installed
/// program, whatever the prefix), else the data directory compiled in.
std::string dos_home_dir(const std::string& catalogue_name);

// ---------------------------------------------------------------------------------------------
// The node: its directory, its owner, the drive map and name case of its brindlex.ctl

/// brindlex.ctl's drive map (Drive lines; letter to host directory) and name case (LowerCase):
/// each holds while its environment variable (BRINDLEX_DRIVES, BRINDLEX_LOWERCASE) is unset or
/// empty, from the next path resolved on.
void dos_set_node_settings(const std::map<char, std::string>& drives, bool lowercase);

/// Makes the host directory the current one (as cd does); false (errno set) when it cannot be.
bool dos_enter_directory(const std::string& host_dir);

/// A user of the host system.
struct DosUser {
  long id = -1;
  std::string name;  ///< the account name, or the number when it has none
};

/// The user this process acts as (its effective user).
DosUser dos_effective_user();

/// The owner of the current directory; false (errno set) when it cannot be looked at.
bool dos_current_directory_owner(DosUser& owner);

/// True when this process may write the file or directory (the effective user's rights).
bool dos_writable(const std::string& path);

/// Writes a failure line to standard output as dos_print does, and to the error output as
/// well unless that is the same file (a terminal shows it once).
void dos_print_failure(const std::string& text);
