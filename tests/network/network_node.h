// Three FidoNet nodes on one machine, each with brindlex, Debian's crashmail (the *.MSG netmail
// tosser) and binkd (the binkp mailer): directories, the settings of the three programs, and
// starting, polling and stopping the mailers. Everything talks over 127.0.0.1 only.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "robot/core/catalogue.h"
#include "tests/support/stored_message.h"
#include "tests/support/test_support.h"

namespace network {

/// The text of a handle in the shipped catalogue, formatted as brindlex formats it.
inline std::string msg(const std::string& handle, const std::vector<FormatArg>& args = {}) {
  std::string lf;
  for (char c : read_file(source_dir() + "/data/brindlex.msg"))
    if (c != '\r') lf += c;
  const std::string search = "\n" + handle + " \"";
  std::size_t at = lf.find(search);
  if (at == std::string::npos) return "<missing " + handle + ">";
  std::string text = lf.substr(at + search.size());
  text.resize(text.find("\"\n"));
  return args.empty() ? text : format_checked(text, args);
}

inline std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

/// The name in `dir` that equals `name` without regard to case ("" when there is none).
inline std::string find_name(const std::string& dir, const std::string& name) {
  for (const std::string& n : list_dir(dir))
    if (lower(n) == lower(name)) return n;
  return "";
}

/// How many names in `dir` equal `name` without regard to case.
inline std::size_t count_names(const std::string& dir, const std::string& name) {
  std::size_t n = 0;
  for (const std::string& entry : list_dir(dir))
    if (lower(entry) == lower(name)) ++n;
  return n;
}

/// The names in `dir` that end in `ext` (any case).
inline std::vector<std::string> names_ending(const std::string& dir, const std::string& ext) {
  std::vector<std::string> out;
  for (const std::string& n : list_dir(dir))
    if (n.size() > ext.size() && lower(n.substr(n.size() - ext.size())) == lower(ext))
      out.push_back(n);
  return out;
}

/// CR LF and lone CR (crashmail's line end) both become LF.
inline std::string unix_lines(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

/// The lines of a text file (CR LF or LF), without their line ends.
inline std::vector<std::string> file_lines(const std::string& path) {
  return lines_of(unix_lines(read_file(path)));
}

/// The lines of `lines` that start with `prefix` (any case).
inline std::vector<std::string> lines_starting(const std::vector<std::string>& lines,
                                               const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (lower(l.substr(0, prefix.size())) == lower(prefix)) out.push_back(l);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Processes: the binkd servers run in process groups of their own, die with the test process
// (PR_SET_PDEATHSIG) and are stopped by their id in the destructor and, should the test end
// through exit(), by an atexit handler.

inline std::vector<pid_t>& running_groups() {
  static std::vector<pid_t> groups;
  return groups;
}

/// True once the process has ended; it is not reaped yet, so its group id stays ours.
inline bool has_ended(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  return info.si_pid == pid;
}

/// Ends what is left of the group, then reaps its leader.
inline void reap_group(pid_t pid) {
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  auto& g = running_groups();
  g.erase(std::remove(g.begin(), g.end(), pid), g.end());
}

inline void stop_group(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  for (int i = 0; i < 50 && !has_ended(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  reap_group(pid);
}

inline void stop_all_groups() {
  std::vector<pid_t> copy = running_groups();
  for (pid_t p : copy) stop_group(p);
}

/// Starts a program in a process group of its own; its output goes to `output`.
inline pid_t spawn(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::string& output) {
  static bool registered = false;
  if (!registered) {
    std::atexit(stop_all_groups);
    registered = true;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int null_fd = open("/dev/null", O_RDONLY);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    if (null_fd >= 0) dup2(null_fd, 0);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  setpgid(pid, pid);
  running_groups().push_back(pid);
  return pid;
}

/// Waits for the process at most `seconds`; true when it ended (the group is gone either way).
inline bool wait_bounded(pid_t pid, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (has_ended(pid)) {
      reap_group(pid);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  stop_group(pid);
  return false;
}

/// A loopback port that was free a moment ago (binkd may still lose it to another program;
/// the caller then tries another).
inline int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) throw std::runtime_error("socket failed");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(s);
    throw std::runtime_error("no free loopback port");
  }
  close(s);
  return ntohs(a.sin_port);
}

inline bool have_program(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// ---------------------------------------------------------------------------------------------

/// One node: its directories, settings and mailer.
struct Node {
  char letter = 'a';        ///< a, b, c: also its directory under the network's root
  int number = 0;           ///< node number in net 5020
  std::string dir;          ///< host directory of the node
  std::string areas;        ///< the areas section of brindlex.ctl (LF line ends)
  bool outbound = false;    ///< brindlex.ctl names binkd's outbound (OUTBOUND)
  int port = 0;             ///< binkd's listening port
  pid_t server = -1;
  std::vector<int> akas;    ///< further node numbers in net 5020 that this node answers to

  std::string address() const { return "2:5020/" + std::to_string(number); }
  /// The main address first, then the AKAs.
  std::vector<std::string> addresses() const {
    std::vector<std::string> out{address()};
    for (int aka : akas) out.push_back("2:5020/" + std::to_string(aka));
    return out;
  }
  std::string name() const { return std::string(1, static_cast<char>(toupper(letter))); }
  std::string path(const std::string& rel) const { return dir + "/" + rel; }
  /// The binkley-style outbound name of this node: net and node in hexadecimal.
  std::string flow_base() const {
    char b[16];
    std::snprintf(b, sizeof b, "%04x%04x", 5020, number);
    return b;
  }
  std::string log() const { return read_file(path("brindlex.log")); }
};

/// The three secrets two linked nodes share: brindlex's (TIC Pw and robot requests), the
/// packet password of crashmail and the binkp session password of binkd.
inline std::string pair_tag(const Node& x, const Node& y) {
  return x.letter < y.letter ? x.name() + y.name() : y.name() + x.name();
}
inline std::string file_secret(const Node& x, const Node& y) { return "FILES" + pair_tag(x, y); }
inline std::string packet_secret(const Node& x, const Node& y) { return "PKT" + pair_tag(x, y); }
inline std::string session_secret(const Node& x, const Node& y) {
  return "BINK" + pair_tag(x, y);
}

/// The lines of every flow file (*.?lo) in the node's outbound that binkd has not sent yet
/// (binkd marks a sent line with '~' and deletes the file once all of it is sent).
inline std::vector<std::string> unsent_flow_lines(const Node& n) {
  std::vector<std::string> out;
  for (const std::string& name : list_dir(n.path("out"))) {
    const std::string ext = lower(name.size() > 4 ? name.substr(name.size() - 4) : "");
    if (ext.size() != 4 || ext[0] != '.' || ext.substr(2) != "lo") continue;
    for (const std::string& line : file_lines(n.path("out/" + name)))
      if (!line.empty() && line[0] != '~') out.push_back(name + ": " + line);
  }
  return out;
}

/// The result of one call of binkd as a client.
struct Poll {
  bool finished = false;  ///< binkd ended within the time allowed
  bool ok = false;        ///< its log says the session was done without error
  std::string log;        ///< what binkd logged for this call
};

/// The file in a network's root that names the test process owning it.
inline const char* const owner_file = "owner.pid";

/// Removes the node directories of test processes that were killed before they could clean up
/// (their owner file names a process that is gone). A directory without an owner file is
/// someone's kept network, or one being made right now: it stays.
inline void remove_orphaned_networks() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp", ec)) {
    const std::string dir = entry.path().string();
    if (entry.path().filename().string().rfind("bxn.", 0) != 0) continue;
    const std::string owner = read_file(dir + "/" + owner_file);
    const long pid = std::atol(owner.c_str());
    if (pid <= 0 || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
}

/// A = 2:5020/1, B = 2:5020/7, C = 2:5020/9; every two of them are links.
struct Network {
  std::string root;  ///< short on purpose: attach subjects must fit 71 characters
  std::string home;  ///< BRINDLEX_HOME of all three: catalogue, help, template, HATCH_ID.BAT
  std::vector<Node> nodes;

  Network() {
    char tmpl[] = "/tmp/bxn.XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    root = tmpl;
    remove_orphaned_networks();
    write_file(root + "/" + owner_file, std::to_string(getpid()) + "\n");
    home = root + "/home";
    nodes = {Node{'a', 1, root + "/a", "", false, 0, -1, {}},
             Node{'b', 7, root + "/b", "", false, 0, -1, {}},
             Node{'c', 9, root + "/c", "", false, 0, -1, {}}};
    make_dirs(home);
    for (const char* f : {"brindlex.msg", "Brindlex.hlp", "Brindlex.tpl"})
      write_file(home + "/" + f, read_file(source_dir() + "/data/" + f));
    // The sysop's unpack batch file: leaves the archive's FILE_ID.DIZ in the current directory.
    write_file(home + "/HATCH_ID.BAT",
               "#!/bin/sh\n# $1: the archive, $2: its extension\n"
               "unzip -o -j -qq -C \"$1\" FILE_ID.DIZ\n");
    for (Node& n : nodes)
      for (const char* sub : {"in", "insecure", "partial", "netmail", "out", "tmp", "bad", "pkt",
                              "files", "upload"})
        make_dirs(n.path(sub));
  }

  ~Network() {
    for (Node& n : nodes) stop_server(n);
    std::error_code ec;
    if (std::getenv("BRINDLEX_KEEP_NETWORK"))
      std::filesystem::remove(root + "/" + owner_file, ec);
    else
      std::filesystem::remove_all(root, ec);
  }
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  Node& operator[](char letter) { return nodes.at(static_cast<std::size_t>(letter - 'a')); }

  /// Writes brindlex.ctl, the password file and crashmail.prefs of every node.
  void write_settings() {
    for (Node& n : nodes) {
      std::string ctl = "; brindlex.ctl of node " + n.name() + "\n"
                        "Address " + n.address() + "\n";
      for (const std::string& aka : n.addresses())
        if (aka != n.address()) ctl += "AKA " + aka + "\n";
      ctl += "Sysop Sysop " + n.name() + "\n"
             "LogFile brindlex.log\nInbound in\nNetmail netmail\n"
             "Passwords passwords.lst\n";
      if (n.outbound) ctl += "Outbound out\n";
      write_file(n.path("brindlex.ctl"), crlf(ctl + "\n" + n.areas));
      std::string pw;
      for (Node& p : nodes)
        if (p.letter != n.letter)
          for (const std::string& address : p.addresses())
            pw += address + " " + file_secret(n, p) + "\n";
      write_file(n.path("passwords.lst"), crlf(pw));
      write_file(n.path("crashmail.prefs"), crashmail_prefs(n));
    }
  }

  std::string crashmail_prefs(const Node& n) const {
    const std::string& d = n.dir;
    const std::string aka = n.address() + ".0";
    // No MSG_HIGHWATER and no ALLOWKILLSENT: exported messages stay, marked Sent.
    std::string p = "SYSOP \"Sysop " + n.name() + "\"\n"
                    "LOGFILE \"" + d + "/crashmail.log\"\nLOGLEVEL 5\n"
                    "DUPEFILE \"" + d + "/crashmail.dupes\" 200\nDUPEMODE BAD\n"
                    "DEFAULTZONE 2\n"
                    "INBOUND \"" + d + "/in\"\nOUTBOUND \"" + d + "/out\"\n"
                    "TEMPDIR \"" + d + "/tmp\"\nCREATEPKTDIR \"" + d + "/tmp\"\n"
                    "PACKETDIR \"" + d + "/out\"\nSTATSFILE \"" + d + "/crashmail.stats\"\n"
                    "AKA " + aka + "\nDOMAIN \"FidoNet\"\n";
    for (const Node& l : nodes) {
      if (l.letter == n.letter) continue;
      p += "NODE " + l.address() + ".0 \"\" \"" + packet_secret(n, l) + "\"\n";
    }
    for (const Node& l : nodes) {
      if (l.letter == n.letter) continue;
      p += "ROUTE \"" + l.address() + ".0\" \"" + l.address() + ".0\" " + aka + "\n";
    }
    p += "NETMAIL \"NETMAIL\" " + aka + " MSG \"" + d + "/netmail\"\n"
         "AREA \"BAD\" " + aka + " MSG \"" + d + "/bad\"\n";
    return p;
  }

  void write_binkd_cfg(const Node& n) const {
    std::string c = "domain fidonet " + n.path("out") + " 2\naddress";
    for (const std::string& address : n.addresses()) c += " " + address + "@fidonet";
    c += "\nsysname \"Node " + n.name() + "\"\nsysop \"Sysop " + n.name() + "\"\n"
         "location \"Loopback\"\nnodeinfo 115200,TCP,BINKP\n"
         "log " + n.path("binkd.log") + "\nloglevel 4\nconlog 0\n"
         "listen 127.0.0.1:" + std::to_string(n.port) + "\n"
         "inbound " + n.path("in") + "\ninbound-nonsecure " + n.path("insecure") + "\n"
         "temp-inbound " + n.path("partial") + "\n"
         "timeout 30s\nconnect-timeout 10s\n";
    for (const Node& l : nodes) {
      if (l.letter == n.letter) continue;
      for (const std::string& address : l.addresses())
        c += "node " + address + "@fidonet 127.0.0.1:" + std::to_string(l.port) + " " +
             session_secret(n, l) + "\n";
    }
    write_file(n.path("binkd.cfg"), c);
  }

  /// Starts every node's binkd server; a port lost to someone else is replaced (bounded).
  /// Returns "" or what went wrong.
  std::string start_servers() {
    for (Node& n : nodes) n.port = free_port();
    for (Node& n : nodes) {
      std::string why;
      for (int attempt = 0; attempt < 5; ++attempt) {
        for (const Node& m : nodes) write_binkd_cfg(m);  // every peer must know the port
        why = start_server(n);
        if (why.empty()) break;
        n.port = free_port();
      }
      if (!why.empty()) return "binkd of node " + n.name() + ": " + why;
    }
    return "";
  }

  /// "" when the server listens on its port, else what its log said.
  std::string start_server(Node& n) {
    const std::string log_path = n.path("binkd.log");
    std::size_t from = read_file(log_path).size();
    n.server = spawn({"binkd", "-s", n.path("binkd.cfg")}, n.dir, n.path("binkd.out"));
    const std::string listening = "listen on 127.0.0.1:" + std::to_string(n.port);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      std::string log = read_file(log_path);
      log = log.size() > from ? log.substr(from) : "";
      if (log.find(listening) != std::string::npos) return "";
      bool ended = has_ended(n.server);
      // binkd -s logs "bind(): Address already in use" and ends, with exit code 0.
      if (ended || log.find("bind()") != std::string::npos) {
        stop_server(n);
        return "cannot listen on port " + std::to_string(n.port) + ": " + log;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop_server(n);
    return "not listening after 10 seconds";
  }

  void stop_server(Node& n) {
    if (n.server > 0) stop_group(n.server);
    n.server = -1;
  }

  /// `from` calls `to` once with binkd -p -P: both send what they hold for the other.
  Poll poll(Node& from, const Node& to) {
    const std::string log_path = from.path("binkd.log");
    std::size_t before = read_file(log_path).size();
    pid_t pid = spawn({"binkd", "-p", "-P", to.address(), from.path("binkd.cfg")}, from.dir,
                      from.path("binkd.out"));
    Poll p;
    p.finished = wait_bounded(pid, 60);
    std::string log = read_file(log_path);
    p.log = log.size() > before ? log.substr(before) : "";
    // binkd -p ends with 0 also when the call failed: only its log tells.
    p.ok = p.log.find("done (to " + to.address() + "@fidonet, OK") != std::string::npos;
    return p;
  }

  ProgramResult crashmail(const Node& n, std::vector<std::string> args) {
    ProgramRun r;
    r.program = "/usr/bin/crashmail";
    r.args = {"SETTINGS", n.path("crashmail.prefs")};
    r.args.insert(r.args.end(), args.begin(), args.end());
    r.cwd = n.dir;
    return run_program(r);
  }

  /// brindlex in the node's directory, as a sysop behind crashmail runs it.
  ProgramResult brindlex(const Node& n, std::vector<std::string> args,
                         const std::string& input = "") {
    ProgramRun r;
    r.program = brindlex_path();
    r.args = std::move(args);
    r.cwd = n.dir;
    r.input = input;
    r.env = {{"BRINDLEX_HOME", home}, {"BRINDLEX_LOWERCASE", "1"}, {"BRINDLEX_BUSY_WAIT", "5"}};
    return run_program(r);
  }

  /// The longest absolute path that brindlex may put into an attach subject or a flow file
  /// of this set-up: a file in an area or transit directory, or a TIC in a TICS directory.
  std::string longest_attach_path(const std::string& file_name) const {
    std::string longest;
    for (const Node& n : nodes)
      for (const std::string& rel : {"files/chain/" + file_name, "files/solo/" + file_name,
                                     "files/pair/" + file_name, "transit/" + file_name,
                                     std::string("tics/brdx7cff.tic")}) {
        std::string p = n.path(rel);
        if (p.size() > longest.size()) longest = p;
      }
    return longest;
  }
};

}  // namespace network
