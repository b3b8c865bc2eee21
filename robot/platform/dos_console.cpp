// Console: code page 437 output, line and key answers from standard input.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

using namespace dos_detail;

namespace {

// Code page 437, bytes 0x80 to 0xFF, as Unicode code points.
const unsigned short cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

bool utf8_console() { return layer_environment().utf8; }

void put_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Appends the console's bytes for `text`: as they are, or code page 437 as UTF-8.
void append_console_bytes(std::string& out, const std::string& text) {
  if (!utf8_console()) {
    out += text;
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) continue;
    out.append(text, start, i - start);
    put_utf8(out, cp437_high[b - 0x80]);
    start = i + 1;
  }
  out.append(text, start, std::string::npos);
}

void write_fd(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Standard output that is no terminal (a log the mailer keeps, a pipe) is written in pieces;
// whatever is held goes out before an error line, an input read, a command the layer runs, a
// wait, a flush of the changes and the end of the process.
struct ConsoleOut {
  bool decided = false;
  bool buffered = false;
  std::string text;
};
ConsoleOut g_out;
constexpr std::size_t console_buffer_size = 8192;

// The terminal state to restore when a signal ends the program during a key read.
termios g_saved_tty;
volatile sig_atomic_t g_tty_changed = 0;

void restore_and_raise(int sig) {
  if (g_tty_changed) tcsetattr(0, TCSANOW, &g_saved_tty);
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

namespace dos_detail {

void console_flush() {
  if (g_out.text.empty()) return;
  std::string text;
  text.swap(g_out.text);
  write_fd(1, text);
}

void console_reset() {
  console_flush();
  g_out.decided = false;
}

void console_write(int fd, const std::string& text) {
  // Whatever a C stream holds goes first, so the console keeps its order.
  std::fflush(stdout);
  if (!g_out.decided) {
    g_out.decided = true;
    g_out.buffered = !isatty(1);
    static bool flush_at_exit = false;
    if (g_out.buffered && !flush_at_exit) flush_at_exit = std::atexit(console_flush) == 0;
  }
  if (fd == 1 && g_out.buffered) {
    append_console_bytes(g_out.text, text);
    if (g_out.text.size() >= console_buffer_size) console_flush();
    return;
  }
  std::string out;
  append_console_bytes(out, text);
  console_flush();
  write_fd(fd, out);
}

bool read_input_line(int fd, std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    any = true;
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

int read_input_key(int fd) {
  if (!isatty(fd)) {
    std::string line;
    if (!read_input_line(fd, line)) return -1;
    if (line.empty()) return '\r';
    return static_cast<unsigned char>(line[0]);
  }
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    std::string line;
    if (!read_input_line(fd, line)) return -1;
    return line.empty() ? '\r' : static_cast<unsigned char>(line[0]);
  }
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_saved_tty = saved;
  struct sigaction act{}, old_int{}, old_term{};
  act.sa_handler = restore_and_raise;
  sigemptyset(&act.sa_mask);
  sigaction(SIGINT, &act, &old_int);
  sigaction(SIGTERM, &act, &old_term);
  g_tty_changed = 1;
  tcsetattr(fd, TCSANOW, &raw);
  unsigned char c = 0;
  ssize_t n;
  do {
    n = ::read(fd, &c, 1);
  } while (n < 0 && errno == EINTR);
  tcsetattr(fd, TCSANOW, &saved);
  g_tty_changed = 0;
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  if (n <= 0) return -1;
  if (c == '\n') return '\r';
  return c;
}

}  // namespace dos_detail

void dos_print(const std::string& text) { console_write(1, text); }

void dos_print_error(const std::string& text) {
  std::string line = text;
  if (line.empty() || line.back() != '\n') line += '\n';
  console_write(2, line);
}

bool dos_read_line(std::string& line) {
  console_flush();
  return read_input_line(0, line);
}

int dos_read_key() {
  console_flush();
  return read_input_key(0);
}

void dos_flush_console() { console_flush(); }
