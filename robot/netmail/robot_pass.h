// The robot pass: requests to the robot found in the netmail directory.
#pragma once

struct Run;

/// Answers every request addressed to the robot in the netmail directory.
void run_robot_pass(Run& run);
