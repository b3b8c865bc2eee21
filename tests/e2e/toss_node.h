// A temporary node for the toss tests: brindlex.ctl with a few areas and links, a password
// file, an inbound that TICs and their files are delivered into, and what the run leaves
// behind read back: log lines, the stored messages decoded, the directories listed.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "robot/netmail/netmail.h"
#include "tests/e2e/node.h"
#include "tests/e2e/robot_node.h"
#include "tests/support/test_support.h"

namespace toss_e2e {

using robot_e2e::msg;

/// brindlex's own CRC, bit by bit: register from 0, reflected polynomial, no final inversion.
inline std::uint32_t own_crc(const std::string& bytes) {
  std::uint32_t reg = 0;
  for (unsigned char c : bytes) {
    reg ^= c;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return reg;
}

/// The CRC-32 of ZIP: the same register started at all ones and inverted at the end.
inline std::uint32_t zip_crc(const std::string& bytes) {
  std::uint32_t reg = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    reg ^= c;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return ~reg;
}

inline std::string hex(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%X", value);
  return buffer;
}

inline std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

/// The fields of an inbound TIC, written as another system's robot writes them.
struct TicSpec {
  std::string area = "NODELIST";
  std::string file = "NODE.ZIP";
  std::string origin = "2:5020/2";
  std::string from = "2:5020/2";
  std::string to = "2:5020/100";
  std::string desc = "Nodelist of this week";
  std::string crc;                  ///< no Crc line when empty
  std::string replaces;             ///< no Replaces line when empty
  std::string pw = "LINKPW";
  bool with_pw = true;
  std::vector<std::string> extra;   ///< further lines, as written

  std::string text() const {
    std::string t = "Area " + area + "\r\nOrigin " + origin + "\r\nFrom " + from + "\r\nTo " +
                    to + "\r\nFile " + file + "\r\n";
    if (!replaces.empty()) t += "Replaces " + replaces + "\r\n";
    t += "Desc " + desc + "\r\n";
    for (const std::string& line : extra) t += line + "\r\n";
    // The sender has seen it, and stamped its Path.
    t += "Path " + from + " 1700000000 Tue Nov 14 22:13:20 2023 UTC\r\nSeenBy " + from + "\r\n";
    if (!crc.empty()) t += "Crc " + crc + "\r\n";
    if (with_pw) t += "Pw " + pw + "\r\n";
    return t;
  }
};

/// One stored message as the robot wrote it.
/// A stored message of the node.
using Mail = StoredMessage;

inline const std::string sysop_name = "Node Sysop";

inline const std::string default_passwords =
    "2:5020/1 UPPW\n"
    "2:5020/2 LINKPW\n"
    "2:5020/3 SLEEPPW\n"
    "2:5020/4 ROPW\n"
    "2:5020/5 FIFTHPW\n"
    "2:5020/100 OWNPW\n"
    "1:463/58 ZONEONEPW\n"
    "1:463/59 OTHERPW\n";

/// NODELIST: links 1 and 2 send, 4 only receives, 3 sleeps. BIGFILES passes files on only.
inline const std::string default_areas =
    "Echo NODELIST\n"
    "Desc Nodelists of the zone\n"
    "Path FILES\\NODELIST\\\n"
    "Rw 2:5020/1\n"
    "Rw 2:5020/2\n"
    "Ro 2:5020/4\n"
    "Sleeping 2:5020/3\n"
    "Transit BIGFILES\n"
    "Desc Large files passed on\n"
    "Rw 2:5020/2\n"
    "Ro 2:5020/4\n";

struct TossNode {
  TempDir dir;
  std::string globals;                 ///< extra global lines (LF line ends)
  std::string areas = default_areas;   ///< the areas section (LF line ends)
  std::string passwords = default_passwords;
  std::vector<std::pair<std::string, std::string>> env;
  std::string program;  ///< the program run ("" brindlex)

  TossNode() {
    for (const char* sub : {"IN", "NETMAIL", "home", "FILES"}) make_dirs(dir / sub);
    write_file(dir / "home/brindlex.msg", read_file(source_dir() + "/data/brindlex.msg"));
    write_file(dir / "home/Brindlex.tpl", crlf("Template line\n\n"));
  }

  std::string ctl_text() const {
    return crlf("Address 2:5020/100\nAka 1:463/50\nSysop " + sysop_name +
                "\nPasswords passwords.lst\nNetmail NETMAIL\\\nInbound IN\\\n"
                "LogFile brindlex.log\nUplink 2:5020/1\n" + globals + areas);
  }

  /// Writes brindlex.ctl and the password file.
  void setup() {
    write_file(dir / "brindlex.ctl", ctl_text());
    write_file(dir / "passwords.lst", crlf(passwords));
  }

  /// Puts a TIC and (unless `bytes` is null) its file into the inbound, under the names given.
  void deliver(const std::string& tic_name, const TicSpec& tic, const std::string* bytes,
               const std::string& file_name = "") {
    if (bytes != nullptr) write_file(dir / ("IN/" + (file_name.empty() ? tic.file : file_name)), *bytes);
    write_file(dir / ("IN/" + tic_name), tic.text());
  }

  ProgramResult run(const std::string& verb = "F") const {
    ProgramRun r;
    r.program = program.empty() ? brindlex_path() : program;
    r.args = {verb};
    r.cwd = dir.path;
    r.env = {{"BRINDLEX_HOME", dir / "home"}};
    r.env.insert(r.env.end(), env.begin(), env.end());
    return run_program(r);
  }

  std::string ctl() const { return read_file(dir / "brindlex.ctl"); }
  std::vector<std::string> log() const { return lines_of(read_file(dir / "brindlex.log")); }

  bool logged(const std::string& line) const {
    for (const std::string& l : log())
      if (l == line) return true;
    return false;
  }

  /// True when some log line holds `part`.
  bool logged_part(const std::string& part) const {
    for (const std::string& l : log())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  /// The names in a directory of the node. The record of tossed files that the dupe check keeps
  /// in TICS is left out: it is no TIC, and the tests that look at it read it by name.
  std::vector<std::string> list(const std::string& sub) const {
    std::vector<std::string> names = list_dir(dir / sub);
    std::erase(names, std::string("tossed.bxd"));
    std::erase(names, std::string("ledger.bxl"));
    return names;
  }

  /// Every stored message, in number order.
  std::vector<Mail> mails() const { return stored_messages(dir / "NETMAIL"); }

  /// The notes to the sysop, in order.
  std::vector<Mail> notes() const {
    std::vector<Mail> out;
    for (const Mail& m : mails())
      if (m.header.toUserName == sysop_name) out.push_back(m);
    return out;
  }

  /// The file attaches sent to node 2:5020/<node> (both kinds), in order.
  std::vector<Mail> attaches_to(unsigned node, unsigned net = 5020) const {
    std::vector<Mail> out;
    for (const Mail& m : mails())
      if ((m.header.Attribute & attribute_file_attached) != 0 && m.header.destNode == node &&
          m.header.destNet == net)
        out.push_back(m);
    return out;
  }

  /// The security-violation reports written to "Sysop" at some link.
  std::vector<Mail> violations() const {
    std::vector<Mail> out;
    for (const Mail& m : mails())
      if (m.header.toUserName == "Sysop" && (m.header.Attribute & attribute_file_attached) == 0) out.push_back(m);
    return out;
  }
};

}  // namespace toss_e2e
