// Decoding and encoding the 190-byte header of a stored message.
#include "robot/netmail/netmail_header.h"

#include "robot/core/text.h"

namespace {

// Field offsets and widths of the stored-message header.
constexpr std::size_t from_offset = 0;
// Each offset is the one before plus that field's width: 0 + 36 = 36, 36 + 36 = 72, 72 + 72 = 144.
// The date's 20 bytes then end at 164, where the sixteen-bit words begin.
constexpr std::size_t to_offset = 36;
constexpr std::size_t name_width = netmail_name_capacity + 1;
constexpr std::size_t subject_offset = 72;
constexpr std::size_t subject_width = netmail_subject_capacity + 1;
constexpr std::size_t date_offset = 144;
constexpr std::size_t date_width = netmail_date_width;

constexpr std::size_t name_capacity = netmail_name_capacity;
constexpr std::size_t subject_capacity = netmail_subject_capacity;

// The low byte comes first, so 5020 (0x139C) is stored as 9C 13. The casts to unsigned char matter
// where char is signed: a plain 0x9C would widen to a negative int and fill the high byte with
// ones. The offset is not checked here.
std::uint16_t get_word(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

void put_word(std::string& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

// A NUL-terminated text of a fixed field; a field without its NUL gives at most `capacity`.
std::string get_text(const std::string& bytes, std::size_t offset, std::size_t width,
                     std::size_t capacity) {
  std::string text;
  // For names and the subject `capacity` is one less than `width`, so the field's last byte is
  // never taken as text. For the date the two are equal.
  for (std::size_t i = 0; i < width && text.size() < capacity; ++i) {
    char c = bytes[offset + i];
    if (c == '\0') break;
    text += c;
  }
  return text;
}

// Copies a text and its NUL into a field, never past the field.
void put_text(std::string& bytes, std::size_t offset, std::size_t width, const std::string& text) {
  // One byte is kept back for the NUL: 50 letters for a 36-byte field become 35, with the NUL at
  // byte 35 of the field.
  std::string cut = cut_text(text, width - 1);
  // As many bytes are replaced as are put in, so the string keeps its length and the later offsets
  // stay valid.
  bytes.replace(offset, cut.size(), cut);
  bytes[offset + cut.size()] = '\0';
}

}  // namespace

std::uint16_t netmail_header_word(const std::string& bytes, std::size_t offset) {
  return get_word(bytes, offset);
}

NetmailHeader decode_netmail_header(const std::string& bytes) {
  NetmailHeader h;
  // Guards all the unchecked reads below: a short input gives empty texts and zero words.
  if (bytes.size() < netmail_header_size) return h;
  h.fromUserName = get_text(bytes, from_offset, name_width, name_capacity);
  h.toUserName = get_text(bytes, to_offset, name_width, name_capacity);
  h.subject = get_text(bytes, subject_offset, subject_width, subject_capacity);
  h.DateTime = get_text(bytes, date_offset, date_width, date_width);
  h.timesRead = get_word(bytes, 164);
  h.destNode = get_word(bytes, 166);
  h.origNode = get_word(bytes, 168);
  h.cost = get_word(bytes, 170);
  h.origNet = get_word(bytes, 172);
  h.destNet = get_word(bytes, 174);
  h.destZone = get_word(bytes, 176);
  h.origZone = get_word(bytes, 178);
  h.destPoint = get_word(bytes, 180);
  h.origPoint = get_word(bytes, 182);
  h.replyTo = get_word(bytes, netmail_reply_to_offset);
  h.Attribute = get_word(bytes, 186);
  h.nextReply = get_word(bytes, 188);
  return h;
}

std::string encode_netmail_header(const NetmailHeader& h) {
  std::string bytes(netmail_header_size, '\0');
  // Blanks fill bytes 72 to 142 and byte 143 stays NUL. This must come before the subject is put
  // in, or it would wipe it out; "Brindlex reply" then leaves its NUL at byte 86 and blanks after
  // it.
  bytes.replace(subject_offset, subject_capacity, subject_capacity, ' ');
  put_text(bytes, from_offset, name_width, h.fromUserName);
  put_text(bytes, to_offset, name_width, h.toUserName);
  put_text(bytes, subject_offset, subject_width, h.subject);
  // The date may fill its whole field without a NUL, so it does not go through put_text, which
  // would cut it to 19 characters.
  std::string date = cut_text(h.DateTime, date_width);
  bytes.replace(date_offset, date.size(), date);
  put_word(bytes, 164, h.timesRead);
  put_word(bytes, 166, h.destNode);
  put_word(bytes, 168, h.origNode);
  put_word(bytes, 170, h.cost);
  put_word(bytes, 172, h.origNet);
  put_word(bytes, 174, h.destNet);
  put_word(bytes, 176, h.destZone);
  put_word(bytes, 178, h.origZone);
  put_word(bytes, 180, h.destPoint);
  put_word(bytes, 182, h.origPoint);
  put_word(bytes, netmail_reply_to_offset, h.replyTo);
  put_word(bytes, 186, h.Attribute);
  put_word(bytes, 188, h.nextReply);
  return bytes;
}
