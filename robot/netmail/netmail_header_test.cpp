// The stored-message header: its attribute bits and its 190-byte layout.
#include "robot/netmail/netmail_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

// The one place that holds the FTS-0001 values as numbers: every other test uses the names.
TEST(NetmailHeader, AttributeBitsAreThoseOfFts0001) {
  const struct {
    std::uint16_t named;
    std::uint16_t value;
  } rows[] = {
      {attribute_file_attached, 0x0010},
      {attribute_kill_sent, 0x0080},
      {attribute_local, 0x0100},
  };
  for (const auto& r : rows) EXPECT_EQ(r.named, r.value);
}

TEST(NetmailHeader, EncodedHeaderDecodesToTheSameFields) {
  NetmailHeader h;
  h.fromUserName = "Brindlex";
  h.toUserName = "Olga Sysop";
  h.subject = "C:\\FILES\\X.ZIP";
  // Exactly 20 characters with the closing blank, so the date field is full and has no NUL to end
  // it.
  h.DateTime = "05 Jan 27  02:53:07 ";
  h.timesRead = 1;
  h.destNode = 2;
  h.origNode = 3;
  h.cost = 4;
  // 5020 has the low byte 0x9C, above 0x7F, so a sign-extended byte would show up here as a wrong
  // number.
  h.origNet = 5020;
  h.destNet = 463;
  h.destZone = 2;
  h.origZone = 3;
  h.destPoint = 7;
  // The largest word, with both bytes 0xFF.
  h.origPoint = 65535;
  h.replyTo = 40;
  h.Attribute = attribute_local | attribute_kill_sent;
  h.nextReply = 9;
  const std::string bytes = encode_netmail_header(h);
  ASSERT_EQ(bytes.size(), netmail_header_size);
  // The round trip only compares the encoder with the decoder. This reads replyTo straight from
  // bytes 184 and 185 and so ties it to its place in the layout.
  EXPECT_EQ(netmail_header_word(bytes, netmail_reply_to_offset), 40u);
  const NetmailHeader d = decode_netmail_header(bytes);
  EXPECT_EQ(d.fromUserName, h.fromUserName);
  EXPECT_EQ(d.toUserName, h.toUserName);
  EXPECT_EQ(d.subject, h.subject);
  EXPECT_EQ(d.DateTime, h.DateTime);
  // The first element spells out std::pair because the list's element type is deduced from it; the
  // bare braces after it then convert to that type.
  for (const auto& [got, want] :
       {std::pair{d.timesRead, h.timesRead}, {d.destNode, h.destNode}, {d.origNode, h.origNode},
        {d.cost, h.cost}, {d.origNet, h.origNet}, {d.destNet, h.destNet},
        {d.destZone, h.destZone}, {d.origZone, h.origZone}, {d.destPoint, h.destPoint},
        {d.origPoint, h.origPoint}, {d.replyTo, h.replyTo}, {d.Attribute, h.Attribute},
        {d.nextReply, h.nextReply}})
    EXPECT_EQ(got, want);
}

TEST(NetmailHeader, TextsLongerThanTheirFieldsAreCutAndEndInNul) {
  NetmailHeader h;
  // Both texts are longer than their fields hold: 50 against 35 and 90 against 71.
  h.fromUserName = std::string(50, 'f');
  h.subject = std::string(90, 's');
  const std::string bytes = encode_netmail_header(h);
  ASSERT_EQ(bytes.size(), netmail_header_size);
  // Byte 35 is the last of the From field. A name that ran over it would join with the To name,
  // which starts at byte 36.
  EXPECT_EQ(bytes[netmail_name_capacity], '\0');
  const NetmailHeader d = decode_netmail_header(bytes);
  EXPECT_EQ(d.fromUserName, std::string(netmail_name_capacity, 'f'));
  EXPECT_EQ(d.subject, std::string(netmail_subject_capacity, 's'));
  // A header shorter than 190 bytes decodes to an empty one.
  EXPECT_EQ(decode_netmail_header(bytes.substr(0, 189)).fromUserName, "");
}

}  // namespace
