// What keeps the robot from talking to robots and from flooding: requests in a robot's name go
// unanswered, a request earns at most 8 answers and an address at most 16 in a run.
#include <gtest/gtest.h>

#include "tests/e2e/robot_node.h"

using namespace robot_e2e;

namespace {

TEST(RobotLimits, ARequestInARobotsNameIsDeletedUnanswered) {
  for (const char* from : {"Brindlex", "zodidi", "FILEMGR", "fIlEmGr"}) {
    for (const char* password : {"secret", "WRONG"}) {
      SCOPED_TRACE(std::string(from) + " " + password);
      RobotNode node;
      node.areas = "Free AREA1\nDesc First\n";
      node.setup();
      const std::string ctl_before = node.ctl();
      node.put_request("10.MSG", request_bytes("+AREA1\r\n%HELP\r\n%LIST\r\n", password,
                                               "FileMgr", 100, from));
      ProgramResult r = node.run();
      ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
      EXPECT_TRUE(list_dir(node.dir / "NETMAIL").empty()) << "nothing written, request gone";
      EXPECT_EQ(node.ctl(), ctl_before);
      const std::string log = node.log();
      EXPECT_NE(log.find("Request NETMAIL\\10.MSG from the robot name " + std::string(from) +
                         " (2:5020/200.0) deleted unanswered\r\n"),
                std::string::npos)
          << log;
      EXPECT_EQ(log.find(" Cmd:"), std::string::npos);
    }
  }
}

}  // namespace
