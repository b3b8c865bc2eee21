// The floor of a toss: the file work of `brindlex F` on a node made by bench/gen_node.py or
// bench/gen_hub.py, done with plain POSIX calls and nothing else, so that a toss can be timed
// against the least that its work costs. No records, no dupe list, no checks beyond the
// password and the CRC. With Outbound in brindlex.ctl the links get flow lines (under the
// mailer's busy flag) and, at the end of the run, one note each listing their files.
//
//   toss_floor [--syncfs-every N] [--home DIR] [NODE]
//
// NODE (default ".") holds brindlex.ctl; DIR holds Brindlex.tpl, the text of covering notes.
// --syncfs-every N flushes the file system once per N TICs before their inbound TICs go.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Reads a node's configuration, then takes the inbound TICs in name order: checks area, password
// and CRC, moves the named file into its area and writes one TIC and two messages for each link
// but the sender. open_floor has to run first, since it fills the Floor whose descriptors and
// counters toss_one uses and advances. Inbound TICs are deleted by the flush in main, after their
// output is written; a TIC that fails a check stays. die ends the program with status 2 and prints
// errno, so it must directly follow the failed call.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "toss_floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool ends_with_ci(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  // Only s is folded, so tail must be given in upper case; the length test comes first because
  // s.size() - n would wrap for a shorter name.
  return s.size() >= n && upper(s.substr(s.size() - n)) == tail;
}

// ---------------------------------------------------------------- CRC-32, eight bytes a step

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

// Table 0 holds the CRC step for one byte, worked out bit by bit. Table k holds the effect of the
// same byte once k zero bytes have followed it, derived from table k - 1, which lets crc_update
// look up eight bytes independently and XOR the results.
Tables make_tables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (int k = 1; k < 8; ++k)
    for (int i = 0; i < 256; ++i) t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
  return t;
}

const Tables tables = make_tables();

std::uint32_t crc_update(std::uint32_t crc, const unsigned char* p, std::size_t n) {
  // Inverting on entry and again on return cancels between calls, so a file can be fed in pieces:
  // start with 0 and pass each result to the next call.
  crc = ~crc;
  for (; n >= 8; n -= 8, p += 8) {
    // The running value is folded into the first four bytes. Byte 0 has seven bytes after it in
    // the step and so uses table 7; byte 7 uses table 0. Assembling by shifts makes the host's
    // byte order irrelevant, and p[3] is widened first because an int shifted by 24 could reach
    // the sign bit. 20 bytes take two such steps and four turns of the loop below.
    const std::uint32_t lo = (p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24) ^ crc;
    crc = tables[7][lo & 0xFF] ^ tables[6][(lo >> 8) & 0xFF] ^ tables[5][(lo >> 16) & 0xFF] ^
          tables[4][lo >> 24] ^ tables[3][p[4]] ^ tables[2][p[5]] ^ tables[1][p[6]] ^
          tables[0][p[7]];
  }
  while (n-- > 0) crc = tables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// ---------------------------------------------------------------- files

std::string read_at(int dir, const std::string& name) {
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) die("open " + name);
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) die("read " + name);
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return out;
}

void write_all(int fd, const std::string& data, const std::string& name) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      die("write " + name);
    }
    done += static_cast<std::size_t>(n);
  }
}

/// The CRC-32 of a file, and its size.
std::uint32_t file_crc(int dir, const std::string& name, long long& size) {
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) die("open " + name);
  static unsigned char buf[65536];
  std::uint32_t crc = 0;
  size = 0;
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) die("read " + name);
    if (n == 0) break;
    size += n;
    crc = crc_update(crc, buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return crc;
}

/// The names of a directory, one listing.
std::vector<std::string> list_dir(int dir) {
  // closedir also closes the descriptor given to fdopendir, so a second one is opened and the
  // caller's dir stays usable.
  const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) die("open directory");
  DIR* d = fdopendir(fd);
  if (!d) die("fdopendir");
  std::vector<std::string> names;
  while (const dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  closedir(d);
  return names;
}

int open_dir(int at, const std::string& path) {
  const int fd = openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) die("open directory " + path);
  return fd;
}

/// A DOS path of brindlex.ctl as a relative host path without a trailing slash.
std::string host_path(std::string dos) {
  std::replace(dos.begin(), dos.end(), '\\', '/');
  while (dos.size() > 1 && dos.back() == '/') dos.pop_back();
  return dos;
}

// ---------------------------------------------------------------- configuration

struct Area {
  std::string tag, path, desc;
  std::vector<std::string> links;  // Rw then Ro, as written
  // -1 until toss_one first delivers into the area, then kept open for the rest of the run, so
  // later files need no new open.
  int dir = -1;
  int bbs = -1;  // FILES.BBS, opened at its first line
};

struct Node {
  std::string own, log = "brindlex.log", inbound = "IN", netmail = "NETMAIL", passwords;
  std::string outbound;  // "" sends by file attach
  std::map<std::string, Area> areas;            // by upper-case tag
  std::map<std::string, std::string> password;  // by address
};

/// "Keyword value" of one line, without the comment; false for an empty line.
bool split_line(std::string line, std::string& key, std::string& value) {
  // The comment is cut before trimming, so the blanks in front of it go too: "Inbound IN ; mail"
  // gives INBOUND and IN. A line that starts with a blank has an empty key and is reported as
  // empty.
  const std::size_t semi = line.find(';');
  if (semi != std::string::npos) line.resize(semi);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.pop_back();
  const std::size_t blank = line.find_first_of(" \t");
  key = upper(line.substr(0, blank));
  value.clear();
  if (blank != std::string::npos) {
    const std::size_t start = line.find_first_not_of(" \t", blank);
    if (start != std::string::npos) value = line.substr(start);
  }
  return !key.empty();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

Node read_node(int root) {
  Node node;
  Area* area = nullptr;
  std::string key, value;
  for (const std::string& line : lines_of(read_at(root, "brindlex.ctl"))) {
    if (!split_line(line, key, value)) continue;
    if (key == "ECHO" || key == "FREE" || key == "TRANSIT" || key == "PRIVATE") {
      area = &node.areas[upper(value)];
      area->tag = value;
    } else if (area != nullptr) {
      if (key == "PATH") area->path = host_path(value);
      else if (key == "DESC") area->desc = value;
      else if (key == "RW" || key == "RO") area->links.push_back(value);
    } else if (key == "ADDRESS" && node.own.empty()) node.own = value;
    else if (key == "LOGFILE") node.log = host_path(value);
    else if (key == "INBOUND") node.inbound = host_path(value);
    else if (key == "NETMAIL") node.netmail = host_path(value);
    else if (key == "PASSWORDS") node.passwords = host_path(value);
    else if (key == "OUTBOUND") node.outbound = host_path(value);
  }
  if (!node.passwords.empty())
    for (const std::string& line : lines_of(read_at(root, node.passwords)))
      if (split_line(line, key, value)) node.password[key] = value;
  return node;
}

// ---------------------------------------------------------------- stored messages

struct Address {
  int zone = 0, net = 0, node = 0;
};

Address parse_address(const std::string& text) {
  Address a;
  // Parts that do not parse stay 0, and reading stops after the node: 2:5020/100.5 gives 2, 5020
  // and 100.
  std::sscanf(text.c_str(), "%d:%d/%d", &a.zone, &a.net, &a.node);
  return a;
}

void put_text(std::string& h, std::size_t at, std::size_t width, const std::string& text) {
  // Replaces as many bytes as it puts in, so the header keeps its 190 bytes and later offsets
  // hold. At most width - 1 are copied, 35 for a 36-byte field, which leaves a closing zero.
  h.replace(at, std::min(text.size(), width - 1), text, 0, width - 1);
}

void put_word(std::string& h, std::size_t at, int value) {
  // Low byte first on every host: 5020 is 0x139C and is stored as 9C 13.
  h[at] = static_cast<char>(value & 0xFF);
  h[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

enum class Flags { none, attach, attach_kill };

/// A message from the robot to the link's sysop: the 190-byte header, kludges and text.
std::string message(const Address& from, const Address& to, const std::string& subject,
                    const std::string& text, const std::string& date, Flags flags,
                    unsigned long serial) {
  std::string m(190, '\0');
  put_text(m, 0, 36, "Brindlex");
  put_text(m, 36, 36, "Sysop");
  put_text(m, 72, 72, subject);
  m.replace(144, date.size(), date);
  put_word(m, 166, to.node);
  put_word(m, 168, from.node);
  put_word(m, 172, from.net);
  put_word(m, 174, to.net);
  put_word(m, 176, to.zone);
  put_word(m, 178, from.zone);
  put_word(m, 186, 0x0100 | 0x0080 | (flags == Flags::none ? 0 : 0x0010));
  char k[160];
  std::snprintf(k, sizeof k, "\1INTL %d:%d/%d %d:%d/%d\r\n\1MSGID %d:%d/%d.0 %lx\r\n",
                to.zone, to.net, to.node, from.zone, from.net, from.node, from.zone, from.net,
                from.node, serial);
  m += k;
  if (flags == Flags::attach) m += "\1FLAGS DIR\r\n";
  if (flags == Flags::attach_kill) m += "\1FLAGS DIR KFS\r\n";
  m += "\1PID toss_floor\r\n";
  m += text;
  m += "--- toss_floor\r\n";
  return m;
}

/// The notes' template, as DOS text (CR LF).
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
    out += c;
  }
  return out;
}

struct Writer {
  int netmail = -1, tics = -1;
  int next_msg = 2;
  unsigned next_tic = 0;
  unsigned long serial = 0;
  int temp = 0;
  const long pid = static_cast<long>(getpid());
  std::string tics_host;  // absolute, for the TIC attach's subject

  /// Writes the message under a temporary name, then gives it the next free number.
  void store(const std::string& bytes) {
    // The dot keeps list_dir from returning an unfinished message; pid and temp keep the name
    // apart from those of other running processes and of earlier calls.
    const std::string tmp = ".floor" + std::to_string(pid) + "." + std::to_string(temp++);
    const int fd = openat(netmail, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) die("create " + tmp);
    write_all(fd, bytes, tmp);
    close(fd);
    for (;; ++next_msg) {
      const std::string name = std::to_string(next_msg) + ".MSG";
      // Renaming without replacement claims the number in one step: if the name exists, the call
      // fails with EEXIST and the next number is tried. The message appears under its .MSG name
      // only when complete.
      if (renameat2(netmail, tmp.c_str(), netmail, name.c_str(), RENAME_NOREPLACE) == 0) break;
      if (errno != EEXIST) die("rename " + name);
    }
    ++next_msg;
  }

  /// Writes the TIC under the next free BRDXnnnn.TIC name; gives that name.
  std::string tic(const std::string& text) {
    for (;; ++next_tic) {
      char name[16];
      // The mask holds the number to four hex digits, so the longest name, BRDXFFFF.TIC, has 12
      // characters. O_EXCL below makes a taken name fail with EEXIST instead of being overwritten.
      std::snprintf(name, sizeof name, "BRDX%X.TIC", next_tic & 0xFFFFu);
      const int fd = openat(tics, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        die(std::string("create ") + name);
      }
      write_all(fd, text, name);
      close(fd);
      ++next_tic;
      return name;
    }
  }
};

/// The highest message number of the netmail directory, one listing.
int highest_message(int netmail) {
  // Starting from 1 makes 2 the first number used in an empty directory. Names that do not begin
  // with a number count as 0 and change nothing.
  int highest = 1;
  for (const std::string& name : list_dir(netmail)) {
    if (!ends_with_ci(name, ".MSG")) continue;
    const int n = std::atoi(name.c_str());
    if (n > highest) highest = n;
  }
  return highest;
}

/// Value of the first "Key value" line of a TIC, or "".
struct Tic {
  std::vector<std::string> lines;
  std::string area, file, from, pw, desc;
  std::uint32_t crc = 0;
  bool has_crc = false;
};

// The lines are kept whole beside the parsed values, because links_tic_text passes on keywords
// that are not picked out here. A keyword that repeats overwrites its earlier value.
Tic parse_tic(const std::string& text) {
  Tic t;
  t.lines = lines_of(text);
  std::string key, value;
  for (const std::string& line : t.lines) {
    if (!split_line(line, key, value)) continue;
    if (key == "AREA") t.area = value;
    else if (key == "FILE") t.file = value;
    else if (key == "FROM") t.from = value;
    else if (key == "PW") t.pw = value;
    else if (key == "DESC") t.desc = value;
    else if (key == "CRC") {
      t.crc = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 16));
      t.has_crc = true;
    }
  }
  return t;
}

/// The command line.
struct Options {
  long syncfs_every = 0;
  std::string home, root_path = ".";
};

bool parse_options(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--syncfs-every" && i + 1 < argc) o.syncfs_every = std::atol(argv[++i]);
    else if (a == "--home" && i + 1 < argc) o.home = argv[++i];
    else if (!a.empty() && a[0] != '-') o.root_path = a;
    else return false;
  }
  return true;
}

/// The node, opened: its directories, the log, and what goes out.
struct Floor {
  Node node;
  Address own;
  std::string note_head = "A file for you.\r\n";
  std::string root_host;
  int root = -1, log = -1, inbound = -1, outbound = -1;
  Writer out;
  std::map<std::string, std::string> notes;  // through OUTBOUND: per link, its files' lines
  long tossed = 0, served = 0;
};

void open_floor(const Options& o, Floor& f) {
  f.root = open(o.root_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (f.root < 0) die("open " + o.root_path);
  char cwd[4096];
  if (fchdir(f.root) != 0 || !getcwd(cwd, sizeof cwd)) die("chdir " + o.root_path);
  f.root_host = cwd;
  f.node = read_node(f.root);
  f.own = parse_address(f.node.own);
  if (!o.home.empty()) {
    const int h = open_dir(AT_FDCWD, o.home);
    f.note_head = crlf(read_at(h, "Brindlex.tpl"));
    close(h);
  }
  f.log = openat(f.root, f.node.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (f.log < 0) die("open " + f.node.log);
  write_all(f.log, "\ntoss_floor session\nTossing inbound TICs\n", f.node.log);
  f.inbound = open_dir(f.root, f.node.inbound);
  if (!f.node.outbound.empty()) f.outbound = open_dir(f.root, f.node.outbound);
  f.out.netmail = open_dir(f.root, f.node.netmail);
  mkdirat(f.root, "TICS", 0755);
  f.out.tics = open_dir(f.root, "TICS");
  f.out.tics_host = f.root_host + "/TICS/";
  f.out.next_msg = highest_message(f.out.netmail) + 1;
  f.out.next_tic = static_cast<unsigned>(time(nullptr)) % 32000u;
  f.out.serial = static_cast<unsigned long>(time(nullptr));
}

/// Appends to the link's flow file ("nnnnoooo.dlo", a node of our zone) under its busy flag.
void append_flow(Floor& f, const Address& to, const std::string& lines) {
  char name[16];
  std::snprintf(name, sizeof name, "%04x%04x.", static_cast<unsigned>(to.net) & 0xFFFFu,
                static_cast<unsigned>(to.node) & 0xFFFFu);
  const std::string flag = std::string(name) + "bsy", flow = std::string(name) + "dlo";
  const int bsy = openat(f.outbound, flag.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (bsy < 0) die("create " + flag);
  close(bsy);
  const int fd = openat(f.outbound, flow.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) die("open " + flow);
  write_all(fd, lines, flow);
  close(fd);
  if (unlinkat(f.outbound, flag.c_str(), 0) != 0) die("delete " + flag);
}

/// Through OUTBOUND: one note per link served, listing its files of the run.
void write_notes(Floor& f) {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char date[24];
  strftime(date, sizeof date, "%d %b %y  %H:%M:%S", &local);
  for (const auto& [link, lines] : f.notes)
    f.out.store(message(f.own, parse_address(link), "Files sent", f.note_head + lines, date,
                        Flags::none, f.out.serial++));
  f.notes.clear();
}

/// The TIC as the links get it, but for To and Pw: our SeenBy lines, our Path stamp, our CRC.
std::string links_tic_text(const Floor& f, const Tic& tic, const Area& area, time_t now,
                           const char* date, std::uint32_t crc) {
  std::string common;
  std::string key, value;
  for (const std::string& line : tic.lines) {
    if (!split_line(line, key, value)) continue;
    // These four are replaced: From and Crc in the stamp below, To and Pw by toss_one for each
    // link. Earlier Path and SeenBy lines pass unchanged, and ours follow them.
    if (key == "FROM" || key == "TO" || key == "PW" || key == "CRC") continue;
    common += line + "\r\n";
  }
  for (const std::string& link : area.links)
    if (link != tic.from) common += "SeenBy " + link + "\r\n";
  common += "SeenBy " + f.node.own + "\r\n";
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "Path %s %lu %s\r\nFrom %s\r\nCrc %08X\r\n",
                f.node.own.c_str(), static_cast<unsigned long>(now), date, f.node.own.c_str(),
                crc);
  return common + stamp;
}

/// Stores the file of one inbound TIC, sends it on and describes it; false when the TIC is not
/// taken (unknown area, wrong password, damaged file).
bool toss_one(Floor& f, const std::string& tic_name) {
  const Tic tic = parse_tic(read_at(f.inbound, tic_name));
  auto it = f.node.areas.find(upper(tic.area));
  if (it == f.node.areas.end() || tic.file.empty()) return false;
  Area& area = it->second;
  const auto pw = f.node.password.find(tic.from);
  if (pw == f.node.password.end() || upper(pw->second) != upper(tic.pw)) return false;
  long long size = 0;
  const std::uint32_t crc = file_crc(f.inbound, tic.file, size);
  if (tic.has_crc && tic.crc != 0 && tic.crc != crc) return false;

  if (area.dir < 0) {
    mkdirat(f.root, area.path.c_str(), 0755);
    area.dir = open_dir(f.root, area.path);
  }
  if (renameat(f.inbound, tic.file.c_str(), area.dir, tic.file.c_str()) != 0)
    die("move " + tic.file);

  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char date[24];
  strftime(date, sizeof date, "%d %b %y  %H:%M:%S", &local);
  const std::string common = links_tic_text(f, tic, area, now, date, crc);

  const std::string file_subject = f.root_host + "/" + area.path + "/" + tic.file;
  const std::string note = f.note_head + "File " + tic.file + " in area " + area.tag + ": " +
                           tic.desc + "\r\n";
  std::string log_lines = "Received " + tic.file + " in area " + area.tag + " from " +
                          tic.from + "\n";
  for (const std::string& link : area.links) {
    if (link == tic.from) continue;
    const auto lpw = f.node.password.find(link);
    const std::string name = f.out.tic(common + "To " + link + "\r\nPw " +
                                       (lpw == f.node.password.end() ? "" : lpw->second) +
                                       "\r\n");
    const Address to = parse_address(link);
    if (f.outbound >= 0) {
      append_flow(f, to, file_subject + "\n^" + f.out.tics_host + name + "\n");
      f.notes[link] += area.tag + " " + tic.file + " " + std::to_string(size) + " " + tic.desc +
                       "\r\n";
    } else {
      f.out.store(message(f.own, to, file_subject, note, date, Flags::attach, f.out.serial++));
      f.out.store(message(f.own, to, f.out.tics_host + name, "", date, Flags::attach_kill,
                          f.out.serial++));
    }
    log_lines += "Sending " + tic.file + " of " + area.tag + " to " + link + "\n";
    ++f.served;
  }

  if (area.bbs < 0) {
    area.bbs = openat(area.dir, "FILES.BBS", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (area.bbs < 0) die("open FILES.BBS of " + area.tag);
  }
  write_all(area.bbs, tic.file + " " + tic.desc + "\r\n", "FILES.BBS");
  log_lines += "Adding the description to " + area.path + "/FILES.BBS\n";
  write_all(f.log, log_lines, f.node.log);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse_options(argc, argv, o)) {
    std::fprintf(stderr, "usage: toss_floor [--syncfs-every N] [--home DIR] [NODE]\n");
    return 2;
  }
  Floor f;
  open_floor(o, f);

  std::vector<std::string> tics;
  for (std::string& name : list_dir(f.inbound))
    if (ends_with_ci(name, ".TIC")) tics.push_back(std::move(name));
  std::sort(tics.begin(), tics.end());

  std::vector<std::string> pending;  // inbound TICs whose work waits for the next flush
  auto flush = [&] {
    if (o.syncfs_every > 0 && syncfs(f.root) != 0) die("syncfs");
    for (const std::string& name : pending)
      if (unlinkat(f.inbound, name.c_str(), 0) != 0) die("delete " + name);
    pending.clear();
  };
  for (const std::string& tic_name : tics) {
    if (!toss_one(f, tic_name)) continue;
    pending.push_back(tic_name);
    ++f.tossed;
    if (o.syncfs_every <= 0 || static_cast<long>(pending.size()) >= o.syncfs_every) flush();
  }
  write_notes(f);
  flush();
  std::printf("toss_floor: %ld TICs tossed, %ld links served\n", f.tossed, f.served);
  return 0;
}
