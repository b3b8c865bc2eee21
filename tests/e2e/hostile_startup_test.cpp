// Start-up checks of brindlex.ctl: addresses with more after them, and paths on drives that the
// drive map does not hold.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

const std::string zip_bytes = "an archive\r\n";

/// A link line whose address has junk after it: warned of with its line number, nobody is
/// served by it, and the write-back keeps it as written.
TEST(StartupAddresses, ALinkWhoseAddressIsNotOneIsWarnedOfAndServedNothing) {
  struct Row {
    std::string line;      // the link line of NODELIST
    std::string misread;   // the system the address misread would name (no flow file for it)
  };
  const std::vector<Row> rows = {
      {"Ro 2:502O/2", "01f60002"},
      {"Ro 2:5020/2x", "139c0002"},
      {"Rw 2:5020/9 extra", "139c0000"},
  };
  for (const Row& row : rows) {
    TossNode node;
    node.globals = "Outbound OUTB\\\n";
    make_dirs(node.dir / "OUTB");
    // Line 13 of brindlex.ctl: nine lines of globals, then the area's first three.
    node.areas = "Echo NODELIST\nPath FILES\\NODELIST\\\nRw 2:5020/1\n" + row.line +
                 "\nRo 2:5020/4\n";
    node.setup();
    TicSpec tic;
    tic.from = tic.origin = "2:5020/1";
    tic.pw = "UPPW";
    node.deliver("A1.TIC", tic, &zip_bytes);
    // A robot request makes the areas be written back.
    write_file(node.dir / "NETMAIL/2.MSG",
               robot_e2e::request_bytes("+NODELIST\r", "FIFTHPW", "FileMgr", 100, "Link Sysop", 5));
    const ProgramResult r = node.run("E");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string warning = "brindlex.ctl line 13 is not understood: its address is not one, "
                                "so nobody is linked by it (the write-back keeps it as written): " +
                                row.line;
    EXPECT_TRUE(node.logged(warning)) << row.line << "\n" << r.out;
    EXPECT_FALSE(file_exists(node.dir / ("OUTB/" + row.misread + ".dlo"))) << row.line;
    EXPECT_TRUE(file_exists(node.dir / "OUTB/139c0004.dlo")) << row.line;
    EXPECT_NE(node.ctl().find("\r\n" + row.line + "\r\n"), std::string::npos) << node.ctl();
  }
}

/// An own address with junk after it is never taken as ours: a TIC to the misread address is
/// refused as addressed elsewhere.
TEST(StartupAddresses, AnAkaWhoseAddressIsNotOneIsWarnedOfAndNotOurs) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Aka 2:502O/100", "2:502/100"}, {"AKA 2:5020/7x", "2:5020/7"}};
  for (const auto& [aka, misread] : rows) {
    TossNode node;
    node.globals = aka + "\n";
    node.setup();
    TicSpec tic;
    tic.to = misread;
    node.deliver("A1.TIC", tic, &zip_bytes);
    const ProgramResult r = node.run("F");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(node.logged("brindlex.ctl line 9 is not understood and is ignored: " + aka))
        << r.out;
    EXPECT_EQ(node.list("BADTICS").size(), 1u) << aka << "\n" << r.out;
    EXPECT_TRUE(node.list("FILES/NODELIST").empty()) << aka;
  }
}

/// A global path on a drive that the map does not hold ends the run at start-up, before the
/// inbound is looked at: exit 2, the keyword and the path named, nothing changed.
TEST(StartupPaths, AGlobalPathOnAnUnmappedDriveIsAFatalError) {
  const std::vector<std::string> rows = {
      "Inbound D:\\IN\\",       "Netmail D:\\NETMAIL\\", "Outbound D:\\OUTB\\",
      "New D:\\NEWAREAS\\",     "LogFile D:\\brindlex.log", "Passwords D:\\pw.lst",
      "Directories D:\\dirs.lst", "UpdateFrq D:\\dir.frq",
  };
  for (const std::string& row : rows) {
    TossNode node;
    node.globals = row + "\n";
    node.setup();
    TicSpec tic;
    node.deliver("A1.TIC", tic, &zip_bytes);
    const std::string ctl = node.ctl();
    const ProgramResult r = node.run("E");
    EXPECT_EQ(r.exit_code, 2) << row << "\n" << r.out;
    EXPECT_NE(r.out.find(row + " of brindlex.ctl is on a drive that BRINDLEX_DRIVES does not "
                               "map; nothing is done."),
              std::string::npos)
        << row << "\n" << r.out;
    EXPECT_EQ(node.list("IN"), (std::vector<std::string>{"A1.TIC", "NODE.ZIP"})) << row;
    EXPECT_TRUE(node.list("NETMAIL").empty()) << row;
    EXPECT_FALSE(dir_exists(node.dir / "TICS")) << row;
    EXPECT_EQ(node.ctl(), ctl) << row;
  }
}

/// An area whose directory is on an unmapped drive: one warning per run, and each of its TICs
/// waits in the inbound with a line of its own; the other areas are tossed.
TEST(StartupPaths, AnAreaOnAnUnmappedDriveIsWarnedOfOnceAndItsTicsWait) {
  TossNode node;
  node.areas = "Echo NODELIST\nPath D:\\FILES\\\nRw 2:5020/2\nRo 2:5020/4\n"
               "Echo SOFT\nPath FILES\\SOFT\\\nRw 2:5020/2\nRo 2:5020/4\n";
  node.setup();
  TicSpec first;
  node.deliver("A1.TIC", first, &zip_bytes);
  TicSpec second;
  second.file = "NODE2.ZIP";
  node.deliver("A2.TIC", second, &zip_bytes);
  TicSpec soft;
  soft.area = "SOFT";
  soft.file = "SOFT.ZIP";
  node.deliver("A3.TIC", soft, &zip_bytes);
  const ProgramResult r = node.run("F");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  int warnings = 0;
  for (const std::string& line : node.log())
    if (line.find("The directory D:\\FILES\\ of area NODELIST is on a drive that "
                  "BRINDLEX_DRIVES does not map: its TICs wait in the inbound.") !=
        std::string::npos)
      ++warnings;
  EXPECT_EQ(warnings, 1) << r.out;
  for (const char* tic : {"A1.TIC", "A2.TIC"})
    EXPECT_TRUE(node.logged("The TIC IN\\" + std::string(tic) +
                            " waits in the inbound: the directory D:\\FILES\\ of area NODELIST "
                            "is on a drive that BRINDLEX_DRIVES does not map."))
        << tic << "\n" << r.out;
  EXPECT_EQ(node.list("IN"),
            (std::vector<std::string>{"A1.TIC", "A2.TIC", "NODE.ZIP", "NODE2.ZIP"}));
  EXPECT_EQ(read_file(node.dir / "IN/NODE.ZIP"), zip_bytes);
  EXPECT_TRUE(file_exists(node.dir / "FILES/SOFT/SOFT.ZIP"));
  EXPECT_TRUE(node.list("BADTICS").empty());
}

}  // namespace
