// DOS wildcards: dos_match_pattern agrees with a plain table-driven matcher.
#include <vector>

#include "robot/platform/dos.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Folds ASCII letters only and ignores the locale; bytes above 127 stay as they are.
char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string s) {
  for (char& c : s) c = fold(c);
  return s;
}

// '*' any run, '?' one character, others equal without regard to ASCII case.
bool table_match(const std::string& p, const std::string& n) {
  // m[i][j] tells whether the pattern from i on matches the name from j on. The extra row and
  // column stand for the empty remainders.
  std::vector<std::vector<char>> m(p.size() + 1, std::vector<char>(n.size() + 1, 0));
  m[p.size()][n.size()] = 1;
  // Filled from the end, because each cell depends on cells with a higher i or j.
  for (std::size_t i = p.size(); i-- > 0;)
    for (std::size_t j = n.size() + 1; j-- > 0;) {
      // A star either matches nothing, m[i + 1][j], or takes one more character and stays, m[i][j
      // + 1].
      if (p[i] == '*')
        m[i][j] = m[i + 1][j] || (j < n.size() && m[i][j + 1]);
      else
        m[i][j] = j < n.size() && (p[i] == '?' || fold(p[i]) == fold(n[j])) && m[i + 1][j + 1];
    }
  return m[0][0];
}

// A trailing ".*" also matches a name without a dot: "TOOL.*" fails against "tool" in the table,
// then matches as "TOOL".
bool reference_match(const std::string& p, const std::string& n) {
  if (table_match(p, n)) return true;
  if (p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0 &&
      n.find('.') == std::string::npos)
    return table_match(p.substr(0, p.size() - 2), n);
  return false;
}

}  // namespace

int fuzz_pattern(const std::uint8_t* data, std::size_t size) {
  // The table grows with pattern length times name length, so the input is cut to 400 bytes.
  FuzzInput in{data, size > 400 ? 400 : size};
  const std::string pattern = in.text(in.byte());
  const std::string name = in.rest();
  FUZZ_CHECK(dos_match_pattern(pattern, name) == reference_match(pattern, name));
  FUZZ_CHECK(dos_match_pattern("*", name));
  if (name.find_first_of("*?") == std::string::npos) {
    FUZZ_CHECK(dos_match_pattern(name, name));
    FUZZ_CHECK(dos_match_pattern(upper(name), name));
  }
  return 0;
}

FUZZ_TARGET(fuzz_pattern)
