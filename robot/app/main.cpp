/*
 * Runs one command line; the records stand outside the try so that the bad_alloc handler can still
 * use them.
 */
#include <new>
#include <string>
#include <vector>

#include "robot/app/driver.h"
#include "robot/echo/echo_run.h"

int main(int argc, char** argv) {
  RunRecords records;
  try {
    std::vector<std::string> words(argv, argv + argc);
    return run_brindlex(records.echo, words);
  } catch (const std::bad_alloc&) {
    fatal_out_of_memory(records.base);
  }
}
