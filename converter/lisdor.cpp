// lisdor: turns ProBoard's file-area configuration "filecfg.pro" into "dir.frq", the list of
// file-request directories that T-Mail and FrontDoor read, one directory per line.
//
// A small program of its own: it shares no code with brindlex.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "converter/lisdor_convert.h"

namespace {

const char* const program_version = "1.0";
const char* const edition_tag = "Linux";
const char* const input_name = "filecfg.pro";
const char* const output_name = "dir.frq";

/// True when the locale that decides the character set (LC_ALL, else LC_CTYPE, else LANG,
/// the first one set and not empty) names UTF-8.
bool locale_is_utf8() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    std::string lower;
    for (const char* p = value; *p != '\0'; ++p)
      lower += (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p - 'A' + 'a') : *p;
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  }
  return false;
}

/// The box-drawing horizontal line: the code page 437 byte 0xC4 for files, pipes and other
/// consoles, its UTF-8 form on a terminal whose locale is UTF-8.
std::string horizontal_line_character() {
  if (isatty(STDOUT_FILENO) && locale_is_utf8()) return "\xE2\x94\x80";
  return "\xC4";
}

void print_text(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void print_line(const std::string& text) { print_text(text + "\n"); }

int open_input() {
  int fd = open(input_name, O_RDONLY);
  if (fd < 0) return -1;
  struct stat st;
  // A directory opens on Linux but is no file to read.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

const char* const help_text =
    "Usage: lisdor            convert filecfg.pro of the current directory into dir.frq\n"
    "       lisdor --version  print the version\n"
    "       lisdor --help     print this text\n"
    "\n"
    "Reads ProBoard 2.xx's file-area configuration filecfg.pro and writes dir.frq, the list\n"
    "of file-request directories of T-Mail and FrontDoor: one directory per line, CR LF line\n"
    "ends. An existing dir.frq is replaced. Other arguments are ignored.\n"
    "Exit code 1 after a conversion, 2 when filecfg.pro cannot be read or dir.frq cannot be\n"
    "written whole.\n";

/// Answers --version and --help; false for any other command line.
bool answered_word(const std::string& word) {
  if (word == "--version") {
    print_line(std::string("lisdor ") + program_version + " " + edition_tag);
    return true;
  }
  if (word == "--help") {
    print_line(std::string("lisdor ") + program_version + " " + edition_tag +
               " - ProBoard/T-Mail/FrontDoor request list converter\n");
    print_text(help_text);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Only these two words are understood; they touch no file.
  if (answered_word(argc >= 2 ? argv[1] : "")) return 0;
  print_text(std::string("\nLisdor v") + program_version +
             " - ProBoard/T-Mail/FrontDoor utility, written for the Brindlex file-echo "
             "robot, free to use\n");
  std::string line_character = horizontal_line_character();
  std::string rule;
  for (int i = 0; i < 6; ++i) rule += line_character;
  print_line(rule);

  int input = open_input();
  if (input < 0) {
    print_line("Lisdor needs ProBoard BBS 'filecfg.pro' file to run...");
    return 2;
  }
  int output = open(output_name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (output < 0) {
    close(input);
    print_line("Cannot create output file 'dir.frq'...");
    return 2;
  }
  print_line("Converting ProBoard 2.xx FILECFG.PRO to T-Mail/FrontDoor DIR.FRQ listing:\n");

  bool written_whole = convert_records(input, output, print_line);
  close(input);
  if (close(output) != 0) written_whole = false;

  if (!written_whole) {
    // A list cut short would tell the mailer that the missing directories do not exist.
    print_line("Error writing output file 'dir.frq'...");
    return 2;
  }
  print_line("...DIR.FRQ listing was succesfully created!");
  return 1;
}
