// A small node for the crash tests: three TICs (two sent on to links, one creating an area) and
// a robot request (one of its areas passed on to the uplink), run by the brindlex built with
// fault points, and the checks of what every run must leave once the next one has finished
// its work.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "robot/netmail/netmail.h"
#include "tests/e2e/node.h"
#include "tests/e2e/robot_node.h"
#include "tests/e2e/toss_node.h"
#include "tests/support/test_support.h"

namespace crash_e2e {

using toss_e2e::TicSpec;
using toss_e2e::upper;

inline std::string faults_path() { return BRINDLEX_FAULTS_BIN; }

/// How the node reaches its links.
enum class Road { attach, outbound };

/// Shown by name in the test listing.
inline void PrintTo(Road road, std::ostream* os) {
  *os << (road == Road::attach ? "file attaches" : "OUTBOUND");
}

/// One file that must reach some links.
struct Expected {
  std::string file;
  std::string area;
  std::vector<unsigned> links;  ///< nodes of net 5020
};

inline const std::vector<Expected> expected_files = {
    {"NODE.ZIP", "NODELIST", {2, 4, 5}},  // 5 subscribes by the request, before the toss
    {"SOFT.ZIP", "SOFT", {1, 4}},
    {"NEW.ZIP", "NEWAREA", {}},           // the area is created for the uplink
    {"KEEP.ZIP", "SOFT", {4}},            // stored already, sent again on a %RESEND
};

/// The file that a %RESEND of 2:5020/4 asks for, and the name its requests come from.
inline const std::string resent_file = "KEEP.ZIP";
inline const std::string resend_sysop = "Resend Sysop";

inline const std::string crash_areas =
    "Echo NODELIST\n"
    "Path FILES\\NODELIST\\\n"
    "Rw 2:5020/1\n"
    "Rw 2:5020/2\n"
    "Ro 2:5020/4\n"
    "Echo SOFT\n"
    "Path FILES\\SOFT\\\n"
    "Rw 2:5020/2\n"
    "Ro 2:5020/4\n"
    "Ro 2:5020/1\n";

/// On the OUTBOUND road: a link that left its files uncollected, put to sleep by AutoSleep.
inline const std::string sleeper_area = "Echo QUIET\nPath FILES\\QUIET\\\nRw 2:5020/6\n";
inline const std::string sleeper_tic = "SLEEPER1.TIC";

inline const std::string crash_passwords =
    "2:5020/1 UPPW\n2:5020/2 LINKPW\n2:5020/4 ROPW\n2:5020/5 FIFTHPW\n2:5020/100 OWNPW\n";

/// Everything a directory tree holds: relative path -> bytes (directories end in '/').
inline void walk(const std::string& root, const std::string& rel,
                 std::map<std::string, std::string>& out) {
  DIR* d = opendir((root + "/" + rel).c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  for (const std::string& n : names) {
    const std::string path = rel.empty() ? n : rel + "/" + n;
    struct stat st{};
    if (stat((root + "/" + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      out[path + "/"] = "";
      walk(root, path, out);
    } else {
      out[path] = read_file(root + "/" + path);
    }
  }
}

/// Every stored file is announced into a file and by an echomail packet.
inline const std::string announce_lines =
    "Announce * File ANNOUNCE.TXT\nAnnounce * Echo FILES.ANN\nAnnouncePackets PKTS\\\n";

struct CrashNode {
  TempDir dir;
  Road road;

  explicit CrashNode(Road r) : road(r) {
    for (const char* sub : {"IN", "NETMAIL", "home", "FILES"}) make_dirs(dir / sub);
    if (road == Road::outbound) make_dirs(dir / "OUTB");
    make_dirs(dir / "PKTS");
    write_file(dir / "home/brindlex.msg", read_file(source_dir() + "/data/brindlex.msg"));
    write_file(dir / "home/Brindlex.tpl", crlf("Template line\n\n"));
    write_file(dir / "home/Brindlex.hlp", crlf("Help text\n"));
    std::string globals = road == Road::outbound ? "Outbound OUTB\\\nAutoSleep 10\n" : "";
    write_file(dir / "brindlex.ctl",
               crlf("Address 2:5020/100\nSysop Node Sysop\nPasswords passwords.lst\n"
                    "Netmail NETMAIL\\\nInbound IN\\\nLogFile brindlex.log\nUplink 2:5020/1\n"
                    "UplinkAreas 2:5020/1 uplink.na\n" + announce_lines +
                    globals + crash_areas + (road == Road::outbound ? sleeper_area : "")));
    if (road == Road::outbound) leave_uncollected();
    write_file(dir / "passwords.lst", crlf(crash_passwords));
    write_file(dir / "uplink.na", crlf("OFFERED  Offered by the uplink\n"));

    TicSpec t1;
    t1.file = "NODE.ZIP";
    t1.from = t1.origin = "2:5020/1";
    t1.pw = "UPPW";
    deliver("T1.TIC", t1, "nodelist bytes\n");
    TicSpec t2;
    t2.area = "SOFT";
    t2.file = "SOFT.ZIP";
    t2.desc = "Some software";
    deliver("T2.TIC", t2, "software bytes\n");
    TicSpec t3;
    t3.area = "NEWAREA";
    t3.file = "NEW.ZIP";
    t3.desc = "First file of a new area";
    t3.from = t3.origin = "2:5020/1";
    t3.pw = "UPPW";
    deliver("T3.TIC", t3, "new area bytes\n");

    make_dirs(dir / "FILES/SOFT");
    write_file(dir / ("FILES/SOFT/" + resent_file), "kept bytes\n");
    write_file(dir / "FILES/SOFT/FILES.BBS", crlf(resent_file + " Kept since long ago\n"));
    write_file(dir / "NETMAIL/4.MSG",
               robot_e2e::request_bytes("%RESEND " + resent_file + "\r", "ROPW", "FileMgr", 100,
                                        resend_sysop, 4));
    write_file(dir / "NETMAIL/2.MSG",
               robot_e2e::request_bytes("+NODELIST\r+OFFERED\r", "FIFTHPW", "FileMgr", 100,
                                        "Link Sysop", 5));
    // A request with a wrong password: its security-violation report and the day record
    // that keeps it to one a day.
    write_file(dir / "NETMAIL/3.MSG",
               robot_e2e::request_bytes("%LIST\r", "WRONGPW", "FileMgr", 100, "Ro Sysop", 4));
  }

  /// The sleeper's flow file names a file and its TIC, queued twenty days ago.
  void leave_uncollected() {
    const std::string file = dir / "FILES/QUIET/OLD.ZIP";
    const std::string tic = dir / ("TICS/" + sleeper_tic);
    write_file(file, "old bytes\n");
    write_file(tic, crlf("Area QUIET\nFile OLD.ZIP\nTo 2:5020/6\n"));
    const std::time_t when = std::time(nullptr) - 20 * 86400;
    const timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, tic.c_str(), times, 0);
    write_file(dir / "OUTB/139c0006.dlo", file + "\n^" + tic + "\n");
  }

  void deliver(const std::string& tic_name, const TicSpec& tic, const std::string& bytes) {
    write_file(dir / ("IN/" + tic.file), bytes);
    write_file(dir / ("IN/" + tic_name), tic.text());
  }

  /// Runs the faulty build with the given fault variables (none: an ordinary run).
  ProgramResult run(const std::vector<std::pair<std::string, std::string>>& faults = {},
                    const std::string& verb = "E") const {
    return run_args({verb}, faults);
  }

  /// Runs the faulty build with the given arguments and fault variables.
  ProgramResult run_args(
      const std::vector<std::string>& args,
      const std::vector<std::pair<std::string, std::string>>& faults = {}) const {
    ProgramRun r;
    r.program = faults_path();
    r.args = args;
    r.cwd = dir.path;
    r.env = {{"BRINDLEX_HOME", dir / "home"}, {"BRINDLEX_BUSY_WAIT", "0"},
             {"BRINDLEX_LOCK_WAIT", "30"}};
    r.env.insert(r.env.end(), faults.begin(), faults.end());
    return run_program(r);
  }

  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    walk(dir.path, "", out);
    return out;
  }

  /// The records of unfinished TICs that lie in TICS now.
  std::vector<std::string> records() const {
    std::vector<std::string> out;
    for (const std::string& n : list_dir(dir / "TICS"))
      if (upper(n).size() > 4 && upper(n).substr(n.size() - 4) == ".BXR") out.push_back(n);
    return out;
  }
};

/// The value of a TIC line with this keyword (any case), "" when there is none.
inline std::string tic_value(const std::string& tic_text, const std::string& keyword) {
  for (const std::string& line : lines_of(tic_text))
    if (line.size() > keyword.size() && upper(line.substr(0, keyword.size() + 1)) ==
                                            upper(keyword) + " ")
      return line.substr(keyword.size() + 1);
  return "";
}

/// What reached one link: the file sent with its TIC (counted by TICs that exist and name the
/// file and the link), and the file sent at all.
struct Delivery {
  int with_tic = 0;
  int file_sent = 0;
};

/// True when a TIC written for a link is whole: its lines end in CR LF and it names its area,
/// its file and the link it goes to.
inline bool whole_tic(const std::string& text) {
  return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0 &&
         !tic_value(text, "Area").empty() && !tic_value(text, "File").empty() &&
         !tic_value(text, "To").empty();
}

/// Deliveries by (node, file). `problems` gets every send that names a file that is gone or not
/// whole, every TIC named by two sends, and every TIC of TICS that nothing sends.
inline std::map<std::pair<unsigned, std::string>, Delivery> deliveries(
    const CrashNode& node, std::vector<std::string>& problems) {
  std::map<std::pair<unsigned, std::string>, Delivery> out;
  std::map<std::string, int> sent_tics;  // TICS names and how many sends name them
  auto count = [&](unsigned link, const std::string& path, bool is_tic, const std::string& by) {
    const std::string name = path.substr(path.rfind('/') + 1);
    struct stat st{};
    const bool exists = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!exists) {
      problems.push_back(by + " names " + name + ", which is gone");
      return;
    }
    if (!is_tic) {
      if (st.st_size == 0) problems.push_back(by + " names " + name + ", which is empty");
      ++out[{link, upper(name)}].file_sent;
      return;
    }
    if (++sent_tics[name] == 2) problems.push_back("two sends name the TIC " + name);
    const std::string text = read_file(path);
    if (!whole_tic(text)) {
      problems.push_back(by + " names " + name + ", which is not whole");
      return;
    }
    std::string to = tic_value(text, "To");
    if (to.size() > 2 && to.compare(to.size() - 2, 2, ".0") == 0) to.resize(to.size() - 2);
    if (to != "2:5020/" + std::to_string(link)) return;
    ++out[{link, upper(tic_value(text, "File"))}].with_tic;
  };
  const std::string tics_host = node.dir / "TICS/";
  if (node.road == Road::attach) {
    for (const StoredMessage& m : stored_messages(node.dir / "NETMAIL")) {
      const NetmailHeader& h = m.header;
      if ((h.Attribute & attribute_file_attached) == 0) continue;
      count(h.destNode, h.subject, h.subject.compare(0, tics_host.size(), tics_host) == 0,
            "an attach to 2:5020/" + std::to_string(h.destNode));
    }
  } else {
    // Flow files, and the queue of a link that was busy (it goes into the flow file next run).
    std::vector<std::pair<std::string, unsigned>> flows;
    for (const std::string& n : list_dir(node.dir / "OUTB"))
      if (n.size() > 4 && n.substr(n.size() - 4) == ".dlo")
        flows.emplace_back(node.dir / ("OUTB/" + n),
                           static_cast<unsigned>(std::strtoul(n.substr(4, 4).c_str(), nullptr, 16)));
    for (const std::string& n : list_dir(node.dir / "TICS"))
      if (n.size() > 8 && n.substr(n.size() - 8) == ".dlo.bxq")
        flows.emplace_back(node.dir / ("TICS/" + n),
                           static_cast<unsigned>(std::strtoul(n.substr(8, 4).c_str(), nullptr, 16)));
    for (const auto& [flow, link] : flows) {
      const std::string bytes = read_file(flow);
      const std::string by = flow.substr(flow.rfind('/') + 1);
      if (!bytes.empty() && bytes.back() != '\n') problems.push_back(by + " ends in a cut line");
      for (const std::string& line : lines_of(bytes)) {
        if (line.empty()) continue;
        if (line[0] == '^')
          count(link, line.substr(1), true, "a line of " + by);
        else
          count(link, line, false, "a line of " + by);
      }
    }
  }
  for (const std::string& n : list_dir(node.dir / "TICS"))
    if (upper(n).size() > 4 && upper(n).substr(n.size() - 4) == ".TIC" && !sent_tics.count(n))
      problems.push_back("nothing sends " + n + " of TICS");
  return out;
}

/// How often each file is listed in the covering notes to each link (OUTBOUND road):
/// (node, file) -> mentions.
inline std::map<std::pair<unsigned, std::string>, int> note_mentions(const CrashNode& node) {
  std::map<std::pair<unsigned, std::string>, int> out;
  for (const StoredMessage& m : stored_messages(node.dir / "NETMAIL")) {
    const NetmailHeader& h = m.header;
    if (h.toUserName != "Sysop" || (h.Attribute & attribute_file_attached) != 0) continue;
    for (const std::string& line : lines_of(m.text)) {
      const std::size_t in_area = line.find(" in area ");
      if (line.rfind("File ", 0) == 0 && in_area != std::string::npos)
        ++out[{h.destNode, line.substr(5, in_area - 5)}];
    }
  }
  return out;
}

/// Every guarantee a run must give once the run after it has ended: the problems found (none
/// when it is empty). Every message and flow or queue line names a whole file, no TIC is named
/// twice, every TIC of TICS is sent, nothing half written stays.
/// How often each file is announced: in ANNOUNCE.TXT and in the packets of PKTS.
inline std::map<std::string, std::pair<int, int>> announced_files(const CrashNode& node) {
  std::map<std::string, std::pair<int, int>> out;
  const auto count = [&out](const std::string& text, bool packet) {
    for (const std::string& line : lines_of(text))
      for (const Expected& e : expected_files)
        if (line.rfind("  " + e.file + "  ", 0) == 0)
          ++(packet ? out[e.file].second : out[e.file].first);
  };
  std::string file = read_file(node.dir / "ANNOUNCE.TXT");
  count(file, false);
  for (const std::string& n : list_dir(node.dir / "PKTS")) {
    std::string text = read_file(node.dir / ("PKTS/" + n));
    for (char& c : text)
      if (c == '\r') c = '\n';
    count(text, true);
  }
  return out;
}

inline std::vector<std::string> broken_guarantees(const CrashNode& node) {
  std::vector<std::string> problems;
  const auto sent = deliveries(node, problems);
  for (const Expected& e : expected_files) {
    for (unsigned link : e.links) {
      const auto it = sent.find({link, e.file});
      const Delivery d = it == sent.end() ? Delivery{} : it->second;
      if (d.with_tic < 1 || d.with_tic > 2 || d.file_sent < 1 || d.file_sent > 2)
        problems.push_back(e.file + " to 2:5020/" + std::to_string(link) + ": " +
                           std::to_string(d.with_tic) + " with its TIC, " +
                           std::to_string(d.file_sent) + " sent");
    }
  }
  if (node.road == Road::outbound) {
    // The sleeper: asleep in brindlex.ctl, told once or (killed before the write-back) twice,
    // and what waited for it still waits.
    const auto it = sent.find({6, "OLD.ZIP"});
    if (it == sent.end() || it->second.with_tic != 1 || it->second.file_sent != 1)
      problems.push_back("the lines waiting for 2:5020/6 are not as they were");
    const std::string text = read_file(node.dir / "brindlex.ctl");
    if (text.find("\r\nSleeping 2:5020/6.0\r\n") == std::string::npos ||
        text.find("\r\nRw 2:5020/6\r\n") != std::string::npos)
      problems.push_back("2:5020/6 does not sleep in brindlex.ctl");
    int told = 0;
    for (const StoredMessage& m : stored_messages(node.dir / "NETMAIL"))
      if (m.header.destNode == 6 && m.header.toUserName == "Sysop") ++told;
    if (told < 1 || told > 2) problems.push_back("2:5020/6 was told " + std::to_string(told) +
                                                 " times that it sleeps");
  }
  for (const auto& [key, d] : sent) {
    if (node.road == Road::outbound && key == std::pair<unsigned, std::string>{6, "OLD.ZIP"})
      continue;
    bool wanted = false;
    for (const Expected& e : expected_files)
      if (e.file == key.second &&
          std::find(e.links.begin(), e.links.end(), key.first) != e.links.end())
        wanted = true;
    if (!wanted) problems.push_back(key.second + " sent to 2:5020/" + std::to_string(key.first));
  }

  // Through OUTBOUND every file sent is listed in its link's notes, once (twice where a run
  // was stopped between writing a note and noting it written), and the journal is gone.
  if (node.road == Road::outbound) {
    const auto mentions = note_mentions(node);
    for (const Expected& e : expected_files) {
      for (unsigned link : e.links) {
        const auto it = mentions.find({link, e.file});
        const int n = it == mentions.end() ? 0 : it->second;
        if (n < 1 || n > 2)
          problems.push_back(e.file + " listed in notes to 2:5020/" + std::to_string(link) + " " +
                             std::to_string(n) + " times");
      }
    }
    for (const auto& [key, n] : mentions)
      if (sent.count(key) == 0)
        problems.push_back(key.second + " listed in a note to 2:5020/" +
                           std::to_string(key.first) + ", which was not sent it");
    for (const std::string& n : list_dir(node.dir / "TICS"))
      if (n == "notes.bxn") problems.push_back("the journal of covering notes is left in TICS");
  }

  // Announcements: each stored file once in the file and once in a packet (twice only where a
  // run was killed between writing one and noting it written), the file sent again never; the
  // journal is gone.
  const auto announced = announced_files(node);
  for (const Expected& e : expected_files) {
    const auto it = announced.find(e.file);
    const std::pair<int, int> n = it == announced.end() ? std::pair<int, int>{} : it->second;
    const bool again = e.file == resent_file;
    for (int times : {n.first, n.second})
      if (again ? times != 0 : times < 1 || times > 2)
        problems.push_back(e.file + " announced " + std::to_string(n.first) + " times in the file, " +
                           std::to_string(n.second) + " times in packets");
  }
  for (const std::string& n : list_dir(node.dir / "TICS"))
    if (n == "announce.bxa") problems.push_back("the journal of announcements is left in TICS");
  for (const std::string& n : list_dir(node.dir / "PKTS"))
    if (upper(n).size() != 12 || upper(n).substr(8) != ".PKT")
      problems.push_back("PKTS holds " + n);

  // Descriptions: each file once or twice in the list of its area.
  std::map<std::string, int> described;
  for (const auto& [path, bytes] : node.files()) {
    if (upper(path).size() < 9 || upper(path).substr(path.size() - 9) != "FILES.BBS") continue;
    for (const std::string& line : lines_of(bytes))
      for (const Expected& e : expected_files)
        if (line.compare(0, e.file.size(), e.file) == 0) ++described[e.file];
  }
  for (const Expected& e : expected_files)
    if (described[e.file] < 1 || described[e.file] > 2)
      problems.push_back(e.file + " described " + std::to_string(described[e.file]) + " times");

  const std::string ctl = read_file(node.dir / "brindlex.ctl");
  if (ctl.find("\r\nEcho NEWAREA\r\n") == std::string::npos)
    problems.push_back("the created area is not in brindlex.ctl");
  const std::size_t nodelist = ctl.find("Echo NODELIST\r\n");
  const std::size_t soft = ctl.find("Echo SOFT\r\n");
  std::size_t fifth = ctl.find("\r\nRo 2:5020/5\r\n", nodelist);
  if (fifth == std::string::npos) fifth = ctl.find("\r\nRo 2:5020/5.0\r\n", nodelist);
  if (nodelist == std::string::npos || fifth == std::string::npos || fifth > soft)
    problems.push_back("the subscription of 2:5020/5 is not in brindlex.ctl");

  // The area passed on: created with the requester connected, and asked of the uplink once, or
  // twice when a run was killed between asking and the write-back.
  if (ctl.find("\r\nEcho OFFERED\r\n") == std::string::npos ||
      ctl.find("\r\nRo 2:5020/5.0\r\n", ctl.find("\r\nEcho OFFERED\r\n")) == std::string::npos)
    problems.push_back("the area passed on is not in brindlex.ctl with its requester");
  int replies = 0, requests = 0, reports = 0, asked = 0, resend_replies = 0;
  for (const StoredMessage& m : stored_messages(node.dir / "NETMAIL")) {
    const NetmailHeader& h = m.header;
    if (h.toUserName == "Link Sysop") ++replies;
    if (h.toUserName == "FileMgr" && h.destNode == 100) ++requests;
    if (h.toUserName == "FileMgr" && h.destNode == 1) {
      ++asked;
      if (h.subject != "UPPW" || m.text != "+OFFERED\n")
        problems.push_back("the request to the uplink is not as it should be");
    }
    if (h.toUserName == "Ro Sysop") ++reports;
    if (h.toUserName == resend_sysop) ++resend_replies;
  }
  if (resend_replies < 1 || resend_replies > 2)
    problems.push_back("the %RESEND got " + std::to_string(resend_replies) + " replies");
  if (asked < 1 || asked > 2)
    problems.push_back("the uplink was asked " + std::to_string(asked) + " times");
  if (replies < 1 || replies > 2)
    problems.push_back("the request got " + std::to_string(replies) + " replies");
  // A killed run may lose the report, never send it twice in a day.
  if (reports > 1)
    problems.push_back("the refused request drew " + std::to_string(reports) + " reports");
  for (const auto& [path, bytes] : node.files())
    if (upper(path) == "BRINDLEX.SVR" && (bytes.empty() || bytes.back() != '\n'))
      problems.push_back("the day record of reports is not whole");
  if (requests != 0) problems.push_back("the request is still in the netmail directory");

  // The ledger: no line for a send that did not happen, and one for every send.
  std::set<std::pair<unsigned, std::string>> ledgered;
  for (const std::string& line : lines_of(read_file(node.dir / "TICS/ledger.bxl"))) {
    std::vector<std::string> f;
    for (std::size_t at = 0;;) {
      const std::size_t tab = line.find('\t', at);
      f.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (f.size() != 6 || f[1] != "sent" || f[4].rfind("2:5020/", 0) != 0) continue;
    const auto link = static_cast<unsigned>(std::strtoul(f[4].c_str() + 7, nullptr, 10));
    ledgered.insert({link, upper(f[3])});
    if (sent.count({link, upper(f[3])}) == 0)
      problems.push_back("the ledger says " + f[3] + " went to " + f[4] + ", which has it not");
  }
  for (const Expected& e : expected_files)
    for (unsigned link : e.links)
      if (ledgered.count({link, e.file}) == 0)
        problems.push_back("the ledger has no send of " + e.file + " to 2:5020/" +
                           std::to_string(link));

  if (!list_dir(node.dir / "IN").empty()) problems.push_back("the inbound is not empty");
  if (!node.records().empty()) problems.push_back("a record is left in TICS");
  for (const auto& [path, bytes] : node.files()) {
    if (path.find("/.brindlex-") != std::string::npos || path.rfind(".brindlex-", 0) == 0)
      problems.push_back("temporary file " + path + " left");
    if (upper(path).size() > 4 && upper(path).substr(path.size() - 4) == ".TIC" &&
        !whole_tic(bytes))
      problems.push_back("the TIC " + path + " is not whole");
  }
  return problems;
}

/// The numbers and kinds of the file-changing operations of a traced run.
inline std::vector<std::pair<long long, std::string>> traced_ops(const std::string& trace) {
  std::vector<std::pair<long long, std::string>> ops;
  for (const std::string& line : lines_of(trace)) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    const std::size_t second = line.find(' ', blank + 1);
    ops.emplace_back(std::atoll(line.c_str()), line.substr(blank + 1, second - blank - 1));
  }
  return ops;
}

}  // namespace crash_e2e
