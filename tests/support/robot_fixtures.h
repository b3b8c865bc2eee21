// Helpers shared by the robot's unit tests: addresses and the stored messages a run leaves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "robot/core/address.h"
#include "robot/netmail/netmail.h"
#include "tests/support/test_support.h"

/// The address zone:net/node.point.
inline FidoAddress addr(int zone, int net, int node, int point = 0) {
  FidoAddress a;
  a.zone = static_cast<std::int16_t>(zone);
  a.net = static_cast<std::int16_t>(net);
  a.node = static_cast<std::int16_t>(node);
  a.point = static_cast<std::int16_t>(point);
  return a;
}

/// The text with each CR LF turned into LF (a CR alone stays).
inline std::string lf_line_ends(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

/// The text of a stored message (everything after its header) with LF line ends.
inline std::string stored_text_lf(const std::string& bytes) {
  return bytes.size() <= netmail_header_size ? "" : lf_line_ends(bytes.substr(netmail_header_size));
}

/// One stored message as it lies in a netmail directory.
struct StoredMessage {
  std::string name;
  NetmailHeader header;
  std::string body;  ///< everything after the header, as stored
};

/// Every stored message of the host directory, in number order.
inline std::vector<StoredMessage> stored_messages(const std::string& host_dir) {
  std::vector<std::string> names = list_dir(host_dir);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a) < std::stoi(b);
  });
  std::vector<StoredMessage> out;
  for (const std::string& name : names) {
    const std::string bytes = read_file(host_dir + "/" + name);
    out.push_back({name, decode_netmail_header(bytes), bytes.substr(netmail_header_size)});
  }
  return out;
}
