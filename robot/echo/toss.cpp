#include "robot/echo/toss.h"

#include "robot/core/run.h"
#include "robot/echo/tic.h"

void toss_inbound(Run& run, TicRecord& tic) {
  (void)run;
  (void)tic;
}
