/*
 * Takes a TicRecord through clear_tic, read_tic, tic_file_text and write_tic and compares the
 * outcome field by field or byte by byte. Most reading tests write raw bytes to a scratch file and
 * parse them into a record cleared beforehand, so an ignored line shows as the default that its
 * field kept. Writing tests look at the text of a record or write it and read it back. The
 * defaults, such as UNDEFINED_AREA, NO_FILE and "?", are therefore part of what many tests expect,
 * and changing one in clear_tic reaches well beyond the ClearTic test.
 */
#include "robot/echo/tic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robot/echo/echo_run.h"
#include "tests/support/test_support.h"

namespace {

// An empty text adds no address at all, which is not the same as adding an empty one.
GlobalSettings settings_with_aka(const std::string& aka) {
  GlobalSettings s;
  if (!aka.empty()) s.aka_texts.push_back(aka);
  return s;
}

// Reads `bytes` as a TIC file into a record cleared with the main address 2:240/1.
TicRecord read_bytes(const std::string& bytes, TicRead* result = nullptr) {
  // The scratch directory lasts until the return, and the record needs nothing from it by then.
  // The record is cleared by hand because this form of read_tic reads into it as it stands.
  TempDir dir;
  write_file(dir / "IN.TIC", bytes);
  TicRecord tic;
  clear_tic(tic, settings_with_aka("2:240/1"));
  const TicRead r = read_tic(tic, dir / "IN.TIC");
  if (result) *result = r;
  return tic;
}

// Gives each field a value other than the one clear_tic sets with empty settings, so a field that
// clearing, writing or reading leaves out is noticed. The CRC has leading zeros for the same
// reason: the text must drop them and still read back equal.
TicRecord full_record() {
  TicRecord tic;
  tic.area = "ECHO1";
  tic.areadesc = "Files of echo one";
  tic.origin = "2:240/5";
  tic.from = "2:240/6";
  tic.to = "2:240/1";
  tic.file = "X.ZIP";
  tic.lfile = "X-long-name.zip";
  tic.desc = "A packed file";
  tic.magic = "XMAGIC";
  tic.replaces = "X*.ZIP";
  tic.ldesc = {"first long line", "second long line"};
  tic.crc = 0x0012ABCD;
  tic.path = {"2:240/5 123 Mon", "2:240/6 456 Tue"};
  tic.seenby = {"2:240/5", "2:240/6"};
  tic.pw = "SECRET";
  tic.has_area = true;
  tic.has_file = true;
  return tic;
}

// Uses EXPECT, so one run reports all the fields that differ. A field added to TicRecord has to be
// added here as well, or the round trip tests will not notice its loss.
void expect_same_record(const TicRecord& a, const TicRecord& b) {
  EXPECT_EQ(a.area, b.area);
  EXPECT_EQ(a.areadesc, b.areadesc);
  EXPECT_EQ(a.origin, b.origin);
  EXPECT_EQ(a.from, b.from);
  EXPECT_EQ(a.to, b.to);
  EXPECT_EQ(a.file, b.file);
  EXPECT_EQ(a.lfile, b.lfile);
  EXPECT_EQ(a.desc, b.desc);
  EXPECT_EQ(a.magic, b.magic);
  EXPECT_EQ(a.replaces, b.replaces);
  EXPECT_EQ(a.ldesc, b.ldesc);
  EXPECT_EQ(a.crc, b.crc);
  EXPECT_EQ(a.path, b.path);
  EXPECT_EQ(a.seenby, b.seenby);
  EXPECT_EQ(a.pw, b.pw);
  EXPECT_EQ(a.has_area, b.has_area);
  EXPECT_EQ(a.has_file, b.has_file);
}

// The first line of a written TIC, compared byte for byte by the tests of the whole text, so a
// change of the program's wording has to be made here too.
const char* const created_line =
    "Created by Brindlex 1.11 Linux - the file echo robot for FidoNet\r\n";

}  // namespace

TEST(ClearTic, SetsEveryDefaultAndEmptiesTheLists) {
  TicRecord tic = full_record();
  GlobalSettings s;
  // Two addresses, to show that To takes the first one.
  s.aka_texts = {"2:240/1", "2:240/2"};
  clear_tic(tic, s);
  EXPECT_EQ(tic.area, "UNDEFINED_AREA");
  EXPECT_EQ(tic.areadesc, "");
  EXPECT_EQ(tic.origin, "0:0/0.0");
  EXPECT_EQ(tic.from, "0:0/0.0");
  EXPECT_EQ(tic.to, "2:240/1");
  EXPECT_EQ(tic.file, "NO_FILE");
  EXPECT_EQ(tic.lfile, "");
  EXPECT_EQ(tic.desc, "?");
  EXPECT_EQ(tic.magic, "");
  EXPECT_EQ(tic.replaces, "");
  EXPECT_TRUE(tic.ldesc.empty());
  EXPECT_EQ(tic.crc, 0u);
  EXPECT_TRUE(tic.path.empty());
  EXPECT_TRUE(tic.seenby.empty());
  EXPECT_EQ(tic.pw, "?");
  EXPECT_FALSE(tic.has_area);
  EXPECT_FALSE(tic.has_file);

  // Without a configured address there is no first one to take, and To must come out empty.
  clear_tic(tic, GlobalSettings{});
  EXPECT_EQ(tic.to, "");
}

TEST(TicFileText, FullRecordGivesTheLinesInOrderWithCrLf) {
  // The order matters beyond looks: To and Pw are the lines that differ between links, and
  // TicTextParts cuts the text around them, with File to Crc as the shared body.
  const std::string expected = std::string(created_line) +
                               "Area ECHO1\r\n"
                               "Areadesc Files of echo one\r\n"
                               "Origin 2:240/5\r\n"
                               "From 2:240/6\r\n"
                               "To 2:240/1\r\n"
                               "File X.ZIP\r\n"
                               "LFile X-long-name.zip\r\n"
                               "Magic XMAGIC\r\n"
                               "Replaces X*.ZIP\r\n"
                               "Desc A packed file\r\n"
                               "LDesc first long line\r\n"
                               "LDesc second long line\r\n"
                               "Path 2:240/5 123 Mon\r\n"
                               "Path 2:240/6 456 Tue\r\n"
                               "SeenBy 2:240/5\r\n"
                               "SeenBy 2:240/6\r\n"
                               "Crc 12ABCD\r\n"
                               "Pw SECRET\r\n";
  EXPECT_EQ(tic_file_text(full_record()), expected);
}

TEST(TicFileText, LeavesOutEmptyOptionalLinesButKeepsEmptyFields) {
  TicRecord tic;
  clear_tic(tic, GlobalSettings{});
  // Clearing sets Pw to "?", which would be written as a line, so it is emptied here to see the
  // line left out. Areadesc and To are empty too, yet keep their lines.
  tic.pw = "";
  const std::string expected = std::string(created_line) +
                               "Area UNDEFINED_AREA\r\n"
                               "Areadesc \r\n"
                               "Origin 0:0/0.0\r\n"
                               "From 0:0/0.0\r\n"
                               "To \r\n"
                               "File NO_FILE\r\n"
                               "Desc ?\r\n"
                               "Crc 0\r\n";
  EXPECT_EQ(tic_file_text(tic), expected);
}

TEST(TicFileText, CrcIsUpperCaseHexWithoutLeadingZeros) {
  const struct {
    std::uint32_t crc;
    const char* line;
  } rows[] = {
      {0, "Crc 0\r\n"},
      {0x1, "Crc 1\r\n"},
      {0x00000ABC, "Crc ABC\r\n"},
      {0x0FEDCBA9, "Crc FEDCBA9\r\n"},
      {0xCA6598D0, "Crc CA6598D0\r\n"},
      {0xFFFFFFFF, "Crc FFFFFFFF\r\n"},
  };
  for (const auto& row : rows) {
    TicRecord tic = full_record();
    tic.crc = row.crc;
    // The line end in front and the one in the row pin the whole line, so a leading zero or an
    // extra digit would not match.
    EXPECT_NE(tic_file_text(tic).find(std::string("\r\n") + row.line), std::string::npos)
        << row.line;
  }
}

TEST(TicFileText, LineEndsInsideValuesCannotAddLines) {
  TicRecord tic = full_record();
  // Written raw, the CR LF would start a second Pw line and the Ctrl-Z would end the text for a
  // reader. Each of the three bytes becomes one blank instead, hence the two blanks before Pw and
  // the one after STOLEN.
  tic.desc = "nice\r\nPw STOLEN\x1A";
  tic.ldesc = {"one\ntwo"};
  const std::string text = tic_file_text(tic);
  EXPECT_NE(text.find("\r\nDesc nice  Pw STOLEN \r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nLDesc one two\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\r\nPw STOLEN"), std::string::npos);
}

TEST(TicFileText, LongValuesAreWrittenWhole) {
  TicRecord tic = full_record();
  // Longer than the 255 bytes that reading keeps of a File: the cut belongs to reading, and the
  // writer passes on what the record holds.
  tic.file = std::string(300, 'F');
  tic.seenby = {"2:240/5 " + std::string(300, 's'), "2:240/6"};
  const std::string text = tic_file_text(tic);
  EXPECT_NE(text.find("\r\nFile " + std::string(300, 'F') + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nSeenBy 2:240/5 " + std::string(300, 's') + "\r\nSeenBy 2:240/6\r\n"),
            std::string::npos);
}

TEST(WriteTic, WrittenTicReadsBackTheSame) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  TicRecord written = full_record();
  written.seenby.push_back(std::string(300, 'S'));  // longer than a TextLine, kept whole
  written.path.push_back(std::string(200, 'P'));
  ASSERT_TRUE(write_tic(run, written, dir / "HATCH.TIC"));
  EXPECT_EQ(read_file(dir / "HATCH.TIC"), tic_file_text(written));

  TicRecord back;
  // Cleared with empty settings, so that the To compared below can only have come from the file.
  clear_tic(back, GlobalSettings{});
  ASSERT_EQ(read_tic(back, dir / "HATCH.TIC"), TicRead::read);
  // This includes has_area and has_file, which have no line of their own in the text and are set
  // again by reading Area and File.
  expect_same_record(back, written);
}

TEST(WriteTic, EmptyPwReadsBackAsQuestionMark) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  TicRecord written = full_record();
  written.pw = "";
  written.magic = "";
  ASSERT_TRUE(write_tic(run, written, dir / "HATCH.TIC"));
  TicRecord back;
  clear_tic(back, GlobalSettings{});
  ASSERT_EQ(read_tic(back, dir / "HATCH.TIC"), TicRead::read);
  // An empty password writes no Pw line, so the record read back keeps the "?" from clear_tic. The
  // emptied Magic needs no such change, because its default is empty as well.
  written.pw = "?";
  expect_same_record(back, written);
}

TEST(WriteTic, ReplacesAnOlderFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  // Longer than the new text, so an older file that was overwritten in place without being cut
  // would leave a tail of 'o' behind.
  write_file(dir / "HATCH.TIC", std::string(5000, 'o'));
  ASSERT_TRUE(write_tic(run, full_record(), dir / "HATCH.TIC"));
  EXPECT_EQ(read_file(dir / "HATCH.TIC"), tic_file_text(full_record()));
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"HATCH.TIC"});
}

TEST(WriteTic, MissingDirectoryGivesTwoAndWritesNothing) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  EXPECT_FALSE(write_tic(run, full_record(), dir / "NOWHERE/HATCH.TIC"));
  // The missing directory is not created on the way, and no temporary file turns up in its parent.
  EXPECT_TRUE(list_dir(dir.path).empty());
}

TEST(WriteTic, DirectoryInTheWayGivesTwoAndLeavesItAlone) {
  TempDir dir;
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  // The directory is given content, so the check below can tell that it was neither removed nor
  // replaced.
  make_dirs(dir / "HATCH.TIC/inside");
  EXPECT_FALSE(write_tic(run, full_record(), dir / "HATCH.TIC"));
  EXPECT_TRUE(dir_exists(dir / "HATCH.TIC/inside"));
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"HATCH.TIC"});
}

TEST(ReadTic, KeywordInAnyCase) {
  for (const char* line : {"AREA ECHO1\n", "area ECHO1\n", "ArEa ECHO1\n"})
    EXPECT_EQ(read_bytes(line).area, "ECHO1") << line;
}

TEST(ReadTic, MalformedLinesAreIgnored) {
  // A keyword counts only at the very start of a line and with a blank or tab after it. A refused
  // line leaves the default in place, which is why the rows expect UNDEFINED_AREA.
  const struct {
    const char* text;
    const char* area;
  } rows[] = {
      {" AREA ECHO1\n", "UNDEFINED_AREA"},  // a leading blank
      {"\tAREA ECHO1\n", "UNDEFINED_AREA"},
      {"AREAECHO1\n", "UNDEFINED_AREA"},
      {"AREA\n", "UNDEFINED_AREA"},
      {"AREA", "UNDEFINED_AREA"},
      {"XAREA ECHO1\n", "UNDEFINED_AREA"},
      {"AREA:ECHO1\n", "UNDEFINED_AREA"},
  };
  for (const auto& row : rows) EXPECT_EQ(read_bytes(row.text).area, row.area) << row.text;
}

TEST(ReadTic, BlanksAndTabsAroundValues) {
  const struct {
    std::string text;
    // A pointer to member lets one table aim each row at a different field of the record.
    std::string TicRecord::*field;
    std::string value;
  } rows[] = {
      {"Area\tECHO1\n", &TicRecord::area, "ECHO1"},
      {"Area  ECHO1\n", &TicRecord::area, "ECHO1"},
      {"Area \t \t ECHO1\r\n", &TicRecord::area, "ECHO1"},
      {"Area ECHO1 \t \r\n", &TicRecord::area, "ECHO1"},
      {"Pw SECRET ", &TicRecord::pw, "SECRET"},  // last line, no line end
      {"Pw\tSECRET\t", &TicRecord::pw, "SECRET"},
      {"Desc  two  words  \n", &TicRecord::desc, "two  words"},
      {"Desc \t\n", &TicRecord::desc, ""},
      {std::string("Area ECHO1 \0junk\n", 17), &TicRecord::area, "ECHO1"},
      {"Areadesc\tNice files\n", &TicRecord::areadesc, "Nice files"},
      {"File\tNODE.ZIP \nLFile\t\tnode-list.zip\t\n", &TicRecord::lfile, "node-list.zip"},
  };
  // The row's text goes through log_safe for the message because some rows hold tabs and one a NUL
  // byte. That row passes its length of 17 explicitly, since a string made from the bare literal
  // would stop at the NUL.
  for (const auto& row : rows)
    EXPECT_EQ(read_bytes(row.text).*row.field, row.value) << log_safe(row.text);
  // List lines are trimmed like single values: the tabs and blanks around an entry do not become
  // part of it.
  const TicRecord lists = read_bytes("SeenBy\t2:240/5 \t\nPath  P1\t\nLDesc\t L1 \n");
  EXPECT_EQ(lists.seenby, TextList{"2:240/5"});
  EXPECT_EQ(lists.path, TextList{"P1"});
  EXPECT_EQ(lists.ldesc, TextList{"L1"});
  EXPECT_EQ(read_bytes("Crc\t1A2B \n").crc, 0x1A2Bu);
}

TEST(ReadTic, LDescKeepsItsFirst64LinesEachCut) {
  struct Row {
    const char* what;
    std::size_t lines;
    std::size_t width;
    std::size_t kept;
  };
  // The last row makes about 900,000 bytes, which stays below the 1 MiB limit, so the cap on lines
  // is tested and not the refusal of the file.
  const Row rows[] = {
      {"64 short lines", 64, 5, 64},
      {"65 short lines", 65, 5, 64},
      {"hundreds of long lines", 300, 3000, 64},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string text = "Area A\nFile F.ZIP\n";
    for (std::size_t i = 0; i < row.lines; ++i)
      text += "LDesc " + std::to_string(i) + std::string(row.width, 'w') + "\n";
    // Lines after the cap are dropped, not the keywords after them.
    text += "Desc after\n";
    const TicRecord tic = read_bytes(text);
    ASSERT_EQ(tic.ldesc.size(), row.kept);
    // Each line begins with its index, so "0w" at the front and "63w" at the back show that the
    // first 64 lines were kept, in order, and not the last 64.
    EXPECT_EQ(tic.ldesc.front().substr(0, 2), "0w");
    EXPECT_EQ(tic.ldesc.back().substr(0, 3), "63w");
    for (const std::string& line : tic.ldesc) EXPECT_LE(line.size(), ldesc_width_limit);
    EXPECT_EQ(tic.desc, "after");
    // What is kept is what a TIC written from it gives when read again.
    TicRecord again = read_bytes(tic_file_text(tic));
    EXPECT_EQ(again.ldesc, tic.ldesc);
  }
}

// The LDesc lines have to come out as exactly two entries, so a line end that was missed would
// join them.
TEST(ReadTic, EveryLineEndEndsALine) {
  const struct {
    const char* what;
    std::string text;
  } rows[] = {
      {"LF", "Area A\nLDesc one\nLDesc two\nFile F.ZIP\n"},
      {"CR LF", "Area A\r\nLDesc one\r\nLDesc two\r\nFile F.ZIP\r\n"},
      {"CR only", "Area A\rLDesc one\rLDesc two\rFile F.ZIP\r"},
      {"mixed", "Area A\rLDesc one\r\nLDesc two\nFile F.ZIP\r"},
      {"LF, last line open", "Area A\nLDesc one\nLDesc two\nFile F.ZIP"},
      {"CR LF, last line open", "Area A\r\nLDesc one\r\nLDesc two\r\nFile F.ZIP"},
      {"CR only, last line open", "Area A\rLDesc one\rLDesc two\rFile F.ZIP"},
      {"empty lines between", "Area A\r\r\n\n\rLDesc one\n\rLDesc two\r\r\nFile F.ZIP\r\n\r\n"},
  };
  // In the last row the sequences of CR and LF yield empty lines, however they are paired, and an
  // empty line changes nothing.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const TicRecord tic = read_bytes(row.text);
    EXPECT_EQ(tic.area, "A");
    EXPECT_EQ(tic.ldesc, (TextList{"one", "two"}));
    EXPECT_EQ(tic.file, "F.ZIP");
  }
}

TEST(ReadTic, ByteOrderMarkBeforeTheFirstKeywordIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_EQ(read_bytes(bom + "Area ECHO1\r\nFile F.ZIP\r\n").area, "ECHO1");
  EXPECT_EQ(read_bytes(bom + "Area ECHO1\rFile F.ZIP").file, "F.ZIP");
  // Only at the very start: elsewhere the mark is part of the line, which then matches nothing.
  EXPECT_EQ(read_bytes("Desc D\n" + bom + "Area ECHO1\n").area, "UNDEFINED_AREA");
  // One mark is skipped; the second stays in front of the keyword and spoils the match.
  EXPECT_EQ(read_bytes(bom + bom + "Area ECHO1\n").area, "UNDEFINED_AREA");
  // Two of the three bytes are no mark and stay part of the line. The literal is split because the
  // A of Area would otherwise be read as part of the hexadecimal escape.
  EXPECT_EQ(read_bytes("\xEF\xBB" "Area ECHO1\n").area, "UNDEFINED_AREA");
  TicRead result = TicRead::unreadable;
  EXPECT_EQ(read_bytes(bom, &result).area, "UNDEFINED_AREA");
  // A file holding nothing but the mark counts as read, like an empty one.
  EXPECT_EQ(result, TicRead::read);
}

TEST(ReadTic, AreaAndFileLinesAreTold) {
  // The flags tell what the field texts cannot: a TIC that spells out UNDEFINED_AREA and NO_FILE
  // has both lines, while one without them ends up with the same texts and false flags.
  const struct {
    const char* text;
    bool has_area;
    bool has_file;
  } rows[] = {
      {"", false, false},
      {"Desc only\n", false, false},
      {"Area ECHO1\n", true, false},
      {"File F.ZIP", false, true},
      {"Area \nFile \t\n", false, false},
      {"Area ECHO1\nArea \n", false, false},  // the last line wins, and it is empty
      {"Area \nArea ECHO1\n", true, false},
      {"Areadesc D\nLFile long.zip\n", false, false},
      {"AREA UNDEFINED_AREA\nFILE NO_FILE\n", true, true},
  };
  for (const auto& row : rows) {
    const TicRecord tic = read_bytes(row.text);
    EXPECT_EQ(tic.has_area, row.has_area) << row.text;
    EXPECT_EQ(tic.has_file, row.has_file) << row.text;
  }
}

TEST(ReadTic, AreadescDoesNotSetArea) {
  // AREADESC begins with the letters of AREA, so a match on the first letters alone would put
  // "DESC Nice files" or the like into area.
  const TicRecord tic = read_bytes("AREADESC Nice files\n");
  EXPECT_EQ(tic.areadesc, "Nice files");
  EXPECT_EQ(tic.area, "UNDEFINED_AREA");
  const TicRecord both = read_bytes("Area ECHO1\nAreadesc Nice files\n");
  EXPECT_EQ(both.area, "ECHO1");
  EXPECT_EQ(both.areadesc, "Nice files");
}

TEST(ReadTic, EveryKeywordSetsItsField) {
  // LDesc, SeenBy and Path lines are mixed with each other to show that each list gathers its own
  // lines in file order. The Created line and the unknown one must be passed over without ending
  // the reading.
  const std::string text =
      "Created by Somebody Else 9.9\n"
      "Area ECHO1\nAreadesc D1\nOrigin 1:2/3\nFrom 1:2/4\nTo 1:2/5\nFile F.ZIP\nDesc D2\n"
      "Magic M\nReplaces R*.ZIP\nPw PASS\nCrc 1a2B\nLDesc L1\nSeenBy 1:2/3\nPath P1\n"
      "LDesc L2\nSeenBy 1:2/4\nPath P2\nUnknown line\n";
  // Starts as a failure, so the check below passes only when read_tic's result was really handed
  // back.
  TicRead result = TicRead::unreadable;
  const TicRecord tic = read_bytes(text, &result);
  EXPECT_EQ(result, TicRead::read);
  EXPECT_EQ(tic.area, "ECHO1");
  EXPECT_EQ(tic.areadesc, "D1");
  EXPECT_EQ(tic.origin, "1:2/3");
  EXPECT_EQ(tic.from, "1:2/4");
  EXPECT_EQ(tic.to, "1:2/5");
  EXPECT_EQ(tic.file, "F.ZIP");
  EXPECT_EQ(tic.desc, "D2");
  EXPECT_EQ(tic.magic, "M");
  EXPECT_EQ(tic.replaces, "R*.ZIP");
  EXPECT_EQ(tic.pw, "PASS");
  EXPECT_EQ(tic.crc, 0x1A2Bu);
  EXPECT_EQ(tic.ldesc, (TextList{"L1", "L2"}));
  EXPECT_EQ(tic.seenby, (TextList{"1:2/3", "1:2/4"}));
  EXPECT_EQ(tic.path, (TextList{"P1", "P2"}));
}

TEST(ReadTic, LastSingleLineWinsEmptyValueIncluded) {
  const TicRecord tic = read_bytes("Desc first\nDesc second\nPw one\nPw \nTo 1:1/1\n");
  EXPECT_EQ(tic.desc, "second");
  // An empty Pw line sets the password to empty, whereas a TIC without a Pw line keeps the "?"
  // from clearing.
  EXPECT_EQ(tic.pw, "");
  EXPECT_EQ(tic.to, "1:1/1");
}

TEST(ReadTic, EmptyListLinesAddNothing) {
  // Lists differ from single fields here: an empty line neither adds an empty entry nor removes
  // the ones before it.
  const TicRecord tic = read_bytes("LDesc \nLDesc one\nSeenBy \nPath \nPath p\n");
  EXPECT_EQ(tic.ldesc, TextList{"one"});
  EXPECT_TRUE(tic.seenby.empty());
  EXPECT_EQ(tic.path, TextList{"p"});
}

TEST(ReadTic, ValuesAreCutToTheirCapacities) {
  // Longer than the largest capacity, 255, so each cut shows. SeenBy and Path have no cut and keep
  // all 300 bytes.
  const std::string long_value(300, 'v');
  const struct {
    const char* keyword;
    std::size_t kept;
  } rows[] = {{"AREA", 79},     {"AREADESC", 79}, {"ORIGIN", 79}, {"FROM", 79},
              {"TO", 79},       {"FILE", 255},    {"LFILE", 255}, {"DESC", 79},
              {"MAGIC", 79},    {"REPLACES", 255}, {"PW", 79},    {"LDESC", 127},
              {"SEENBY", 300},  {"PATH", 300}};
  std::string text;
  for (const auto& row : rows) text += std::string(row.keyword) + " " + long_value + "\r\n";
  const TicRecord tic = read_bytes(text);
  // Must keep the order of `rows`, because the two are compared by index. at(0) throws when a list
  // line was lost.
  const std::vector<std::pair<std::string, std::string>> got = {
      {"AREA", tic.area},         {"AREADESC", tic.areadesc}, {"ORIGIN", tic.origin},
      {"FROM", tic.from},         {"TO", tic.to},             {"FILE", tic.file},
      {"LFILE", tic.lfile},       {"DESC", tic.desc},         {"MAGIC", tic.magic},
      {"REPLACES", tic.replaces}, {"PW", tic.pw},             {"LDESC", tic.ldesc.at(0)},
      {"SEENBY", tic.seenby.at(0)}, {"PATH", tic.path.at(0)}};
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(got[i].second, std::string(rows[i].kept, 'v')) << rows[i].keyword;
}

TEST(ReadTic, SeenByAndPathListsOfAnyLengthAreKeptWhole) {
  std::string text = "Area NODELIST\r\n";
  TextList seenby;
  for (int i = 0; i < 2000; ++i) {
    seenby.push_back("2:" + std::to_string(100 + i) + "/" + std::to_string(i));
    text += "SeenBy " + seenby.back() + "\r\n";
  }
  // 19 bytes and 280 more make 299, far past the 127 characters of a text line.
  const std::string long_path = "2:240/5 1700000000 " + std::string(280, 'p');
  // Pw comes after the long lists, so reading it proves that they did not end the parsing early.
  text += "Path " + long_path + "\r\nPw LINKPW\r\n";
  const TicRecord tic = read_bytes(text);
  EXPECT_EQ(tic.seenby, seenby);
  EXPECT_EQ(tic.path, TextList{long_path});
  EXPECT_EQ(tic.pw, "LINKPW");
}

TEST(ReadTic, LFileIsReadAndWrittenAfterFile) {
  // The keyword is given in lower case and has to come back as LFile, right after File, with the
  // blanks inside the name kept.
  const TicRecord tic =
      read_bytes("File NODE.ZIP\r\nlfile Nodelist of the week.zip\r\nDesc x\r\n");
  EXPECT_EQ(tic.file, "NODE.ZIP");
  EXPECT_EQ(tic.lfile, "Nodelist of the week.zip");
  const std::string text = tic_file_text(tic);
  EXPECT_NE(text.find("\r\nFile NODE.ZIP\r\nLFile Nodelist of the week.zip\r\nDesc x\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(read_bytes("File NODE.ZIP\n").lfile, "");
}

TEST(ReadTic, CtrlZEndsTheText) {
  const TicRecord tic = read_bytes("Area ECHO1\nDesc before\x1A\nDesc after\nFile F.ZIP\n");
  EXPECT_EQ(tic.area, "ECHO1");
  EXPECT_EQ(tic.desc, "before");  // the last line, ended by the Ctrl-Z
  // The File line stands after the Ctrl-Z and is not read, so the default remains.
  EXPECT_EQ(tic.file, "NO_FILE");
}

TEST(ReadTic, OneMebibyteIsReadOneByteMoreGivesFour) {
  // SeenBy lines up to exactly 1 MiB, CRs counted; the last line (Pw) has no line end.
  std::string text = "Area BIG\r\nFile BIG.ZIP\r\n";
  const std::string pw_line = "Pw LAST";
  std::size_t lines = 0;
  while (text.size() + 20 + pw_line.size() <= tic_file_limit) {
    text += "SeenBy 2:5020/" + std::to_string(10000 + lines % 90000) + "\r\n";  // 19 bytes
    ++lines;
  }
  // A filler line that begins with no keyword and is ignored. The 49,930 SeenBy lines bring the
  // text to 1,048,554 bytes; 13 semicolons, a CR LF and the 7 bytes of the Pw line make 1,048,576.
  text += std::string(tic_file_limit - text.size() - pw_line.size() - 2, ';') + "\r\n";
  text += pw_line;
  ASSERT_EQ(text.size(), tic_file_limit);
  TicRead result = TicRead::unreadable;
  const TicRecord tic = read_bytes(text, &result);
  EXPECT_EQ(result, TicRead::read);
  EXPECT_EQ(tic.area, "BIG");
  // No line may be lost at the limit; the Pw checked next ends on the very last byte allowed.
  EXPECT_EQ(tic.seenby.size(), lines);
  EXPECT_EQ(tic.pw, "LAST");

  TempDir dir;
  // The added blank would be trimmed from the password, so the length alone makes the difference
  // between read and too_long.
  write_file(dir / "LONG.TIC", text + " ");
  TicRecord kept = full_record();
  EXPECT_EQ(read_tic(kept, dir / "LONG.TIC"), TicRead::too_long);
  expect_same_record(kept, full_record());
  // This form clears the record itself, and must do so only once the file is known to be readable
  // and short enough; clearing first would lose the old record.
  EXPECT_EQ(read_tic(kept, dir / "LONG.TIC", GlobalSettings{}), TicRead::too_long);
  expect_same_record(kept, full_record());
}

TEST(ReadTic, CrcValues) {
  // The number ends at the first byte that is not a hexadecimal digit, so "0a1b trailing" gives
  // 0x0A1B. A leading 0x is accepted, and digits count in either case.
  const struct {
    std::string text;
    std::uint32_t crc;
  } rows[] = {
      {"Crc 1234ABCD\n", 0x1234ABCD},
      {"Crc 1234abcd\n", 0x1234ABCD},
      {"Crc 11\nCrc 22\n", 0x22},
      {"Crc 11\nCrc xyz\n", 0x11},  // no hexadecimal digit leaves Crc alone
      {"Crc 11\nCrc \n", 0x11},
      {"Crc ZZ\n", 0},
      {"Crc   0a1b trailing\n", 0x0A1B},
      {"Crc 0x1F\n", 0x1F},
      {"Crc 00000ABC\n", 0xABC},
      {"Crc" + std::string(74, ' ') + "ABCD\n", 0xABCD},  // blanks of any number before it
      {"Crc\t0a1b\t\r", 0x0A1B},
  };
  for (const auto& row : rows) EXPECT_EQ(read_bytes(row.text).crc, row.crc) << row.text;
}

TEST(ReadTic, EmptyFileGivesTheDefaults) {
  TicRead result = TicRead::unreadable;
  const TicRecord tic = read_bytes("", &result);
  // No bytes is not a failure: the caller sees a TIC that was read and has to look at has_area and
  // has_file to find that it says nothing.
  EXPECT_EQ(result, TicRead::read);
  TicRecord defaults;
  clear_tic(defaults, settings_with_aka("2:240/1"));
  expect_same_record(tic, defaults);
}

TEST(ReadTic, UnreadableFileGivesTwoAndLeavesTheRecord) {
  TempDir dir;
  // One path does not exist and the other exists but is a directory; both have to end as
  // unreadable.
  make_dirs(dir / "ADIR.TIC");
  for (const std::string& path : {dir / "MISSING.TIC", dir / "ADIR.TIC"}) {
    TicRecord tic = full_record();
    EXPECT_EQ(read_tic(tic, path), TicRead::unreadable) << path;
    expect_same_record(tic, full_record());
    EXPECT_EQ(read_tic(tic, path, GlobalSettings{}), TicRead::unreadable) << path;
    // Checked after each form of read_tic, since the one that takes settings could have cleared
    // the record before the read failed.
    expect_same_record(tic, full_record());
  }
}

TEST(ReadTic, WithSettingsClearsTheRecordFirst) {
  TempDir dir;
  write_file(dir / "IN.TIC", "Area NEW\nLDesc fresh\n");
  // Starts from a full record because list lines are added to what is there: without the clearing,
  // ldesc would hold three lines, the two old ones and "fresh".
  TicRecord tic = full_record();
  ASSERT_EQ(read_tic(tic, dir / "IN.TIC", settings_with_aka("3:3/3")), TicRead::read);
  EXPECT_EQ(tic.area, "NEW");
  EXPECT_EQ(tic.to, "3:3/3");
  EXPECT_EQ(tic.ldesc, TextList{"fresh"});
  EXPECT_TRUE(tic.seenby.empty());
  EXPECT_EQ(tic.crc, 0u);
}

TEST(ReadTic, FixtureFromAnotherRobot) {
  TicRead result = TicRead::unreadable;
  const TicRecord tic =
      read_bytes(read_file(source_dir() + "/tests/fixtures/tic/other_robot.tic"), &result);
  ASSERT_EQ(result, TicRead::read);
  EXPECT_EQ(tic.area, "NODEDIFF");
  EXPECT_EQ(tic.file, "NODEDIFF.A45");
  EXPECT_EQ(tic.from, "2:240/6");
  EXPECT_EQ(tic.crc, 0x5D3A0C1Fu);
  // The lists are checked by their lengths, which a skipped or joined line would change.
  EXPECT_EQ(tic.path.size(), 2u);
  EXPECT_EQ(tic.seenby.size(), 3u);
  EXPECT_EQ(tic.pw, "LINKPW");
  EXPECT_EQ(tic.desc, "Nodelist difference, day 045");
}
