// Directory search with DOS wildcards: ordinary files, oldest first.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

using namespace dos_detail;

namespace {

// Folds ASCII letters only; other bytes, such as those of UTF-8 characters, must match exactly.
char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// On a mismatch the latest '*' takes in one more character and matching resumes behind it. "A*B"
// against "AXBYB": the B at index 2 matches first, but Y follows, so the star grows until the
// final B fits.
bool glob(const std::string& p, const std::string& n) {
  // Iterative '*' matching with one back-track point.
  std::size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && fold(p[pi]) == fold(n[ni])))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

// "README.*" needs a dot and fails on "README"; with the last two characters cut off, it matches.
bool dos_match_pattern(const std::string& pattern, const std::string& name) {
  if (glob(pattern, name)) return true;
  // "NAME.*" also stands for "NAME" without any extension.
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos)
    return glob(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

std::vector<std::string> dos_find_files(const std::string& dos_pattern,
                                        std::vector<std::string>* unusable) {
  std::vector<std::string> result;
  std::size_t cut = dos_pattern.size();
  while (cut > 0 && !is_sep(dos_pattern[cut - 1])) --cut;
  // "D:*.TIC" has no separator, so the cut falls behind the colon and the drive stays with the
  // directory.
  if (cut == 0 && dos_pattern.size() >= 2 && dos_pattern[1] == ':') cut = 2;
  std::string pattern = dos_pattern.substr(cut);
  if (pattern.empty()) return result;
  // The directory text by itself: "X\" for "X\*.TIC", "" for "*.TIC".
  Target t;
  if (!dir_target(dos_pattern.substr(0, cut), t)) return result;
  int fd = -1;
  for (int round = 0; round < 2; ++round) {
    fd = ::open(kernel_path(t.dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A second try is made only if the directory is gone and target_again() accepts the target
    // anew.
    if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR) || !target_again(t)) break;
  }
  if (fd < 0) return result;
  std::vector<std::string> all;
  if (!read_listing(fd, t.dir, all)) {
    ::close(fd);
    return result;
  }
  std::vector<std::tuple<long long, long long, std::string>> found, skipped;
  for (const auto& n : all) {
    if (n[0] == '.' || !dos_match_pattern(pattern, n)) continue;
    struct stat st{};
    // Flag 0 follows symbolic links, so a link to an ordinary file is found and dated by its
    // target.
    if (fstatat(fd, n.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    auto& into = is_usable_name(n) ? found : skipped;
    into.emplace_back(static_cast<long long>(st.st_mtim.tv_sec),
                      static_cast<long long>(st.st_mtim.tv_nsec), n);
  }
  ::close(fd);
  // Tuples compare by seconds, then nanoseconds, then name, so files of equal age come in a fixed
  // order.
  std::sort(found.begin(), found.end());
  for (auto& f : found) result.push_back(std::move(std::get<2>(f)));
  if (unusable) {
    std::sort(skipped.begin(), skipped.end());
    for (auto& f : skipped) unusable->push_back(std::move(std::get<2>(f)));
  }
  return result;
}
