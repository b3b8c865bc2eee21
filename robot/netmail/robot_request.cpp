// Making a request record from the header of a stored request.
#include "robot/netmail/robot_request.h"

// Copies the addresses and header fields as they come, so a caller has to upper-case to_name
// itself, as run_shell_request does; fields not set here keep their defaults, such as answer_room
// 8.
RobotRequest make_request(const FidoAddress& destination, const FidoAddress& requester,
                          const std::string& from_name, const std::string& to_name,
                          const std::string& subject) {
  RobotRequest request;
  request.destination = destination;
  request.requester = requester;
  request.requester_name = from_name;
  request.to_name = to_name;
  request.password = subject;
  request.requester_text = format_address(requester);
  request.own_text = format_address(destination);
  return request;
}
