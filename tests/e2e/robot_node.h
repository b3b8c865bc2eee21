// A temporary node for the robot's end-to-end tests: brindlex.ctl, a password file, a netmail
// directory with requests written as another program writes them, and the replies decoded.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "robot/core/catalogue.h"
#include "robot/core/constants.h"
#include "tests/support/robot_fixtures.h"
#include "tests/support/test_support.h"

namespace robot_e2e {

inline const std::string test_template = "Template line one\nTemplate line two\n\n";
inline const std::string link_name = "Link Sysop";
inline const std::string link_text = "2:5020/200.0";
inline const std::string own_text = "2:5020/100.0";

/// The text of a handle in the shipped catalogue, formatted as brindlex formats it.
inline std::string msg(const std::string& handle, const std::vector<FormatArg>& args = {}) {
  std::string cat = read_file(source_dir() + "/data/brindlex.msg");
  std::string lf;
  for (char c : cat)
    if (c != '\r') lf += c;
  std::string search = "\n" + handle + " \"";
  std::size_t at = lf.find(search);
  if (at == std::string::npos) return "<missing " + handle + ">";
  std::string text = lf.substr(at + search.size());
  std::size_t end = text.find("\"\n");
  if (end != std::string::npos) text.resize(end);
  return args.empty() ? text : format_checked(text, args);
}

struct Reply {
  int number = 0;
  std::string from, to, subject, text;
  unsigned dest_net = 0, dest_node = 0, orig_net = 0, orig_node = 0;
};

/// A stored message: the 190-byte header, then the text as written.
inline std::string request_bytes(const std::string& text, const std::string& password,
                                 const std::string& to = "FileMgr", unsigned dest_node = 100,
                                 const std::string& from = link_name, unsigned orig_node = 200) {
  std::string h(190, '\0');
  h.replace(0, from.size(), from);
  h.replace(36, to.size(), to);
  h.replace(72, password.size(), password);
  h.replace(144, 19, "01 Jan 24  10:00:00");
  auto put = [&h](std::size_t off, unsigned v) {
    h[off] = static_cast<char>(v & 0xFF);
    h[off + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  put(166, dest_node);
  put(168, orig_node);
  put(172, 5020);
  put(174, 5020);
  put(176, 2);
  put(178, 2);
  put(186, 0x0101);
  return h + text;
}

struct RobotNode {
  TempDir dir;
  std::string globals;  ///< extra global lines (LF line ends)
  std::string areas;    ///< the areas section (LF line ends)
  std::string password = "secret";
  std::vector<std::pair<std::string, std::string>> env;  ///< set on top of BRINDLEX_HOME
  std::string program;                                    ///< the program run ("" brindlex)

  RobotNode() {
    make_dirs(dir / "NETMAIL");
    make_dirs(dir / "home");
    write_file(dir / "home/brindlex.msg", read_file(source_dir() + "/data/brindlex.msg"));
    write_file(dir / "home/Brindlex.hlp", read_file(source_dir() + "/data/Brindlex.hlp"));
    write_file(dir / "home/Brindlex.tpl", crlf(test_template));
  }

  std::string ctl_text() const {
    return crlf("ADDRESS 2:5020/100\nPASSWORDS passwords.lst\nNETMAIL NETMAIL\\\n"
                "LOGFILE brindlex.log\n" +
                globals) +
           crlf(areas);
  }

  /// Writes brindlex.ctl and the password file.
  void setup() {
    write_file(dir / "brindlex.ctl", ctl_text());
    write_file(dir / "passwords.lst", crlf("2:5020/200 " + password + "\n2:5020/300 other\n"));
  }

  void put_request(const std::string& name, const std::string& bytes) {
    write_file(dir / ("NETMAIL/" + name), bytes);
  }

  /// A request from the link with the given password (the right one by default).
  void request(const std::string& text, const std::string& pw = "secret",
               const std::string& name = "10.MSG") {
    put_request(name, request_bytes(text, pw));
  }

  ProgramResult run(const std::string& verb = "M", long long size_limit = -1) {
    ProgramRun r;
    r.program = program.empty() ? brindlex_path() : program;
    r.args = {verb};
    r.cwd = dir.path;
    r.env = {{"BRINDLEX_HOME", dir / "home"}};
    r.env.insert(r.env.end(), env.begin(), env.end());
    r.file_size_limit = size_limit;
    return run_program(r);
  }

  std::string ctl() const { return read_file(dir / "brindlex.ctl"); }
  std::string log() const { return read_file(dir / "brindlex.log"); }
  bool has(const std::string& name) const { return file_exists(dir / ("NETMAIL/" + name)); }

  /// Every stored message but `except`, decoded, in number order.
  std::vector<Reply> replies(const std::string& except = "10.MSG") const {
    std::vector<Reply> out;
    for (const StoredMessage& m : stored_messages(dir / "NETMAIL")) {
      if (m.name == except) continue;
      Reply r;
      r.number = std::atoi(m.name.c_str());
      r.from = m.header.fromUserName;
      r.to = m.header.toUserName;
      r.subject = m.header.subject;
      r.dest_node = m.header.destNode;
      r.orig_node = m.header.origNode;
      r.orig_net = m.header.origNet;
      r.dest_net = m.header.destNet;
      r.text = m.text;
      out.push_back(r);
    }
    return out;
  }

  /// The link lines of every area in brindlex.ctl, as "AREA: Keyword address".
  std::vector<std::string> links() const {
    std::vector<std::string> out;
    std::string area;
    for (const std::string& line : lines_of(ctl())) {
      std::string word = line.substr(0, line.find(' '));
      std::string lower = word;
      for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      if (lower == "free" || lower == "echo" || lower == "transit" || lower == "private")
        area = line.substr(word.size() + 1);
      else if (lower == "guest" || lower == "nomail" || lower == "rw" || lower == "ro" ||
               lower == "sleeping" || lower == "inactive")
        out.push_back(area + ": " + line);
    }
    return out;
  }
};

}  // namespace robot_e2e
