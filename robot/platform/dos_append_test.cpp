#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include "robot/platform/dos_test_fixture.h"

namespace {

using AppendTest = DosTest;

// Waits until a new second has just begun, so that what follows happens within one second.
void start_of_a_second() {
  const time_t now = time(nullptr);
  while (time(nullptr) == now) usleep(2000);
}

TEST_F(AppendTest, AnAppendFindsAFileRenamedAwayAtOnceOrForItsOwnFilesWithinASecond) {
  struct Row {
    DosAppendCheck check;
    const char* new_log_at_once;  // LOG.TXT right after the rename and one more append
    const char* old_log_at_once;
  };
  const Row rows[] = {
      {DosAppendCheck::every_append, "two", "one"},
      {DosAppendCheck::once_a_second, "", "onetwo"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.check));
    unlink(at("LOG.TXT").c_str());
    unlink(at("OLD.TXT").c_str());
    start_of_a_second();
    ASSERT_TRUE(dos_append_file("LOG.TXT", "one", false, r.check));
    ASSERT_EQ(rename(at("LOG.TXT").c_str(), at("OLD.TXT").c_str()), 0);  // a log rotation
    ASSERT_TRUE(dos_append_file("LOG.TXT", "two", false, r.check));
    EXPECT_EQ(read_file(at("LOG.TXT")), r.new_log_at_once);
    EXPECT_EQ(read_file(at("OLD.TXT")), r.old_log_at_once);
    // A second later every kind writes under the name again; nothing went missing.
    start_of_a_second();
    ASSERT_TRUE(dos_append_file("LOG.TXT", "three", false, r.check));
    EXPECT_EQ(read_file(at("LOG.TXT")), std::string(r.new_log_at_once) + "three");
    EXPECT_EQ(read_file(at("OLD.TXT")), r.old_log_at_once);
  }
}

TEST_F(AppendTest, AnAppendThatFailsPartWayLeavesTheFileAsItWas) {
  // A disk that fills in the middle of an append: the bytes that went out are taken back, so
  // no reader ever finds half a line. Through a fresh descriptor and through a kept one.
  std::string before(1000, 'a');
  write_file(at("fresh.txt"), before);
  write_file(at("kept.txt"), before);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const bool kept_first = dos_append_file("KEPT.TXT", "b\n", false);
    struct rlimit lim{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &lim);
    const std::string line(100, 'c');
    const bool fresh = dos_append_file("FRESH.TXT", line, false);
    const bool kept = dos_append_file("KEPT.TXT", line, false);
    _exit(kept_first && !fresh && !kept ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "an append past the size limit reported success";
  EXPECT_EQ(read_file(at("fresh.txt")), before);
  EXPECT_EQ(read_file(at("kept.txt")), before + "b\n");
}

TEST_F(AppendTest, AnAppendAfterALineNeverJoinsALineLeftOpen) {
  const struct {
    const char* name;
    const char* before;  // nullptr: no file
    const char* after;
  } rows[] = {
      {"NONE.DLO", nullptr, "b\n"},
      {"EMPTY.DLO", "", "b\n"},
      {"CLOSED.DLO", "a\n", "a\nb\n"},
      {"OPEN.DLO", "a", "a\nb\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.before != nullptr) write_file(at(r.name), r.before);
    ASSERT_TRUE(dos_append_after_line(std::string("D:\\") + r.name, "b\n"));
    EXPECT_EQ(read_file(at(r.name)), r.after);
  }
  EXPECT_FALSE(dos_append_after_line("D:\\NODIR\\FLOW.DLO", "b\n"));
}

}  // namespace
