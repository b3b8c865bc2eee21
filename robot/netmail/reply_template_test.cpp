/*
 * Checks how load_template converts, cuts and misses a template file, then that the shipped
 * template fits those limits.
 */
#include "robot/netmail/reply_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robot/core/catalogue.h"
#include "robot/core/constants.h"
#include "robot/core/run.h"
#include "robot/netmail/netmail.h"
#include "tests/support/robot_fixtures.h"
#include "tests/support/test_support.h"

namespace {

const std::string shipped_template = read_file(source_dir() + "/data/Brindlex.tpl");

TEST(LoadTemplate, ReadsTheTemplateInTextModeUpTo2048Bytes) {
  struct Row {
    const char* what;
    std::string on_disk;
    std::string loaded;
  };
  std::string long_template;
  // Stops at the first whole line that reaches 3,000 bytes, well past the limit; with bare LF line
  // ends, text mode changes nothing and the cut falls at exactly 2,048.
  for (int i = 0; long_template.size() < 3000; ++i) long_template += "line " + std::to_string(i) + "\n";
  const std::vector<Row> rows = {
      {"CR LF line ends", "Hello,\r\n\r\nrobot here.\r\n", "Hello,\n\nrobot here.\n"},
      {"Ctrl-Z ends the text", "Hi\r\n\x1a" "after", "Hi\n"},
      {"3,000 bytes", long_template, long_template.substr(0, 2048)},
      {"empty", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row needs its own run, because load_template would return the first row's text again.
    Station s(false);
    write_file(s.dir / "home/brindlex.tpl", row.on_disk);  // found whatever its letter case
    EXPECT_EQ(load_template(s.run), row.loaded);
  }
  Station missing(false);
  EXPECT_EQ(load_template(missing.run), "");
}

TEST(LoadTemplate, ShippedTemplateIsShortAndEndsWithAnEmptyLine) {
  // An empty text must stop the test here: size() - 2 below would wrap round and substr would
  // throw.
  ASSERT_FALSE(shipped_template.empty());
  EXPECT_LT(shipped_template.size(), 2048u);
  EXPECT_EQ(shipped_template.find('\r'), std::string::npos);
  // The catalogue text is appended directly, so this empty line is what separates it from the
  // opening.
  EXPECT_EQ(shipped_template.substr(shipped_template.size() - 2), "\n\n");
}

}  // namespace
