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
    std::string misread;   // the system the old reading sent to (no flow file may appear)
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

}  // namespace
