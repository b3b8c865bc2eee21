// Stored netmail messages (FTS-0001): *.MSG files of a 190-byte header and a text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "robot/core/address.h"

struct NetmailRun;

constexpr std::size_t netmail_header_size = 190;

/// Attribute bits of a stored message that brindlex sets or looks at.
constexpr std::uint16_t attribute_file_attached = 0x0010;
constexpr std::uint16_t attribute_kill_sent = 0x0080;
constexpr std::uint16_t attribute_local = 0x0100;
constexpr std::size_t netmail_read_limit = 16000;

struct NetmailHeader {
  std::string fromUserName;  ///< at most 35 characters
  std::string toUserName;
  std::string subject;       ///< at most 71 characters
  std::string DateTime;      ///< 20 characters
  std::uint16_t timesRead = 0;
  std::uint16_t destNode = 0;
  std::uint16_t origNode = 0;
  std::uint16_t cost = 0;
  std::uint16_t origNet = 0;
  std::uint16_t destNet = 0;
  std::uint16_t destZone = 0;
  std::uint16_t origZone = 0;
  std::uint16_t destPoint = 0;
  std::uint16_t origPoint = 0;
  std::uint16_t replyTo = 0;
  std::uint16_t Attribute = 0;
  std::uint16_t nextReply = 0;
};

/// Decodes the first 190 bytes (`bytes` must hold at least that many).
NetmailHeader decode_netmail_header(const std::string& bytes);

/// The 190 bytes of a header as write_netmail lays them out.
std::string encode_netmail_header(const NetmailHeader& header);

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

/// At the end of a run: the state file keeps the last MSGID serial given instead of the top of
/// its block, so that the next run goes on from there.
void finish_msgid_serials(NetmailRun& run);

/// What a stored message carries.
enum class NetmailKind {
  plain,             ///< an ordinary message
  file_attach,       ///< attaches the file its subject names ("FLAGS DIR")
  attach_kill_sent,  ///< the same, and the mailer deletes the file once sent ("DIR KFS")
};

/// Writes a new stored message into the netmail directory under the next free number. False
/// when it was not written (the reason logged; nothing partial left behind), also for a To name
/// that is a robot name. `written_path`, when given, receives the DOS path of the message.
bool write_netmail(NetmailRun& run, const std::string& from_name, const FidoAddress& origin,
                   const std::string& to_name, const FidoAddress& destination,
                   const std::string& subject, const std::string& text, NetmailKind kind,
                   std::string* written_path = nullptr);
