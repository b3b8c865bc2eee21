#include <new>
#include <string>
#include <vector>

#include "robot/app/driver.h"
#include "robot/echo/echo_run.h"

int main(int argc, char** argv) {
  EchoRun run;
  try {
    std::vector<std::string> words(argv, argv + argc);
    return run_brindlex(run, words);
  } catch (const std::bad_alloc&) {
    fatal_out_of_memory(run);
  }
}
