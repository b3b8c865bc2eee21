// Helpers shared by the robot's unit tests.
#pragma once

#include <cstdint>
#include <string>

#include "robot/core/address.h"

/// The address zone:net/node.point.
inline FidoAddress addr(int zone, int net, int node, int point = 0) {
  FidoAddress a;
  a.zone = static_cast<std::int16_t>(zone);
  a.net = static_cast<std::int16_t>(net);
  a.node = static_cast<std::int16_t>(node);
  a.point = static_cast<std::int16_t>(point);
  return a;
}
