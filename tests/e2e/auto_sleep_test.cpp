// AutoSleep: a link served through the outbound that leaves its files uncollected for longer
// than AutoSleep days goes passive in every area at the start of a toss, is told once by
// netmail, and the sysop gets a note; what waits for it stays.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "robot/core/constants.h"
#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

/// Link 2 reads and writes in both areas, 4 and 5 only read, 3 sleeps already.
const std::string sleep_areas =
    "Echo NODELIST\nPath FILES\\NODELIST\\\nRw 2:5020/2\nRo 2:5020/4\nSleeping 2:5020/3\n"
    "Echo TOOLS\nPath FILES\\TOOLS\\\nRw 2:5020/2\nRo 2:5020/5\n";

/// Gives the file a modification time `days` days (and a minute) in the past.
void age_file(const std::string& path, int days) {
  const std::time_t when = std::time(nullptr) - static_cast<std::time_t>(days) * 86400 - 60;
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

enum class Where { flow, queue };

struct Row {
  const char* what;
  std::string globals;     ///< AutoSleep line, "" for none
  unsigned link;           ///< 2:5020/<link> has the lines waiting
  Where where;
  int tic_days;            ///< age of the TIC its line names; -1: the TIC is gone
  int file_days;           ///< age of the sent file (its time as its sender gave it)
  std::string mark;        ///< put before the TIC's line ("^", or "~" for a line sent already)
  std::string verb;
  std::string slept_as;    ///< the list the link ends in, "" when it stays as it was
};

std::string node_name(unsigned link) {
  char name[16];
  std::snprintf(name, sizeof name, "139c%04x", link);
  return name;
}

TEST(AutoSleep, ALinkWhoseOldestWaitingFileIsOlderThanItsDaysGoesPassiveOnce) {
  const Row rows[] = {
      {"a TIC older than the days", "AutoSleep 10\n", 2, Where::flow, 11, 11, "^", "F",
       "Sleeping"},
      {"a TIC younger than the days", "AutoSleep 10\n", 2, Where::flow, 9, 9, "^", "F", ""},
      {"AutoSleep off", "", 2, Where::flow, 400, 400, "^", "F", ""},
      {"AutoSleep 0 is off", "AutoSleep 0\n", 2, Where::flow, 400, 400, "^", "F", ""},
      {"the event verb too", "AutoSleep 10\n", 2, Where::flow, 30, 1, "^", "E", "Sleeping"},
      {"a read-only link goes inactive", "AutoSleep 10\n", 4, Where::flow, 11, 11, "^", "F",
       "Inactive"},
      {"queued lines of a busy link count", "AutoSleep 10\n", 2, Where::queue, 11, 11, "^", "F",
       "Sleeping"},
      // The sent file keeps the time its sender gave it: only our TIC tells how long it waits.
      {"an old file with a young TIC", "AutoSleep 10\n", 2, Where::flow, 1, 4000, "^", "F", ""},
      {"a line naming a TIC that is gone", "AutoSleep 10\n", 2, Where::flow, -1, 400, "^", "F",
       ""},
      {"a line the mailer marked as sent", "AutoSleep 10\n", 2, Where::flow, 400, 400, "~", "F",
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TossNode node;
    node.globals = "Outbound OUTB\\\n" + row.globals;
    node.areas = sleep_areas;
    node.env = {{"BRINDLEX_BUSY_WAIT", "0"}};
    make_dirs(node.dir / "outb");
    make_dirs(node.dir / "TICS");
    node.setup();
    const std::string before_ctl = node.ctl();

    const std::string file_host = node.dir / "FILES/NODELIST/OLD.ZIP";
    const std::string tic_host = node.dir / "TICS/BRDX0001.TIC";
    write_file(file_host, "an archive\r\n");
    age_file(file_host, row.file_days);
    if (row.tic_days >= 0) {
      write_file(tic_host, "Area NODELIST\r\nFile OLD.ZIP\r\n");
      age_file(tic_host, row.tic_days);
    }
    const std::string lines = file_host + "\n" + row.mark + tic_host + "\n";
    const std::string flow = node.dir / ("outb/" + node_name(row.link) + ".dlo");
    const std::string queue = node.dir / ("TICS/002-" + node_name(row.link) + ".dlo.bxq");
    if (row.where == Where::flow) {
      write_file(flow, lines);
    } else {
      write_file(queue, lines);
      // The mailer holds the link: the queue stays a queue.
      write_file(node.dir / ("outb/" + node_name(row.link) + ".bsy"), "binkd\n");
    }

    ProgramResult r = node.run(row.verb);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    // Nothing that waits is removed.
    EXPECT_EQ(read_file(row.where == Where::flow ? flow : queue), lines);
    EXPECT_EQ(file_exists(tic_host), row.tic_days >= 0);
    EXPECT_TRUE(file_exists(file_host));

    const std::string link = "2:5020/" + std::to_string(row.link) + ".0";
    std::vector<Mail> to_link;
    for (const Mail& m : node.mails())
      if (m.header.destNode == row.link && m.header.destNet == 5020) to_link.push_back(m);
    const std::string ctl = node.ctl();
    if (row.slept_as.empty()) {
      EXPECT_EQ(ctl, before_ctl);
      EXPECT_TRUE(node.mails().empty());
      EXPECT_FALSE(node.logged_part("AutoSleep"));
      continue;
    }

    const int areas = row.link == 2 ? 2 : 1;
    const int days = row.tic_days;
    std::size_t listed = 0;
    for (std::size_t at = ctl.find("\r\n" + row.slept_as + " " + link + "\r\n");
         at != std::string::npos; at = ctl.find("\r\n" + row.slept_as + " " + link + "\r\n", at + 1))
      ++listed;
    EXPECT_EQ(listed, static_cast<std::size_t>(areas)) << ctl;
    const std::string short_link = "2:5020/" + std::to_string(row.link) + "\r\n";
    EXPECT_EQ(ctl.find("Rw " + short_link), std::string::npos) << ctl;
    EXPECT_EQ(ctl.find("Ro " + short_link), std::string::npos) << ctl;
    // The others stay as they were.
    for (const char* kept : {"Sleeping 2:5020/3\r\n", "Ro 2:5020/5\r\n"})
      EXPECT_NE(ctl.find(kept), std::string::npos) << kept;
    EXPECT_EQ(ctl.find("2:5020/4\r\n") != std::string::npos, row.link != 4);

    ASSERT_EQ(to_link.size(), 1u);
    EXPECT_EQ(to_link[0].header.toUserName, "Sysop");
    EXPECT_EQ(to_link[0].header.subject, msg("SLEEPSUBJ", {program_name, program_version}));
    EXPECT_NE(to_link[0].text.find(msg("SLEEPLINK", {"Sysop", link, days, areas, program_name,
                                                     "2:5020/100.0"})),
              std::string::npos)
        << to_link[0].text;
    EXPECT_NE(to_link[0].text.find("%ACTIVE"), std::string::npos);
    const std::vector<Mail> notes = node.notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].text.find(msg("SLEEPNOTE", {link, areas, days})), std::string::npos)
        << notes[0].text;
    EXPECT_TRUE(node.logged("AutoSleep: " + link + " has left its files uncollected for " +
                            std::to_string(days) + " days and is passive in " +
                            std::to_string(areas) + " areas"));
    EXPECT_EQ(node.mails().size(), 2u);

    // Asleep, it is not looked at again: no second netmail, no second note.
    ASSERT_EQ(node.run(row.verb).exit_code, 0);
    EXPECT_EQ(node.mails().size(), 2u);
    EXPECT_EQ(node.ctl(), ctl);
  }
}

TEST(AutoSleep, OnlyTheLinksWithOldFilesAreTouched) {
  TossNode node;
  node.globals = "Outbound OUTB\\\nAutoSleep 5\n";
  node.areas = sleep_areas;
  make_dirs(node.dir / "outb");
  make_dirs(node.dir / "TICS");
  node.setup();
  // 2:5020/2 waits long, 2:5020/5 briefly, 2:5020/4 has no flow file at all.
  for (const auto& [link, days] : {std::pair{2u, 6}, std::pair{5u, 4}}) {
    const std::string tic = node.dir / ("TICS/BRDX000" + std::to_string(link) + ".TIC");
    write_file(tic, "Area TOOLS\r\n");
    age_file(tic, days);
    write_file(node.dir / ("outb/" + node_name(link) + ".dlo"), "^" + tic + "\n");
  }
  ASSERT_EQ(node.run().exit_code, 0);
  const std::string ctl = node.ctl();
  EXPECT_NE(ctl.find("\r\nRo 2:5020/4\r\n"), std::string::npos) << ctl;
  EXPECT_NE(ctl.find("\r\nRo 2:5020/5\r\n"), std::string::npos) << ctl;
  EXPECT_EQ(ctl.find("Rw 2:5020/2\r\n"), std::string::npos) << ctl;
  ASSERT_EQ(node.mails().size(), 2u);
  for (const Mail& m : node.mails())
    EXPECT_TRUE(m.header.destNode == 2 || m.header.toUserName == sysop_name);
}

}  // namespace
