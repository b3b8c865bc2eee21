// brindlex L: ALLFILES.TXT and NEWFILES.TXT after a toss, where FileLists puts them, what they
// leave out, and days that are no number.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

const std::string two_areas =
    "Echo NODELIST\nDesc Nodelists of the zone\nPath FILES\\NODELIST\\\nRw 2:5020/2\n"
    "Echo SOFT\nDesc Software for points\nPath FILES\\SOFT\\\nRw 2:5020/2\n"
    "Transit BIGFILES\nDesc Large files passed on\nPath FILES\\BIG\\\nRw 2:5020/2\n";

/// Sets the file's modification time `days` days back.
void age_file(const std::string& path, int days) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - static_cast<time_t>(days) * 86400;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

/// A node that has tossed OLD.ZIP and NEW.ZIP into NODELIST and SOFT.ZIP into SOFT, OLD.ZIP
/// dated 30 days back; a file lies listed in the Transit area's directory too.
void toss_three_files(TossNode& node) {
  node.areas = two_areas;
  node.setup();
  const std::vector<std::pair<std::string, std::string>> files = {
      {"NODELIST", "OLD.ZIP"}, {"NODELIST", "NEW.ZIP"}, {"SOFT", "SOFT.ZIP"}};
  for (std::size_t i = 0; i < files.size(); ++i) {
    TicSpec tic;
    tic.area = files[i].first;
    tic.file = files[i].second;
    tic.desc = "About " + files[i].second;
    if (tic.file == "NEW.ZIP") tic.extra = {"LDesc The nodelist of this week", "LDesc with its diff"};
    const std::string bytes(100 + i, static_cast<char>('a' + i));
    node.deliver("T" + std::to_string(i) + ".TIC", tic, &bytes);
  }
  ProgramResult toss = node.run();
  ASSERT_EQ(toss.exit_code, 0) << toss.out << toss.err;
  age_file(node.dir / "FILES/NODELIST/OLD.ZIP", 30);
  make_dirs(node.dir / "FILES/BIG");
  write_file(node.dir / "FILES/BIG/BIG.ZIP", "big");
  write_file(node.dir / "FILES/BIG/FILES.BBS", "BIG.ZIP      [00] A large file\r\n");
}

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct ListRow {
  const char* name;
  std::string globals;               ///< FileLists, or nothing
  std::vector<std::string> args;     ///< after the verb
  std::string dir;                   ///< where the lists land, below the node
  bool old_is_new;                   ///< NEWFILES.TXT holds OLD.ZIP as well
};

TEST(FileLists, AllFilesHoldsEveryListedFileAndNewFilesTheNewOnes) {
  const std::vector<ListRow> rows = {
      {"node directory, 7 days", "", {}, "", false},
      {"FileLists elsewhere", "FileLists LISTS\\\n", {}, "LISTS/", false},
      {"40 days", "", {"40"}, "", true},
  };
  for (const ListRow& row : rows) {
    SCOPED_TRACE(row.name);
    TossNode node;
    node.globals = row.globals;
    if (!row.dir.empty()) make_dirs(node.dir / row.dir);
    toss_three_files(node);

    ProgramRun r;
    r.program = brindlex_path();
    r.args = {"L"};
    r.args.insert(r.args.end(), row.args.begin(), row.args.end());
    r.cwd = node.dir.path;
    r.env = {{"BRINDLEX_HOME", node.dir / "home"}};
    ProgramResult result = run_program(r);
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;

    const std::string all_bytes = read_file(node.dir / (row.dir + "ALLFILES.TXT"));
    const std::string new_bytes = read_file(node.dir / (row.dir + "NEWFILES.TXT"));
    EXPECT_TRUE(all_crlf(all_bytes) && all_crlf(new_bytes));
    const std::string& all = all_bytes;
    // The head names the sysop, the main address and today.
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    EXPECT_EQ(lines_of(all_bytes).at(0),
              "Files of " + sysop_name + ", 2:5020/100, " + std::string(today));
    EXPECT_TRUE(holds(lines_of(new_bytes).at(0), sysop_name + ", 2:5020/100"));
    for (const char* area : {"NODELIST: Nodelists of the zone", "SOFT: Software for points"})
      EXPECT_TRUE(holds(all, area)) << all;
    EXPECT_TRUE(holds(all, "OLD.ZIP             100  ")) << all;
    EXPECT_TRUE(holds(all, "  About OLD.ZIP\r\n")) << all;
    EXPECT_TRUE(holds(all, "SOFT.ZIP            102  ")) << all;
    // The long description's first line stands on the file's line, the rest indented.
    EXPECT_TRUE(holds(all, "101  " + std::string(today) + "  The nodelist of this week\r\n" +
                               std::string(37, ' ') + "with its diff\r\n"))
        << all;
    EXPECT_FALSE(holds(all, "[00]")) << all;
    // The Transit area is no area of files that users take.
    EXPECT_FALSE(holds(all, "BIGFILES") || holds(all, "BIG.ZIP")) << all;
    EXPECT_FALSE(holds(new_bytes, "BIGFILES")) << new_bytes;

    EXPECT_TRUE(holds(new_bytes, "NEW.ZIP") && holds(new_bytes, "SOFT.ZIP")) << new_bytes;
    EXPECT_EQ(holds(new_bytes, "OLD.ZIP"), row.old_is_new) << new_bytes;
    // Written through temporary names that are gone, nothing else left beside them.
    for (const std::string& name : list_dir(node.dir / (row.dir.empty() ? "." : row.dir)))
      EXPECT_NE(name.rfind(".brindlex-", 0), 0u) << name;
    EXPECT_TRUE(node.logged(msg("LISTS")));
  }
}

TEST(FileLists, DaysThatAreNoNumberWriteNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"x"}, {"-3"}, {"99999999"}, {"7", "8"}}) {
    SCOPED_TRACE(args.front());
    TossNode node;
    toss_three_files(node);
    ProgramRun r;
    r.program = brindlex_path();
    r.args = {"L"};
    r.args.insert(r.args.end(), args.begin(), args.end());
    r.cwd = node.dir.path;
    r.env = {{"BRINDLEX_HOME", node.dir / "home"}};
    ProgramResult result = run_program(r);
    EXPECT_EQ(result.exit_code, 2) << result.out << result.err;
    EXPECT_TRUE(node.logged_part("Nothing is done."));
    EXPECT_FALSE(file_exists(node.dir / "ALLFILES.TXT"));
    EXPECT_FALSE(file_exists(node.dir / "NEWFILES.TXT"));
  }
}

TEST(FileLists, AListThatCannotBeWrittenFailsTheRun) {
  TossNode node;
  node.globals = "FileLists LISTS\\\n";  // a directory that is not there
  toss_three_files(node);
  ProgramResult result = node.run("L");
  EXPECT_EQ(result.exit_code, 2) << result.out << result.err;
  EXPECT_TRUE(node.logged_part("ALLFILES.TXT cannot be written")) << result.out;
}

}  // namespace
