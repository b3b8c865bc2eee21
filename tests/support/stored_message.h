// The one decoder of stored messages (*.MSG) for every test.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "robot/core/constants.h"
#include "robot/netmail/netmail.h"
#include "tests/support/test_support.h"

/// One stored message as it lies in a netmail directory.
struct StoredMessage {
  std::string name;      ///< its file name
  std::string raw;       ///< the whole file
  NetmailHeader header;
  std::string kludges;   ///< the kludge lines (those starting with ^A), LF line ends
  std::string text;      ///< the text without kludge lines and tear line, LF line ends
};

/// Decodes the bytes of a stored message (a header of zeroes and no text when they are short).
inline StoredMessage decode_stored_message(const std::string& raw, const std::string& name = "") {
  StoredMessage m;
  m.name = name;
  m.raw = raw;
  if (raw.size() < netmail_header_size) return m;
  m.header = decode_netmail_header(raw);
  std::string lf;
  const std::string body = raw.substr(netmail_header_size);
  for (std::size_t i = 0; i < body.size(); ++i)
    if (!(body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n')) lf += body[i];
  for (std::size_t pos = 0; pos < lf.size();) {
    std::size_t end = lf.find('\n', pos);
    const bool has_end = end != std::string::npos;
    if (!has_end) end = lf.size();
    const std::string line = lf.substr(pos, end - pos) + (has_end ? "\n" : "");
    pos = has_end ? end + 1 : lf.size();
    (line[0] == '\1' ? m.kludges : m.text) += line;
  }
  const std::string tear = "--- " + program_name + " " + program_version + "\n";
  if (m.text.size() >= tear.size() &&
      m.text.compare(m.text.size() - tear.size(), tear.size(), tear) == 0)
    m.text.resize(m.text.size() - tear.size());
  return m;
}

/// Every stored message (*.MSG in any letter case) of a host directory, in number order.
inline std::vector<StoredMessage> stored_messages(const std::string& host_dir) {
  std::vector<std::pair<int, StoredMessage>> numbered;
  for (const std::string& name : list_dir(host_dir)) {
    if (name.size() < 4) continue;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext != ".MSG") continue;
    const std::string raw = read_file(host_dir + "/" + name);
    if (raw.size() < netmail_header_size) continue;
    numbered.emplace_back(std::atoi(name.c_str()), decode_stored_message(raw, name));
  }
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<StoredMessage> out;
  for (auto& n : numbered) out.push_back(std::move(n.second));
  return out;
}
