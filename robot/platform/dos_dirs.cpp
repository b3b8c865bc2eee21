// Directory trees: every missing level of a path, below a drive root that must exist.
#include <sys/stat.h>

#include <cerrno>
#include <cctype>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

using namespace dos_detail;

namespace {

bool is_directory(const std::string& host) {
  struct stat st{};
  return stat(kernel_path(host), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool dos_make_dirs(const std::string& dos_path) {
  const std::string& text = dos_path;
  // Already there (the usual case): one look at the directory the text was resolved to.
  Target there;
  if (text.find("..") == std::string::npos && dir_target(text, there) &&
      is_directory(there.dir))
    return true;
  std::string base;
  std::vector<std::string> comps;
  std::size_t pos = 0;
  if (!text_start(text, base, comps, pos)) {
    errno = ENOENT;
    return false;
  }
  bool has_drive = text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) &&
                   text[1] == ':';
  bool relative = !has_drive && (text.empty() || !is_sep(text[0]));
  // A relative text grows below the current directory, a drive text below the drive's root.
  std::size_t floor = relative ? comps.size() : 0;
  std::string root = base;
  for (std::size_t i = 0; i < floor; ++i) root = join(root, comps[i]);

  for (std::size_t s = pos; s < text.size();) {
    std::size_t e = s;
    while (e < text.size() && !is_sep(text[e])) ++e;
    std::string c = text.substr(s, e - s);
    if (c == "..") {
      if (comps.size() <= floor) {
        errno = EINVAL;
        return false;
      }
      comps.pop_back();
    } else if (!c.empty() && c != ".") {
      comps.push_back(c);
    }
    s = e + 1;
  }

  if (!is_directory(root)) {
    errno = ENOENT;
    return false;
  }
  std::string path = root;
  for (std::size_t i = floor; i < comps.size(); ++i) {
    path = host_child(path, comps[i]);
    struct stat st{};
    if (stat(kernel_path(path), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      errno = ENOTDIR;
      return false;
    }
    if (!host_make_dir(path)) return false;
  }
  return true;
}
