// Splitting a long reply into messages that each begin with the head.
#include "robot/netmail/reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SplitReply, PartsBeginWithTheHeadSplitAtLineEndsAndLoseNothing) {
  struct Row {
    std::string head, body;
    std::size_t limit;
    std::vector<std::string> parts;
  };
  const std::vector<Row> rows = {
      {"T\n", "a\nb\n", 10, {"T\na\nb\n"}},
      {"T\n", "", 10, {"T\n"}},
      {"T\n", "aaa\nbbb\nccc\n", 10, {"T\naaa\nbbb\n", "T\nccc\n"}},
      // A last line without a line end stays whole in the last part.
      {"T\n", "aaa\nbbb\nccc", 10, {"T\naaa\nbbb\n", "T\nccc"}},
      // A line longer than a part is cut, nothing is dropped.
      {"T\n", "abcdefghijkl\nx\n", 6, {"T\nabcd", "T\nefgh", "T\nijkl", "T\n\nx\n"}},
      {"", "12345\n12345\n", 6, {"12345\n", "12345\n"}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> parts = split_reply(row.head, row.body, row.limit);
    EXPECT_EQ(parts, row.parts) << row.body;
    std::string joined;
    for (const std::string& part : parts) {
      EXPECT_LE(part.size(), row.limit);
      ASSERT_EQ(part.compare(0, row.head.size(), row.head), 0);
      joined += part.substr(row.head.size());
    }
    EXPECT_EQ(joined, row.body);
  }
}

}  // namespace
