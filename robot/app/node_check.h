// brindlex C: the node's configuration checked, nothing changed.
#pragma once

struct EchoRun;

/// Reads brindlex.ctl and its side lists as a run would and prints each problem found, with
/// its line where it has one; takes no lock and writes no file. 0 when nothing is wrong, 1
/// when something is. `any_user`: a user who does not own the node is no problem.
int check_node(EchoRun& run, bool any_user);
