// Stored netmail messages (FTS-0001): reading a request for the robot, writing a new message.
#pragma once

#include <string>
#include <vector>

#include "robot/core/address.h"
#include "robot/netmail/netmail_header.h"

struct NetmailRun;

/// Most bytes of a stored message that the reader takes in.
constexpr std::size_t netmail_read_limit = 16000;

/// True when `name` is one of the '/'-separated `robot_names`: a whole name, in any case.
bool is_robot_name(const std::string& name, const std::string& robot_names);

/// What a stored message is for the robot.
enum class NetmailVerdict {
  not_for_robot,  ///< addressed to somebody else
  request,        ///< a request for the robot at one of our addresses
  unreadable,     ///< it cannot be read, or is shorter than a header
  foreign_robot,  ///< to a robot name at an address that is not ours
};

/// A stored message as the robot pass reads it.
struct NetmailRead {
  NetmailVerdict verdict = NetmailVerdict::unreadable;
  FidoAddress destination;  ///< for a request, and (zone unknown) for foreign_robot
  FidoAddress origin;       ///< for a request
  NetmailHeader header;     ///< with toUserName in upper case
  std::string buffer;       ///< the first bytes of the file, at most 16,000
};

/// Reads a stored message and decides whether it is a request for the robot.
NetmailRead read_netmail_header(const std::string& path, const std::vector<FidoAddress>& aka_list,
                                const std::string& robot_names);

/// What a stored message carries.
enum class NetmailKind {
  plain,             ///< an ordinary message
  file_attach,       ///< attaches the file its subject names ("FLAGS DIR")
  attach_kill_sent,  ///< the same, and the mailer deletes the file once sent ("DIR KFS")
};

/// True while a new stored message can get a number in the netmail directory; once none is free
/// (logged once) it stays false for the rest of the run.
bool netmail_number_free(NetmailRun& run);

/// Writes a new stored message into the netmail directory under the next free number. False
/// when it was not written (the reason logged; nothing partial left behind), also for a To name
/// that is a robot name, and at once, without a word, once no number was free in the run. `written_path`, when given, receives the DOS path of the message.
bool write_netmail(NetmailRun& run, const std::string& from_name, const FidoAddress& origin,
                   const std::string& to_name, const FidoAddress& destination,
                   const std::string& subject, const std::string& text, NetmailKind kind,
                   std::string* written_path = nullptr);

/// write_netmail of a plain message to another system's robot (a request passed on to an
/// uplink): the one message brindlex addresses to a robot name.
bool write_netmail_to_robot(NetmailRun& run, const std::string& from_name,
                            const FidoAddress& origin, const std::string& to_name,
                            const FidoAddress& destination, const std::string& subject,
                            const std::string& text);
