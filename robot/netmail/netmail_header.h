// The 190-byte header of a stored message: its fields, attribute bits and byte layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Bytes of the header that opens every stored message.
constexpr std::size_t netmail_header_size = 190;

/// Attribute bits of a stored message that brindlex sets or looks at.
constexpr std::uint16_t attribute_file_attached = 0x0010;
constexpr std::uint16_t attribute_kill_sent = 0x0080;
constexpr std::uint16_t attribute_local = 0x0100;

/// Most characters of a From or To name, and of a subject, that the header holds.
constexpr std::size_t netmail_name_capacity = 35;
constexpr std::size_t netmail_subject_capacity = 71;
/// Width of the date field.
constexpr std::size_t netmail_date_width = 20;
/// Where the replyTo word stands in the header.
constexpr std::size_t netmail_reply_to_offset = 184;

/// The header's fields, named as stored messages name them.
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

/// The little-endian 16-bit word at `offset` (`bytes` must hold two bytes there).
std::uint16_t netmail_header_word(const std::string& bytes, std::size_t offset);

/// Decodes the first 190 bytes (`bytes` must hold at least that many).
NetmailHeader decode_netmail_header(const std::string& bytes);

/// The 190 bytes of a header as write_netmail lays them out.
std::string encode_netmail_header(const NetmailHeader& header);
