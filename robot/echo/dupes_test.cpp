#include "robot/echo/dupes.h"

#include <gtest/gtest.h>

#include <string>

#include "robot/echo/echo_test_node.h"
#include "robot/platform/dos.h"
#include "tests/support/test_support.h"

namespace {

const DupeKey kept{"SOFTDOS", "OLD.ZIP", 100, 0x12345678};
const DupeKey fresh{"SOFTDOS", "NEW.ZIP", 200, 0xABCDEF01};

TEST(Dupes, AFileTakenAfterALineAKilledRunCutIsKnownAsADupe) {
  const struct {
    const char* label;
    const char* tail;  // what a killed run left after the whole line of OLD.ZIP
  } rows[] = {
      {"nothing", ""},
      {"a line cut in its name", " 300 00000003 SOFTDOS NEW"},
      {"a line cut in its time", "17"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EchoNode node;
    const std::string record = dupe_record_path(node.run);
    const std::string now = std::to_string(dos_seconds());
    write_file(dos_to_host(record), now + " 100 12345678 SOFTDOS OLD.ZIP\n" + now + row.tail);

    DupeStore dupes;
    EXPECT_TRUE(dupe_known(node.run, dupes, kept));
    EXPECT_FALSE(dupe_known(node.run, dupes, fresh));
    dupe_remember(node.run, dupes, fresh);
    ASSERT_TRUE(dupe_append(node.run, dupes));

    DupeStore next_run;
    EXPECT_TRUE(dupe_known(node.run, next_run, kept));
    EXPECT_TRUE(dupe_known(node.run, next_run, fresh));
    EXPECT_FALSE(dupe_known(node.run, next_run, {"SOFTDOS", "NEW", 300, 3}));
  }
}

// The Replaces of a tossed file's TIC is kept beside its key: a later run knows it, the dupe
// check is not changed by it, and a later toss of the file without one forgets it.
TEST(Dupes, TheReplacesOfATossedFileIsRememberedBesideItsKey) {
  EchoNode node;
  DupeStore dupes;
  dupe_remember(node.run, dupes, kept, "OLD*.ZIP");
  dupe_remember(node.run, dupes, fresh);
  ASSERT_TRUE(dupe_append(node.run, dupes));

  DupeStore next_run;
  EXPECT_TRUE(dupe_known(node.run, next_run, kept));
  EXPECT_EQ(dupe_replaces(node.run, next_run, "softdos", "old.zip"), "OLD*.ZIP");
  EXPECT_EQ(dupe_replaces(node.run, next_run, "SOFTDOS", "NEW.ZIP"), "");
  EXPECT_EQ(dupe_replaces(node.run, next_run, "OTHER", "OLD.ZIP"), "");

  DupeKey again = kept;
  again.size = 101;
  dupe_remember(node.run, next_run, again);
  ASSERT_TRUE(dupe_append(node.run, next_run));
  DupeStore third_run;
  EXPECT_EQ(dupe_replaces(node.run, third_run, "SOFTDOS", "OLD.ZIP"), "");
}

}  // namespace
