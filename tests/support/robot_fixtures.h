// Helpers shared by the robot's unit tests: addresses and the stored messages a run leaves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "robot/core/address.h"
#include "robot/core/catalogue.h"
#include "robot/netmail/netmail_run.h"
#include "robot/netmail/netmail.h"
#include "tests/support/stored_message.h"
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

/// A node whose program directory holds the test catalogue and (unless told otherwise) the
/// shipped reply template, for the reports and notes the netmail layer writes.
struct Station {
  TempDir dir;
  NetmailRecords run_records;
  NetmailRun& run = run_records.netmail;
  explicit Station(bool with_template = true) {
    make_dirs(dir / "home");
    make_dirs(dir / "NETMAIL");
    write_file(dir / "home/brindlex.msg",
               read_file(source_dir() + "/tests/fixtures/netmail/brindlex.msg"));
    if (with_template)
      write_file(dir / "home/Brindlex.tpl", read_file(source_dir() + "/data/Brindlex.tpl"));
    run.base.settings.home_dir = dir.path + "/home/";
    run.base.settings.log_file = dir / "brindlex.log";
    run.base.settings.netmail_dir = dir.path + "/NETMAIL/";
    run.base.settings.sysop_name = "Olga Sysop";
    EXPECT_TRUE(load_catalogue(run.base, "brindlex.msg"));
  }
  std::string log() const { return read_file(dir / "brindlex.log"); }
  std::vector<std::string> messages() const { return list_dir(dir / "NETMAIL"); }
};
