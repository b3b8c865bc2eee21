#include "robot/echo/transit.h"

#include "robot/core/run.h"
#include "robot/echo/tic.h"

void transit_cleanup(Run& run, TicRecord& tic) {
  (void)run;
  (void)tic;
}
