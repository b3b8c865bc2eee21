// lisdor's conversion: any filecfg.pro gives the dir.frq lines of its listed areas, each a
// directory and CR LF, and a short rest at the end says so on the console.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "converter/lisdor_convert.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

/// The text at `offset` up to its zero byte or the record's end.
std::string field(const std::string& record, std::size_t offset) {
  const std::size_t end = record.find('\0', offset);
  return record.substr(offset, end == std::string::npos ? std::string::npos : end - offset);
}

std::string read_whole(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  char piece[4096];
  for (ssize_t got; (got = read(fd, piece, sizeof piece)) > 0;)
    bytes.append(piece, static_cast<std::size_t>(got));
  close(fd);
  return bytes;
}

}  // namespace

int fuzz_filecfg(const std::uint8_t* data, std::size_t size) {
  fuzz_write("filecfg.pro", data, size);
  const int input = open(fuzz_path("filecfg.pro").c_str(), O_RDONLY);
  const int output = open(fuzz_path("dir.frq").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FUZZ_CHECK(input >= 0 && output >= 0);
  std::vector<std::string> said;
  const bool whole =
      convert_records(input, output, [&](const std::string& line) { said.push_back(line); });
  close(input);
  close(output);
  FUZZ_CHECK(whole);
  const std::string frq = read_whole(fuzz_path("dir.frq"));

  // What the records ask for, one at a time.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> expected_said;
  std::string expected_frq;
  std::size_t at = 0;
  for (; at + filecfg_record_size <= bytes.size(); at += filecfg_record_size) {
    const std::string record = bytes.substr(at, filecfg_record_size);
    const std::string name = field(record, filecfg_name_offset);
    const std::string directory = field(record, filecfg_directory_offset);
    if (name.empty() || directory.empty()) {
      expected_said.push_back("- undefined area skipped -");
      continue;
    }
    expected_said.push_back(name);
    if (record[filecfg_topfiles_offset] != 0) {
      expected_said.push_back("In Topfiles=NO ->skipped");
      continue;
    }
    for (char c : directory) {
      if (c == '\n') expected_frq += '\r';
      expected_frq += c;
    }
    expected_frq += "\r\n";
  }
  if (at < bytes.size()) expected_said.push_back("Error in 'filecfg.pro'");
  FUZZ_CHECK(said == expected_said);
  FUZZ_CHECK(frq == expected_frq);

  // Every line of the list is a directory of at most 255 characters with its CR LF.
  FUZZ_CHECK(frq.find('\0') == std::string::npos);
  std::size_t start = 0;
  for (std::size_t lf = frq.find('\n'); lf != std::string::npos; lf = frq.find('\n', start)) {
    FUZZ_CHECK(lf > start && frq[lf - 1] == '\r');
    FUZZ_CHECK(lf + 1 - start <= 256);
    start = lf + 1;
  }
  FUZZ_CHECK(start == frq.size());
  return 0;
}

FUZZ_TARGET(fuzz_filecfg)
