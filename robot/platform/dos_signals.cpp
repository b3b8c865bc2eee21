// Stop signals: the first asks the run to stop, a second ends it at once.
#include <signal.h>
#include <unistd.h>

#include "robot/platform/dos.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void on_stop_signal(int) {
  if (g_stop) _exit(2);
  g_stop = 1;
}

}  // namespace

void dos_catch_stop_signals() {
  struct sigaction act{};
  act.sa_handler = on_stop_signal;
  sigemptyset(&act.sa_mask);
  // Blocked while one runs, so two at once still count as two, one after the other.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&act.sa_mask, sig);
  act.sa_flags = 0;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &act, nullptr);
}

bool dos_stop_requested() { return g_stop != 0; }
