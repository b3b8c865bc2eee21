// The node: its directory, its owner, the drive map and name case that its brindlex.ctl gives.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

using namespace dos_detail;

namespace {

std::map<char, std::string> g_node_drives;
bool g_node_lowercase = false;

DosUser user_of(uid_t id) {
  DosUser user;
  user.id = static_cast<long>(id);
  std::vector<char> buf(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with a null result when the id has no entry, so both are tested; user
  // 1234 without an entry gets the name "1234".
  if (getpwuid_r(id, &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr)
    user.name = found->pw_name;
  else
    user.name = std::to_string(user.id);
  return user;
}

/// True when both descriptors are one open file (a terminal, a pipe or a file given twice).
bool same_output(int a, int b) {
  struct stat sa{}, sb{};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  // Device and inode together identify a file; the inode number alone can repeat on another file
  // system.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

namespace dos_detail {

const std::map<char, std::string>& node_drives() { return g_node_drives; }

bool node_lowercase() { return g_node_lowercase; }

}  // namespace dos_detail

void dos_set_node_settings(const std::map<char, std::string>& drives, bool lowercase) {
  g_node_drives = drives;
  g_node_lowercase = lowercase;
  dos_environment_changed();
}

bool dos_enter_directory(const std::string& host_dir) {
  if (chdir(host_dir.c_str()) != 0) return false;
  // Must follow each successful chdir: kernel_path shortens paths against the kept current
  // directory, and a stale one would send operations to the wrong place.
  dos_current_directory_changed();
  return true;
}

DosUser dos_effective_user() { return user_of(geteuid()); }

// Leaves `owner` untouched when it returns false.
bool dos_current_directory_owner(DosUser& owner) {
  struct stat st{};
  if (stat(".", &st) != 0) return false;
  owner = user_of(st.st_uid);
  return true;
}

bool dos_writable(const std::string& path) {
  std::string host;
  if (!dos_host_path(path, host)) return false;
  // AT_EACCESS checks with the effective ids, which are the ones that opening a file uses; plain
  // access checks use the real ids.
  return faccessat(AT_FDCWD, kernel_path(host), W_OK, AT_EACCESS) == 0;
}

void dos_print_failure(const std::string& text) {
  dos_print(text);
  // With both outputs on one terminal the text would otherwise show twice. If either descriptor
  // cannot be examined, they count as different and both get it.
  if (same_output(1, 2)) return;
  dos_print_error(text);
}
