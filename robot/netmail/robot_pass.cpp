#include "robot/netmail/robot_pass.h"

#include "robot/core/run.h"

void run_robot_pass(Run& run) {
  (void)run;
}
