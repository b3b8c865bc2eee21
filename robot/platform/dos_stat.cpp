// What a name stands for: existence, kind, length, stamp, and whether two names are one file.
#include <sys/stat.h>

#include <string>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

using namespace dos_detail;

namespace {

// stat of an existing name (as written or in another letter case); false when there is none.
bool stat_existing(const std::string& path, struct stat& st) {
  Target t;
  return on_existing(path, t, [&](const std::string& p) { return stat(kernel_path(p), &st) == 0; });
}

// Both times become whole nanoseconds, so changes within one second can still differ: 5 s and 7 ns
// give 5000000007.
void stamp_of(const struct stat& st, DosFileStamp& stamp) {
  stamp.device = static_cast<unsigned long long>(st.st_dev);
  stamp.inode = static_cast<unsigned long long>(st.st_ino);
  stamp.size = static_cast<long long>(st.st_size);
  stamp.modified_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  stamp.changed_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
}

}  // namespace

// stat follows links, so a link to an ordinary file counts as one.
bool dos_file_exists(const std::string& path) {
  struct stat st{};
  return stat_existing(path, st) && S_ISREG(st.st_mode);
}

// On false, `stamp` is left as the caller passed it.
bool dos_file_stamp(const std::string& path, DosFileStamp& stamp) {
  struct stat st{};
  if (!stat_existing(path, st) || !S_ISREG(st.st_mode)) return false;
  stamp_of(st, stamp);
  return true;
}

// Uses lstat, unlike its neighbours: a link is `other` even when it leads to a plain file, and a
// dangling one is not `none`. The stamp is written for a regular file only.
DosFileKind dos_file_kind(const std::string& path, DosFileStamp* stamp) {
  struct stat st{};
  Target t;
  if (!on_existing(path, t, [&](const std::string& p) { return lstat(kernel_path(p), &st) == 0; }))
    return DosFileKind::none;
  if (!S_ISREG(st.st_mode)) return DosFileKind::other;
  if (stamp != nullptr) stamp_of(st, *stamp);
  return DosFileKind::regular;
}

// Answers from the name index without a stat of the file itself.
bool dos_name_taken(const std::string& path) {
  Target t;
  if (!new_name(path, t) || t.whole) return false;
  return index_holds(t.dir, t.name);
}

bool dos_name_known(const std::string& path) {
  Target t;
  return target_of(path, t) && !t.whole && index_knows(t.dir, t.name);
}

bool dos_is_directory(const std::string& path) {
  struct stat st{};
  return stat_existing(path, st) && S_ISDIR(st.st_mode);
}

// Gives -1 for a missing name or a directory, so 0 means a file that is really empty.
long long dos_file_length(const std::string& path) {
  struct stat st{};
  if (!stat_existing(path, st) || S_ISDIR(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

// Device and inode together identify a file, so hard links and symbolic links to it compare equal.
// When either name is missing the answer is false, even for two equal names.
bool dos_same_file(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  if (!stat_existing(a, sa) || !stat_existing(b, sb)) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
