// brindlex S: what each link is served by, connected to and owed, and what the areas hold.
#pragma once

#include "robot/core/address.h"

struct EchoRun;

/// Prints, per link of the areas (or only for `only`, when given):
/// its road, the areas it is connected to and passive in, the lines waiting in its flow file
/// and queue, its TICs in TICS and the sends that toss records still owe it, with the age of
/// the oldest; then per area its files and bytes. Reads TICS and the records once for all
/// links; changes nothing, takes no lock, writes no log.
void print_link_status(EchoRun& run, const FidoAddress* only);
