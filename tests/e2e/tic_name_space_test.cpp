// A TICS that holds more of our TIC names than the older names had room for: the toss still
// claims new names, past the taken ones, and leaves every file it finds alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

const std::string zip_bytes = std::string("PK\3\4 a nodelist archive\r\n", 26);

/// "BRDX" and the number in four base-36 digits, as the program names its TICs.
std::string base36_name(unsigned number) {
  const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string four(4, '0');
  for (int i = 3; i >= 0; --i, number /= 36) four[static_cast<std::size_t>(i)] = digits[number % 36];
  return "BRDX" + four + ".TIC";
}

/// "BRDX" and the number in hexadecimal without leading zeros, as older versions named them.
std::string hex_name(unsigned number) { return "BRDX" + hex(number) + ".TIC"; }

/// An empty file: a TIC that the mailer has not sent yet, as cheap as one can be.
void touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

struct FillCase {
  const char* name;
  bool outbound;
  bool older_names;  ///< TICS holds every older name BRDX0..BRDXFFFF, else BRDX0000..
};

/// More than 65,536 names: past every number a run starts at (below 32,000) and past the end
/// of the older name space.
constexpr unsigned filled_count = 65600;

class TicNameSpaceToss : public testing::TestWithParam<FillCase> {};

TEST_P(TicNameSpaceToss, NewNamesArePastTheTakenOnesAndTheTakenOnesStay) {
  const FillCase& c = GetParam();
  TossNode node;
  if (c.outbound) {
    node.globals = "Outbound OUTB\\\n";
    make_dirs(node.dir / "outb");
  }
  node.setup();
  make_dirs(node.dir / "TICS");
  std::set<std::string> filled;
  for (unsigned n = 0; n < (c.older_names ? 65536u : filled_count); ++n)
    filled.insert(c.older_names ? hex_name(n) : base36_name(n));
  for (const std::string& name : filled) touch(node.dir / ("TICS/" + name));
  node.deliver("NODE.TIC", TicSpec{}, &zip_bytes);

  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(node.logged_part("Error")) << r.out;

  std::vector<std::string> made;
  std::size_t kept = 0;
  for (const std::string& name : node.list("TICS")) {
    if (filled.count(name) != 0)
      ++kept;
    else
      made.push_back(name);
  }
  EXPECT_EQ(kept, filled.size());
  // Links 2:5020/1 and 2:5020/4 get the file, each with a TIC of its own.
  ASSERT_EQ(made.size(), 2u);
  if (c.older_names) {
    for (const std::string& name : made) {
      SCOPED_TRACE(name);
      EXPECT_EQ(name.size(), 12u);
      EXPECT_EQ(name.substr(0, 4), "BRDX");
      EXPECT_EQ(name.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", 4), 8u);
      EXPECT_EQ(name.substr(8), ".TIC");
    }
  } else {
    EXPECT_EQ(made, (std::vector<std::string>{base36_name(filled_count),
                                              base36_name(filled_count + 1)}));
  }
  for (const std::string& name : made)
    EXPECT_NE(read_file(node.dir / ("TICS/" + name)).find("File NODE.ZIP"), std::string::npos);
  if (c.outbound) {
    EXPECT_EQ(node.list("outb"), (std::vector<std::string>{"139c0001.dlo", "139c0004.dlo"}));
  } else {
    EXPECT_EQ(node.attaches_to(1).size(), 2u);
    EXPECT_EQ(node.attaches_to(4).size(), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Fills, TicNameSpaceToss,
                         testing::Values(FillCase{"FileAttach", false, false},
                                         FillCase{"Outbound", true, false},
                                         FillCase{"OlderNames", false, true}),
                         [](const testing::TestParamInfo<FillCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
