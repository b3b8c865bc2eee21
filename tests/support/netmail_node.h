// A scratch node for the unit tests of writing stored messages, and the MSGID serial they carry.
#pragma once

#include <regex>
#include <string>

#include "robot/netmail/netmail.h"
#include "robot/netmail/netmail_run.h"
#include "tests/support/robot_fixtures.h"
#include "tests/support/test_support.h"

/// A node directory with a log and a netmail directory, and a run that writes there.
struct NetmailNode {
  TempDir dir;
  NetmailRecords run_records;
  NetmailRun& run = run_records.netmail;
  NetmailNode() {
    make_dirs(dir / "NETMAIL");
    run.base.settings.log_file = dir / "brindlex.log";
    run.base.settings.netmail_dir = dir.path + "/NETMAIL/";
    run.base.settings.home_dir = dir.path + "/";
  }
  std::string netmail(const std::string& name) const { return dir / ("NETMAIL/" + name); }
  std::string log() const { return read_file(dir / "brindlex.log"); }
  bool write(const std::string& text = "Hello\n", NetmailKind kind = NetmailKind::plain) {
    return write_netmail(run, "Brindlex", addr(2, 5020, 100, 0), "Someone", addr(2, 5020, 200, 0),
                         "Brindlex reply", text, kind);
  }
};

/// The MSGID serial of a stored message (its hex digits), "" when it has none.
inline std::string msgid_serial(const std::string& bytes) {
  std::smatch m;
  std::string text = stored_text_lf(bytes);
  static const std::regex msgid("\1MSGID [0-9:/.]+ ([0-9a-f]+)\n");
  if (!std::regex_search(text, m, msgid)) return "";
  return m[1];
}
