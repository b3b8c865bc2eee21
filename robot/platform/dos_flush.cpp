// Flushing in batches: the directories that own changes touched, one syncfs per file system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

using namespace dos_detail;

namespace {

std::set<std::string> g_dirty;  // absolute host directories
std::set<std::string>::iterator g_last_dirty = g_dirty.end();  // the one noted last

}  // namespace

namespace dos_detail {

void note_changed_dir(const std::string& dir) {
  if (!dir.empty() && dir[0] == '/') {
    // Most changes come in runs in one directory.
    if (g_last_dirty != g_dirty.end() && *g_last_dirty == dir) return;
    g_last_dirty = g_dirty.insert(dir).first;
  } else {
    std::string cwd = host_cwd();
    g_dirty.insert(dir == "." ? cwd : (cwd == "/" ? "" : cwd) + "/" + dir);
  }
}

}  // namespace dos_detail

bool dos_flush_changes() {
  console_flush();  // what the console says of a batch shows when the batch is on disk
  std::set<dev_t> done;
  bool ok = true;
  int first_errno = 0;
  for (const auto& dir : g_dirty) {
    // One look tells the file system; only the first directory of each is opened to flush it.
    struct stat st{};
    if (stat(dir.c_str(), &st) != 0) {
      // Gone since: its removal was a change of its parent, which is in the set as well.
      if (errno == ENOENT || errno == ENOTDIR) continue;
      if (ok) first_errno = errno;
      ok = false;
      continue;
    }
    if (done.count(st.st_dev) != 0) continue;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      if (ok) first_errno = errno;
      ok = false;
      continue;
    }
    done.insert(st.st_dev);
    fault_point("flush", dir);
    if (syncfs(fd) != 0) {
      if (ok) first_errno = errno;
      ok = false;
    }
    ::close(fd);
  }
  if (!ok) {
    errno = first_errno;
    return false;
  }
  g_dirty.clear();
  g_last_dirty = g_dirty.end();
  return true;
}

bool dos_changes_pending() { return !g_dirty.empty(); }
