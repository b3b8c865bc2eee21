#include "robot/hatch/hatch.h"

#include "robot/core/run.h"
#include "robot/echo/tic.h"

int run_hatch(Run& run, TicRecord& tic, const std::vector<std::string>& args) {
  (void)run;
  (void)tic;
  (void)args;
  return -1;
}
