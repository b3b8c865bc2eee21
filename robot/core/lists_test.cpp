/*
 * Checks both list readers on real files in a temporary directory: two tables cover how lines
 * become entries, and the later tests cover the size limit, unreadable paths and the letter case
 * of file names. The tables compare whole results in file order, so a dropped, added or reordered
 * entry fails. Size is counted as text mode sees it, with CR LF as one character, which the size
 * helper and its test both rely on.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "robot/core/config.h"
#include "robot/core/lists.h"
#include "tests/support/test_support.h"

namespace {

// Fills in what an entry leaves out: "9" becomes 2:5020/9.0 and ".3" becomes 2:5020/1.3.
const FidoAddress main_address{2, 5020, 1, 0};

struct PasswordRow {
  const char* what;
  std::string file;
  std::vector<std::pair<std::string, std::string>> entries;  // address, password
};

TEST(PasswordList, Table) {
  // Blanks at the end of a password are trimmed only when a ';' ends the text, hence "secret" in
  // one row and "secret   " in another. The literal is split after \x1a because a hex escape takes
  // in the hex digits that follow it, here those of 5020.
  const std::vector<PasswordRow> rows = {
      {"short address and two words", "5020/7   two words\r\n", {{"2:5020/7.0", "two words"}}},
      {"blanks before a comment go", "5020/7 secret   ; old one\r\n", {{"2:5020/7.0", "secret"}}},
      {"blanks without a comment stay", "5020/7 secret   \r\n", {{"2:5020/7.0", "secret   "}}},
      {"address only", "2:5020/8\r\n", {{"2:5020/8.0", ""}}},
      {"address and blanks only", "2:5020/8   \r\n", {{"2:5020/8.0", ""}}},
      {"node and point relative to the main address", "9 A\n.3 B\n",
       {{"2:5020/9.0", "A"}, {"2:5020/1.3", "B"}}},
      {"empty and comment lines give nothing", "\r\n;comment\r\n  ; note\r\n   \r\n1:2/3 X\r\n",
       {{"1:2/3.0", "X"}}},
      {"last line without a line end is not read", "5020/7 A\n5020/8 B",
       {{"2:5020/7.0", "A"}}},
      {"text ends at Ctrl-Z", "5020/7 A\n\x1a" "5020/8 B\n", {{"2:5020/7.0", "A"}}},
      {"order kept, twice-listed addresses both stay", "5020/7 A\n5020/7 B\n",
       {{"2:5020/7.0", "A"}, {"2:5020/7.0", "B"}}},
      {"password cut to 79", "5020/7 " + std::string(100, 'p') + "\n",
       {{"2:5020/7.0", std::string(79, 'p')}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    write_file(dir / "pw.lst", row.file);
    GlobalSettings s;
    ASSERT_EQ(read_password_list(s, dir / "pw.lst", main_address), FileRead::read);
    // Stops here on a wrong count, since the loop below indexes s.passwords by the expected rows.
    ASSERT_EQ(s.passwords.size(), row.entries.size());
    for (std::size_t i = 0; i < row.entries.size(); ++i) {
      EXPECT_EQ(format_address(s.passwords[i].address), row.entries[i].first);
      EXPECT_EQ(s.passwords[i].password, row.entries[i].second);
    }
  }
}

struct ListRow {
  const char* what;
  std::string file;
  bool cut_at_blank;
  TextList entries;
};

TEST(ListFile, Table) {
  // With cut_at_blank the line ends at its first blank, so " C:\X" gives an empty entry. Unlike
  // the password reader, this one keeps empty and comment lines as empty entries.
  const std::vector<ListRow> rows = {
      {"every line is an entry, empty ones too", "C:\\ONE\r\n\r\nC:\\THREE\r\n", true,
       {"C:\\ONE", "", "C:\\THREE"}},
      {"cut at the first blank", "C:\\FILES\\A some note\r\n", true, {"C:\\FILES\\A"}},
      {"leading blank gives an empty entry", " C:\\X\r\n", true, {""}},
      {"comment lines stay entries", ";heading\r\nC:\\B ; b\r\nC:\\C;c\r\n", true,
       {"", "C:\\B", "C:\\C"}},
      {"without cutting the blanks stay", "two words  ; c\r\ntwo words  \r\n", false,
       {"two words", "two words  "}},
      {"last line without a line end is not read", "C:\\A\nC:\\B", true, {"C:\\A"}},
      {"long line cut to a text line", std::string(200, 'd') + "\n", true,
       {std::string(127, 'd')}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    write_file(dir / "dirs.lst", row.file);
    // An entry already in the list must survive, as the reader appends to it.
    TextList list = {"kept"};
    ASSERT_EQ(read_list_file(dir / "dirs.lst", list, row.cut_at_blank), FileRead::read);
    TextList expected = {"kept"};
    expected.insert(expected.end(), row.entries.begin(), row.entries.end());
    EXPECT_EQ(list, expected);
  }
}

/// A file of `size` characters as text mode counts them, one entry per line.
std::string list_of_size(std::size_t size) {
  std::string body;
  std::size_t chars = 0;
  const std::string line = "5020/7 pass\r\n";  // 12 characters in text mode
  // The 2 keeps room for a last line of at least one ';' and its line end. For size 30 the loop
  // stops at 24 characters, then five ';' and a line end make 30. Size must be at least 1, or the
  // subtraction below wraps around.
  while (chars + 12 + 2 <= size) {
    body += line;
    chars += 12;
  }
  // A comment line fills the rest, so it adds no password entry whatever its length.
  body += std::string(size - chars - 1, ';') + "\r\n";
  return body;
}

TEST(SideLists, OneMebibyteIsReadOneCharacterMoreIsRefused) {
  TempDir dir;
  // CR LF pairs count as one character: the limit is on the text as read.
  std::string exact = list_of_size(side_list_limit);
  std::size_t crs = 0;
  for (char c : exact) crs += c == '\r';
  // Confirms the helper's arithmetic first, so that a failure below points at the reader.
  ASSERT_EQ(exact.size() - crs, side_list_limit);
  write_file(dir / "exact.lst", exact);
  // A lone line feed is one more character in text mode, just past the limit.
  write_file(dir / "over.lst", exact + "\n");

  GlobalSettings s;
  EXPECT_EQ(read_password_list(s, dir / "exact.lst", main_address), FileRead::read);
  EXPECT_FALSE(s.passwords.empty());
  TextList list;
  EXPECT_EQ(read_list_file(dir / "exact.lst", list, true), FileRead::read);
  EXPECT_FALSE(list.empty());

  // Fresh targets show that a refused file hands on nothing, not even the lines within the limit.
  GlobalSettings s2;
  EXPECT_EQ(read_password_list(s2, dir / "over.lst", main_address), FileRead::too_long);
  EXPECT_TRUE(s2.passwords.empty());
  TextList list2;
  EXPECT_EQ(read_list_file(dir / "over.lst", list2, true), FileRead::too_long);
  EXPECT_TRUE(list2.empty());
}

TEST(SideLists, MissingOrUnreadable) {
  TempDir dir;
  // A directory exists under its name but cannot be read as a file; it must give the same result
  // as a missing path.
  ASSERT_EQ(mkdir((dir / "adir").c_str(), 0755), 0);
  for (const std::string& path : {dir / "missing.lst", dir / "adir"}) {
    GlobalSettings s;
    EXPECT_EQ(read_password_list(s, path, main_address), FileRead::unreadable) << path;
    TextList list;
    EXPECT_EQ(read_list_file(path, list, false), FileRead::unreadable) << path;
  }
}

TEST(SideLists, FileNamedInUpperCaseFoundInLowerCase) {
  TempDir dir;
  // The name on disk is lower case while the reader is asked for upper case, so the lookup has to
  // ignore case even on a case-sensitive file system.
  write_file(dir / "password.lst", "5020/7 A\n");
  GlobalSettings s;
  EXPECT_EQ(read_password_list(s, dir / "PASSWORD.LST", main_address), FileRead::read);
  EXPECT_EQ(s.passwords.size(), 1u);
}

}  // namespace
