// Catalogue formats with any arguments: never more output than the directives allow, and a text
// without directives comes back as it is.
#include "robot/core/catalogue.h"
#include "tests/fuzz/fuzz_support.h"

int fuzz_format(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  std::vector<FormatArg> args;
  std::size_t text_total = 0;
  for (int n = in.byte() % 8; n > 0; --n) {
    if (in.byte() & 1) {
      long long v = 0;
      for (int i = 0; i < 8; ++i) v = static_cast<long long>(static_cast<unsigned long long>(v) << 8 | in.byte());
      args.emplace_back(v);
    } else {
      std::string text = in.text(in.byte());
      text_total += text.size();
      args.emplace_back(text);
    }
  }
  const std::string format = in.rest();
  const std::string out = format_checked(format, args);
  // Each directive gives at most a field of 4,096 and a number, or a whole text.
  FUZZ_CHECK(out.size() <= format.size() * (4096 + 80) + text_total);
  if (format.find('%') == std::string::npos) FUZZ_CHECK(out == format);
  return 0;
}

FUZZ_TARGET(fuzz_format)
