// Transit clean-up: files kept for passing on whose TICs have all gone.
#pragma once

struct EchoRun;

/// Removes transit files no TIC refers to any more.
void transit_cleanup(EchoRun& run);
