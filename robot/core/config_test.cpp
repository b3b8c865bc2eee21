/*
 * Exercises the reading of brindlex.ctl, from matching a single keyword up to whole files with
 * areas, misplaced lines and a size limit. Most tests share a fixture that writes the given bytes
 * as brindlex.ctl in a scratch directory, reads them into a run, and then compares the settings,
 * the head of the file, the warnings and the error line. A run gathers lists and warnings as it
 * reads, so tests that read several files reset it before each further one. Table tests name the
 * row in their failure output, since one loop serves them all.
 */
#include "robot/core/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <sys/stat.h>

#include "robot/core/run.h"
#include "tests/support/test_support.h"

namespace {

// One call of match_keyword and its outcome; `value` is compared only when `matches` is true.
struct MatchRow {
  // A std::string carries its own length, so a row can hold a NUL in the middle of the line. Such
  // rows are built from a pointer and a count, because building from the literal alone would stop
  // at the NUL.
  std::string line;
  std::string keyword;
  bool matches;
  std::string value;
};

// The rows pin down the borders of a match: the keyword must start the line and a blank or TAB
// must follow it, so "INBOUND" alone and "INBOUND\r x" fail while "INBOUND " matches with an empty
// value. That rule also keeps AREA from matching AREADESC. Blanks before the value go, blanks
// after it stay ("x  "), and a NUL ends the value, so "PATH ab", NUL, "cd" gives "ab".
TEST(MatchKeyword, Table) {
  // The readers cut lines to their own widths; the helper itself takes the line whole.
  const std::vector<MatchRow> rows = {
      {"INBOUND C:\\IN\\", "INBOUND", true, "C:\\IN\\"},
      {"inbound c:\\in", "INBOUND", true, "c:\\in"},
      {"InBound x", "INBOUND", true, "x"},
      {"INBOUND  x", "INBOUND", true, "x"},
      {"INBOUND\tx", "INBOUND", true, "x"},
      {"INBOUND \t\t x y", "INBOUND", true, "x y"},
      {"INBOUND x  ", "INBOUND", true, "x  "},
      {" INBOUND x", "INBOUND", false, ""},
      {"INBOUNDx", "INBOUND", false, ""},
      {"INBOUND", "INBOUND", false, ""},
      {"INBOUND ", "INBOUND", true, ""},
      {"INBOUND\t", "INBOUND", true, ""},
      {"INBOUND\r x", "INBOUND", false, ""},
      {"NEWAREATYPE T", "NEW", false, ""},
      {"AREADESC x", "AREA", false, ""},
      {"AREADESC\tx", "AREA", false, ""},
      {"SEENBY " + std::string(300, 's'), "SEENBY", true, std::string(300, 's')},
      {std::string("PATH ab\0cd", 10), "PATH", true, "ab"},
      {std::string("PATH\t\0cd", 9), "PATH", true, ""},
  };
  for (const auto& row : rows) {
    // A marker no row expects, so that a failed match that clears or half fills `value` shows up,
    // not only one that returns the wrong result.
    std::string value = "untouched";
    bool got = match_keyword(row.line, row.keyword, value);
    EXPECT_EQ(got, row.matches) << row.line;
    EXPECT_EQ(value, row.matches ? row.value : "untouched") << row.line;
  }
}

// Callers may hold the returned reference while more areas are added, so `areas` needs a container
// that does not move its elements when it grows at the end. With one that reallocates, `first`
// would dangle after some of the 101 later additions. The total is 1 + 100 + 1 = 102.
TEST(NewAreaRecord, AppendsWithoutMovingOthers) {
  GlobalSettings s;
  AreaRecord& first = new_area_record(s);
  first.name = "FIRST";
  for (int i = 0; i < 100; ++i) new_area_record(s);
  AreaRecord& last = new_area_record(s);
  EXPECT_EQ(&s.areas.back(), &last);
  EXPECT_EQ(s.areas.size(), 102u);
  EXPECT_EQ(first.name, "FIRST");
  EXPECT_EQ(&s.areas.front(), &first);
  EXPECT_TRUE(last.rw_links.empty());
  EXPECT_TRUE(last.use_aka.empty());
}

/// A scratch node directory made current for the test, and a run whose catalogue knows the
/// text of new areas.
class ConfigFile : public ::testing::Test {
 protected:
  TempDir dir;
  // Must stay below `dir`: members are built in the order of declaration and destroyed in reverse,
  // so this one can use dir.path and ends before the directory object does.
  InDirectory cwd{dir.path};
  ::Run run;

  void SetUp() override { reset(); }
  // Puts the run back to its defaults plus the few values the tests rely on. It does not touch
  // brindlex.ctl on disk, which the next read() overwrites, and it also undoes a lowered
  // config_limit.
  void reset() {
    run = ::Run();
    run.catalogue.loaded = true;
    // The quoted text after NEWAREA is the description that an area without a DESC of its own ends
    // up with.
    run.catalogue.catalogue_text = "Test catalogue\nNEWAREA \"A fresh area\"\n";
    // An area without a usable PATH gets this directory as its path, unless a NEW line earlier in
    // the file has replaced it.
    run.settings.new_areas_dir = "C:\\NODE\\NEWAREAS\\";
  }
  // Writes the bytes as given, so a test decides on line ends, a missing last line end and control
  // characters itself. The run is not reset here: a second read() without reset() would add to
  // what the first one left.
  FileRead read(const std::string& bytes) {
    write_file(dir / "brindlex.ctl", bytes);
    return read_configuration(run);
  }
};

// One whole file with the result its reading must have; `check` then looks at the run, also after
// a reading that stopped early.
struct ConfigRow {
  const char* what;
  std::string file;
  FileRead result;
  std::function<void(const ::Run&)> check;
};

// Each row is a complete file. Together they fix how values are cut: trailing blanks stay in "Joe
// Bloggs  " but go when a comment follows them. They also fix what a refused value does: TICCRC
// with an unknown word leaves the setting as it stands, so it stays true by default and stays
// false after TICCRC BRINDLEX. ZIP32 does not pass for ZIP, as the whole word counts.
TEST_F(ConfigFile, EdgeCases) {
  const std::vector<ConfigRow> rows = {
      {"lower-case keyword", "inbound c:\\fido\\in\\\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.inbound_dir, "c:\\fido\\in\\"); }},
      {"two blanks after the keyword", "INBOUND  IN2\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.inbound_dir, "IN2"); }},
      {"tab after the keyword", "INBOUND\tIN2\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.inbound_dir, "IN2"); }},
      {"tabs and blanks after keywords", "Address\t \t2:5020/1\nECHO\tA\nRw\t\t2:5020/2\n",
       FileRead::read,
       [](const ::Run& r) {
         EXPECT_EQ(r.settings.aka_texts, TextList{"2:5020/1"});
         EXPECT_EQ(r.settings.areas.at(0).name, "A");
         EXPECT_EQ(r.settings.areas.at(0).rw_links, TextList{"2:5020/2"});
       }},
      {"tabs before a comment go", "SYSOP Joe\t \t; me\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.sysop_name, "Joe"); }},
      {"blank before keyword is ignored", " INBOUND IN2\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.inbound_dir, "IN\\"); }},
      {"CR LF line ends", "INBOUND IN2\r\nNETMAIL NM\r\n", FileRead::read,
       [](const ::Run& r) {
         // Had the CR stayed in the value, the directory names would carry it and neither
         // comparison would hold.
         EXPECT_EQ(r.settings.inbound_dir, "IN2");
         EXPECT_EQ(r.settings.netmail_dir, "NM");
       }},
      {"trailing blanks stay without a comment", "SYSOP Joe Bloggs  \n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.sysop_name, "Joe Bloggs  "); }},
      {"blanks before a comment go", "SYSOP Joe Bloggs   ; me\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.sysop_name, "Joe Bloggs"); }},
      {"PATH with only a comment keeps the default", "ECHO A\nPATH ; nothing\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.areas.at(0).path, "C:\\NODE\\NEWAREAS\\"); }},
      {"PATH with a comment loses the blanks", "ECHO A\nPATH C:\\FILES\\A\\   ; the files\n",
       FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.areas.at(0).path, "C:\\FILES\\A\\"); }},
      {"area without DESC", "ECHO A\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.areas.at(0).description, "A fresh area"); }},
      {"DESC of a 100-character line", "ECHO A\nDESC " + std::string(95, 'x') + "\n",
       FileRead::read,
       [](const ::Run& r) {
         // The line has 5 + 95 = 100 characters and 75 of the x's remain, so it is cut to 80
         // characters with the keyword and its blank counted in: 80 - 5 = 75.
         EXPECT_EQ(r.settings.areas.at(0).description, std::string(75, 'x'));
       }},
      {"NEWAREATYPE keeps the first letter", "NEWAREATYPE Transit\nCREATEPATH alpha\n",
       FileRead::read,
       [](const ::Run& r) {
         // Only the first letter counts, in either case: T of "Transit" selects the transit kind
         // and the small a of "alpha" selects dos_name.
         EXPECT_EQ(r.settings.new_area_type, AreaKind::Transit);
         EXPECT_EQ(r.settings.create_path, CreatePath::dos_name);
       }},
      {"file starting with an area", "ECHO A\nRW 2:5020/2\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.source.config_head_length, 0u); }},
      {"file without areas", "ADDRESS 2:5020/1\nSYSOP Me\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.source.config_head_length, 26u); }},
      {"head ends at the first area line", "ADDRESS 2:5020/1\r\n;x\r\nFree B\r\nECHO C\n",
       FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.source.config_head_length, 22u); }},
      {"last line without a line end is read", "ECHO A\nDESC Last", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.areas.at(0).description, "Last"); }},
      {"last global line without a line end", "SYSOP Me\r\nINBOUND\tIN2", FileRead::read,
       [](const ::Run& r) {
         EXPECT_EQ(r.settings.inbound_dir, "IN2");
         // "SYSOP Me" with CR LF is 10 bytes and "INBOUND", TAB, "IN2" is 11. With no area in the
         // file the head runs to its end, so it is 21 bytes long even without a last line end.
         EXPECT_EQ(r.source.config_head_length, 21u);
       }},
      {"last line among the areas ends in the CR", "ECHO A\r\nRW 2:5020/2\r", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.areas.at(0).rw_links, TextList{"2:5020/2"}); }},
      {"empty value counts as absent", "RW \nLOGFILE \nECHO A\nPATH \nDESC \n", FileRead::read,
       [](const ::Run& r) {
         // A keyword with nothing after its blank sets nothing, so the defaults stay. The first
         // line of this file shows a second effect: an RW without a value ahead of the first area
         // does not end the reading with area_before_areas.
         EXPECT_EQ(r.settings.log_file, "brindlex.log");
         EXPECT_EQ(r.settings.areas.at(0).path, "C:\\NODE\\NEWAREAS\\");
         EXPECT_EQ(r.settings.areas.at(0).description, "A fresh area");
       }},
      {"ECHOSTRING is a pattern, not an area", "ECHOSTRING *.ECHO\nFREESTRING F.*\n",
       FileRead::read,
       [](const ::Run& r) {
         // ECHO and FREE begin these keywords too, but an area opens only when a blank or TAB
         // follows them directly.
         EXPECT_TRUE(r.settings.areas.empty());
         EXPECT_EQ(r.settings.echo_patterns, TextList{"*.ECHO"});
         EXPECT_EQ(r.settings.free_patterns, TextList{"F.*"});
       }},
      {"NEW sets the default path of later areas", "NEW C:\\NA\\\nECHO A\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.areas.at(0).path, "C:\\NA\\"); }},
      {"repeated global keyword keeps the last", "SYSOP One\nSYSOP Two\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.sysop_name, "Two"); }},
      {"list keywords add one entry per line", "AKA 2:5020/1\nADRESS 2:5020/1.1\nADDRESS 5020/2\n",
       FileRead::read,
       [](const ::Run& r) {
         // AKA, ADRESS and ADDRESS all feed one list in file order. The texts are kept as written,
         // so "5020/2" stays without a zone.
         EXPECT_EQ(r.settings.aka_texts, (TextList{"2:5020/1", "2:5020/1.1", "5020/2"}));
       }},
      {"two areas of one name both stay", "ECHO A\nRW 1\nECHO A\nRW 2\n", FileRead::read,
       [](const ::Run& r) {
         // Areas are not merged by name; links go to the area opened last, so each of the two
         // keeps its own.
         ASSERT_EQ(r.settings.areas.size(), 2u);
         EXPECT_EQ(r.settings.areas[0].rw_links, TextList{"1"});
         EXPECT_EQ(r.settings.areas[1].rw_links, TextList{"2"});
       }},
      {"global keyword after the first area", "SYSOP Me\nECHO A\nLOGFILE late.log ; x\nSYSOP X\n",
       FileRead::global_among_areas,
       [](const ::Run& r) {
         // The offending line is kept without its comment. Its value has already been stored when
         // the reading stops, hence "late.log", while the SYSOP line after it is no longer reached
         // and "Me" stays.
         EXPECT_EQ(r.diagnostics.config_error_line, "LOGFILE late.log");
         EXPECT_EQ(r.settings.log_file, "late.log");
         EXPECT_EQ(r.settings.sysop_name, "Me");
       }},
      {"TICCRC after the first area", "ECHO A\nTICCRC ZIP\n", FileRead::global_among_areas,
       [](const ::Run& r) { EXPECT_EQ(r.diagnostics.config_error_line, "TICCRC ZIP"); }},
      {"OUTBOUND after the first area", "ECHO A\nOUTBOUND C:\\OUT\n", FileRead::global_among_areas,
       [](const ::Run& r) { EXPECT_EQ(r.diagnostics.config_error_line, "OUTBOUND C:\\OUT"); }},
      {"area keyword before the first area", "LOGFILE early.log\nRW 2:5020/2\nECHO A\n",
       FileRead::area_before_areas,
       [](const ::Run& r) {
         // Reading stops at the second line: the LOGFILE before it is in force, and the ECHO after
         // it never opens an area.
         EXPECT_EQ(r.diagnostics.config_error_line, "RW 2:5020/2");
         EXPECT_EQ(r.settings.log_file, "early.log");
         EXPECT_TRUE(r.settings.areas.empty());
       }},
      {"offending line cut to the field", "ECHO A\nSYSOP " + std::string(90, 's') + "\n",
       FileRead::global_among_areas,
       [](const ::Run& r) {
         // The field holds 79 characters: 6 for "SYSOP " and 73 of the 90 letters.
         EXPECT_EQ(r.diagnostics.config_error_line, "SYSOP " + std::string(73, 's'));
       }},
      {"TICCRC ZIP in any case", "TICCRC BRINDLEX\nTICCRC zIp\n", FileRead::read,
       [](const ::Run& r) { EXPECT_TRUE(r.settings.tic_crc_zip); }},
      {"TICCRC BRINDLEX in any case", "TICCRC Brindlex\n", FileRead::read,
       [](const ::Run& r) { EXPECT_FALSE(r.settings.tic_crc_zip); }},
      {"TICCRC other value changes nothing", "TICCRC OWN\n", FileRead::read,
       [](const ::Run& r) { EXPECT_TRUE(r.settings.tic_crc_zip); }},
      {"TICCRC other value after BRINDLEX", "TICCRC BRINDLEX\nTICCRC ZIP32\n", FileRead::read,
       [](const ::Run& r) { EXPECT_FALSE(r.settings.tic_crc_zip); }},
      {"no TICCRC is the ZIP kind", "SYSOP x\n", FileRead::read,
       [](const ::Run& r) { EXPECT_TRUE(r.settings.tic_crc_zip); }},
      {"OUTBOUND", "outbound C:\\FIDO\\OUTBOUND\\\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.outbound_dir, "C:\\FIDO\\OUTBOUND\\"); }},
      {"no MAXNEWAREAS is 50", "SYSOP x\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.max_new_areas, 50); }},
      {"MAXNEWAREAS in any case", "MaxNewAreas 3\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.max_new_areas, 3); }},
      {"MAXNEWAREAS 0 lets none be made", "MAXNEWAREAS 0\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.max_new_areas, 0); }},
      {"MAXNEWAREAS not a number changes nothing", "MAXNEWAREAS 7\nMAXNEWAREAS -1\n",
       FileRead::read,
       [](const ::Run& r) {
         EXPECT_EQ(r.settings.max_new_areas, 7);
         EXPECT_EQ(r.diagnostics.config_warnings,
                   TextList{"brindlex.ctl line 2 does not give a number of areas and is ignored: "
                            "MAXNEWAREAS -1"});
       }},
      {"MAXNEWAREAS of six digits changes nothing", "MAXNEWAREAS 100000\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.max_new_areas, 50); }},
      {"MAXNEWAREAS after the first area", "ECHO A\nMAXNEWAREAS 5\n", FileRead::global_among_areas,
       [](const ::Run& r) { EXPECT_EQ(r.diagnostics.config_error_line, "MAXNEWAREAS 5"); }},
      {"no AUTOSLEEP is off", "SYSOP x\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.auto_sleep_days, 0); }},
      {"AUTOSLEEP in any case", "AutoSleep 14\n", FileRead::read,
       [](const ::Run& r) {
         EXPECT_EQ(r.settings.auto_sleep_days, 14);
         EXPECT_TRUE(r.diagnostics.config_warnings.empty());
       }},
      {"AUTOSLEEP 0 turns it off again", "AUTOSLEEP 9\nautosleep 0\n", FileRead::read,
       [](const ::Run& r) { EXPECT_EQ(r.settings.auto_sleep_days, 0); }},
      {"AUTOSLEEP not a number changes nothing", "AUTOSLEEP 7\nAUTOSLEEP -3\nAUTOSLEEP 2w\n",
       FileRead::read,
       [](const ::Run& r) {
         // The value must be a number as a whole, so "2w" is refused and not taken as 2. Each
         // refused line draws its own warning, and the 7 set before them stays.
         EXPECT_EQ(r.settings.auto_sleep_days, 7);
         EXPECT_EQ(r.diagnostics.config_warnings,
                   (TextList{"brindlex.ctl line 2 does not give a number of days and is ignored: "
                             "AUTOSLEEP -3",
                             "brindlex.ctl line 3 does not give a number of days and is ignored: "
                             "AUTOSLEEP 2w"}));
       }},
      {"AUTOSLEEP of six digits changes nothing", "AUTOSLEEP 100000\n", FileRead::read,
       [](const ::Run& r) {
         // The refusal is not silent and the number is not clamped: 0 stays, with one warning.
         EXPECT_EQ(r.settings.auto_sleep_days, 0);
         EXPECT_EQ(r.diagnostics.config_warnings.size(), 1u);
       }},
      {"AUTOSLEEP without a value is not understood", "AUTOSLEEP\n", FileRead::read,
       [](const ::Run& r) {
         // With no blank after it the keyword does not match at all, so the line gets the general
         // warning and not the one about a number of days.
         EXPECT_EQ(r.settings.auto_sleep_days, 0);
         EXPECT_EQ(r.diagnostics.config_warnings,
                   TextList{"brindlex.ctl line 1 is not understood and is ignored: AUTOSLEEP"});
       }},
      {"AUTOSLEEP after the first area", "ECHO A\nAUTOSLEEP 5\n", FileRead::global_among_areas,
       [](const ::Run& r) { EXPECT_EQ(r.diagnostics.config_error_line, "AUTOSLEEP 5"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Without this, list entries, warnings and the error line of earlier rows would leak into the
    // next check.
    reset();
    std::string file = row.file;
    EXPECT_EQ(read(file), row.result);
    row.check(run);
    // After a complete reading the kept text must equal the file up to the first area, byte for
    // byte, comments and line ends included. For "ADDRESS 2:5020/1", CR LF, ";x", CR LF that is 18
    // + 4 = 22 bytes, and the line "Free B" is outside. Rows that stop on a misplaced keyword are
    // not held to this.
    if (row.result == FileRead::read) {
      EXPECT_EQ(run.source.config_text, file.substr(0, run.source.config_head_length));
    }
  }
}

// The last three texts are compared only when `stored` is true.
struct UplinkAreasRow {
  std::string line;
  bool stored;
  std::string uplink, file, robot;
};

// Two words after the keyword are enough, and the robot name then becomes FileMgr. One word or
// four are refused, and so is an address that is not a number throughout: "502O" has the letter O
// in place of a zero.
TEST_F(ConfigFile, UplinkAreasTakesAnAddressAFileAndARobotName) {
  const std::vector<UplinkAreasRow> rows = {
      {"UplinkAreas 2:5020/1 FILEBONE.NA", true, "2:5020/1", "FILEBONE.NA", "FileMgr"},
      {"uplinkareas\t2:5020/1\t\tup.na  AreaFix", true, "2:5020/1", "up.na", "AreaFix"},
      {"UplinkAreas 2:5020/1 up.na FileFix ; the robot", true, "2:5020/1", "up.na", "FileFix"},
      {"UplinkAreas 2:5020/1", false, "", "", ""},
      {"UplinkAreas 2:5020/1 up.na FileFix more", false, "", "", ""},
      {"UplinkAreas 2:502O/1 up.na", false, "", "", ""},
  };
  for (const UplinkAreasRow& row : rows) {
    reset();
    // The second line is valid in every row. It shows that a refused line neither stops the
    // reading nor leaves an empty entry behind.
    ASSERT_EQ(read(row.line + "\r\nUplinkAreas 2:5020/9 second.na\r\n"), FileRead::read);
    const auto& lists = run.settings.uplink_area_lists;
    // Two lists when the row's line was taken, else just the one from the second line; a refused
    // line shows as one warning instead.
    ASSERT_EQ(lists.size(), row.stored ? 2u : 1u) << row.line;
    EXPECT_EQ(run.diagnostics.config_warnings.size(), row.stored ? 0u : 1u) << row.line;
    EXPECT_EQ(lists.back().file, "second.na") << row.line;
    if (!row.stored) continue;
    EXPECT_EQ(lists[0].uplink, row.uplink) << row.line;
    EXPECT_EQ(lists[0].file, row.file) << row.line;
    EXPECT_EQ(lists[0].robot_name, row.robot) << row.line;
  }
}

// `stored` tells whether the line is accepted; in refused rows the fields after it are only
// fillers and are not compared.
struct AnnounceRow {
  std::string line;
  bool stored;
  std::string mask;
  AnnounceKind kind;
  std::string address, name;
};

// What follows the target word depends on it. Netmail needs an address and a name, which may
// contain blanks; Echo takes exactly one tag and stores it in capitals, so "files.ann" becomes
// "FILES.ANN"; File takes the rest of the line, blanks included, up to a comment. Any other target
// word, such as Fax, is refused.
TEST_F(ConfigFile, AnnounceTakesAMaskAndANetmailEchoOrFileTarget) {
  const std::vector<AnnounceRow> rows = {
      {"Announce * Netmail 2:5020/7 Joe Sysop", true, "*", AnnounceKind::netmail, "2:5020/7",
       "Joe Sysop"},
      {"announce\tNODE*\techo\tfiles.ann", true, "NODE*", AnnounceKind::echo, "", "FILES.ANN"},
      {"Announce SOFT File C:\\FIDO\\NEW FILES.TXT ; the list", true, "SOFT",
       AnnounceKind::file, "", "C:\\FIDO\\NEW FILES.TXT"},
      {"Announce * Netmail 2:5020/7", false, "", AnnounceKind::file, "", ""},
      {"Announce * Netmail 2:502O/7 Joe", false, "", AnnounceKind::file, "", ""},
      {"Announce * Echo TWO TAGS", false, "", AnnounceKind::file, "", ""},
      {"Announce * Echo", false, "", AnnounceKind::file, "", ""},
      {"Announce * Fax 2:5020/7", false, "", AnnounceKind::file, "", ""},
      {"Announce *", false, "", AnnounceKind::file, "", ""},
  };
  for (const AnnounceRow& row : rows) {
    reset();
    // AnnouncePackets begins with the word Announce, yet must reach its own field and add no rule.
    // It also shows that the reading goes on after a refused line.
    ASSERT_EQ(read(row.line + "\r\nAnnouncePackets PKTS\\\r\n"), FileRead::read);
    const auto& rules = run.settings.announce_rules;
    ASSERT_EQ(rules.size(), row.stored ? 1u : 0u) << row.line;
    EXPECT_EQ(run.settings.announce_packets_dir, "PKTS\\") << row.line;
    ASSERT_EQ(run.diagnostics.config_warnings.size(), row.stored ? 0u : 1u) << row.line;
    if (!row.stored) {
      EXPECT_NE(run.diagnostics.config_warnings[0].find("does not give an area mask and a target"),
                std::string::npos);
      continue;
    }
    EXPECT_EQ(rules[0].mask, row.mask) << row.line;
    EXPECT_EQ(rules[0].kind, row.kind) << row.line;
    EXPECT_EQ(rules[0].address, row.address) << row.line;
    EXPECT_EQ(rules[0].name, row.name) << row.line;
  }
}

TEST_F(ConfigFile, EveryLineNotUnderstoodDrawsOneWarning) {
  const std::string ignored = " is not understood and is ignored: ";
  // The wording changes at the first area: a line in the head is only ignored, while one among the
  // areas is also lost when the areas are written back.
  const std::string dropped = " is not understood; the next write-back of the areas drops it: ";
  ASSERT_EQ(read("; a comment\r\n"                     // 1
                 "\r\n"                                // 2
                 "   \t  \r\n"                         // 3
                 "Pasword passwords.lst\r\n"           // 4
                 "ADDRESS 2:5020/1\r\n"                // 5
                 "LOGFILE\r\n"                         // 6
                 "Inbound\x01IN\r\n"                   // 7
                 "TICCRC CRC16\r\n"                    // 8
                 "SYSOP   ; nobody\r\n"                // 9
                 "Sysop " + std::string(100, 'n') + "\r\n"  // 10, understood
                 "ECHO NODELIST\r\n"                   // 11
                 "Rw 2:5020/2\r\n"                     // 12
                 "Rx\t2:5020/3\r\n"                    // 13
                 "  ; indented comment\r\n"            // 14
                 "PATH\r\n"                            // 15
                 "Echo\r\n"                            // 16
                 "Desc " + std::string(100, 'd') + "\r\n"   // 17, understood
                 "Unknown " + std::string(100, 'u') + "\r\n"  // 18
                 "\x1A"),                               // 19
            FileRead::read);
  const GlobalSettings& s = run.settings;
  EXPECT_EQ(run.diagnostics.config_warnings,
            (TextList{
                "brindlex.ctl line 4" + ignored + "Pasword passwords.lst",
                "brindlex.ctl line 6" + ignored + "LOGFILE",
                "brindlex.ctl line 7" + ignored + "Inbound?IN",
                "brindlex.ctl line 8 names no known CRC kind (ZIP or BRINDLEX) and is ignored: "
                "TICCRC CRC16",
                "brindlex.ctl line 9" + ignored + "SYSOP   ; nobody",
                "brindlex.ctl line 13" + dropped + "Rx?2:5020/3",
                "brindlex.ctl line 15" + dropped + "PATH",
                "brindlex.ctl line 16" + dropped + "Echo",
                "brindlex.ctl line 18" + dropped + "Unknown " + std::string(71, 'u'),
            }));
  // What was understood is in force, around the lines that were not.
  EXPECT_EQ(s.aka_texts, TextList{"2:5020/1"});
  EXPECT_EQ(s.log_file, "brindlex.log");
  EXPECT_EQ(s.inbound_dir, "IN\\");
  EXPECT_TRUE(s.tic_crc_zip);
  ASSERT_EQ(s.areas.size(), 1u);
  EXPECT_EQ(s.areas[0].rw_links, TextList{"2:5020/2"});
  EXPECT_EQ(s.areas[0].description, std::string(75, 'd'));
}

TEST_F(ConfigFile, CleanFileDrawsNoWarning) {
  EXPECT_EQ(read("; brindlex.ctl\r\nAddress\t2:5020/1\r\n\r\nTICCRC zip ; kind\r\n"
                 "Echo A\r\n  \r\nRw 2:5020/2\r\n;\r\n\x1A"),
            FileRead::read);
  // The text after << is evaluated only when the expectation fails, so at(0) is not reached on an
  // empty list.
  EXPECT_TRUE(run.diagnostics.config_warnings.empty()) << run.diagnostics.config_warnings.at(0);
}

TEST_F(ConfigFile, MisplacedKeywordsStayErrors) {
  // Lines before the offending one that were not understood are still warned about.
  EXPECT_EQ(read("Nonsense\nECHO A\nTICCRC NONSENSE\n"), FileRead::global_among_areas);
  EXPECT_EQ(run.diagnostics.config_error_line, "TICCRC NONSENSE");
  EXPECT_EQ(run.diagnostics.config_warnings,
            TextList{"brindlex.ctl line 1 is not understood and is ignored: Nonsense"});
  reset();
  EXPECT_EQ(read("Rw\t2:5020/2\nECHO A\n"), FileRead::area_before_areas);
  // Unlike in the warnings, the TAB is kept here as it stands in the file.
  EXPECT_EQ(run.diagnostics.config_error_line, "Rw\t2:5020/2");
  EXPECT_TRUE(run.diagnostics.config_warnings.empty());
}

// Each keyword gets a value of its own, so one stored in another's field would fail here.
// Directories are kept as written: "C:\IN" gains no trailing backslash.
TEST_F(ConfigFile, EveryGlobalKeywordReachesItsField) {
  ASSERT_EQ(read("DIRECTORIES dirs.lst\nLOGFILE my.log\nUPDATEFRQ dir.frq\nPASSWORDS pw.lst\n"
                 "INBOUND C:\\IN\nNETMAIL C:\\NM\nNEW C:\\NEW\\\nSYSOP Jo\nCOMMENTFILES D\n"
                 "UPLINK 2:5020/9\nFRIEND 2:5020/8\nTRANSITSTRING T*\nPRIVATESTRING P*\n"),
            FileRead::read);
  const GlobalSettings& s = run.settings;
  EXPECT_EQ(s.directories_file, "dirs.lst");
  EXPECT_EQ(s.log_file, "my.log");
  EXPECT_EQ(s.update_frq_file, "dir.frq");
  EXPECT_EQ(s.passwords_file, "pw.lst");
  EXPECT_EQ(s.inbound_dir, "C:\\IN");
  EXPECT_EQ(s.netmail_dir, "C:\\NM");
  EXPECT_EQ(s.new_areas_dir, "C:\\NEW\\");
  EXPECT_EQ(s.sysop_name, "Jo");
  EXPECT_EQ(s.comment_sources, "D");
  EXPECT_EQ(s.uplinks, TextList{"2:5020/9"});
  EXPECT_EQ(s.friends, TextList{"2:5020/8"});
  EXPECT_EQ(s.transit_patterns, TextList{"T*"});
  EXPECT_EQ(s.private_patterns, TextList{"P*"});
}

// Free, Transit, Private and echo each open an area, and the keywords after them apply to the
// latest one. The three areas without further lines must therefore stay empty while E1 collects
// everything.
TEST_F(ConfigFile, EveryAreaKeywordReachesItsField) {
  ASSERT_EQ(read("ADDRESS 2:5020/1\n"
                 "Free F1\nTransit T1\nPrivate P1\n"
                 "echo E1\npath C:\\E1\nDesc All about E1\nUSEAKA 2:5020/1.1\nEXEC run.bat\n"
                 "FILESBBS C:\\E1\\FILES.BBS\nADDCOMMENT LD\nGUEST 2:5020/10\nNOMAIL 2:5020/11\n"
                 "RW 2:5020/12\nRO 2:5020/13\nSLEEPING 2:5020/14\nINACTIVE 2:5020/15\n"
                 "RW 2:5020/16\n"),
            FileRead::read);
  const GlobalSettings& s = run.settings;
  ASSERT_EQ(s.areas.size(), 4u);
  EXPECT_EQ(s.areas[0].kind, AreaKind::Free);
  EXPECT_EQ(s.areas[1].kind, AreaKind::Transit);
  EXPECT_EQ(s.areas[2].kind, AreaKind::Private);
  const AreaRecord& a = s.areas[3];
  EXPECT_EQ(a.kind, AreaKind::Echo);
  EXPECT_EQ(a.name, "E1");
  EXPECT_EQ(a.path, "C:\\E1");
  EXPECT_EQ(a.description, "All about E1");
  EXPECT_EQ(a.use_aka, "2:5020/1.1");
  EXPECT_EQ(a.exec_command, "run.bat");
  EXPECT_EQ(a.files_bbs, "C:\\E1\\FILES.BBS");
  EXPECT_EQ(a.add_comment, "LD");
  EXPECT_EQ(a.guest_links, TextList{"2:5020/10"});
  EXPECT_EQ(a.nomail_links, TextList{"2:5020/11"});
  // The two RW lines stand apart with other link keywords between them, and still end up in one
  // list in file order.
  EXPECT_EQ(a.rw_links, (TextList{"2:5020/12", "2:5020/16"}));
  EXPECT_EQ(a.ro_links, TextList{"2:5020/13"});
  EXPECT_EQ(a.sleeping_links, TextList{"2:5020/14"});
  EXPECT_EQ(a.inactive_links, TextList{"2:5020/15"});
  EXPECT_TRUE(s.areas[0].rw_links.empty());
  // Just the ADDRESS line and its line end, 16 + 1 bytes; the head stops where "Free F1" begins.
  EXPECT_EQ(run.source.config_head_length, 17u);
}

TEST_F(ConfigFile, TheLimitIsReadOneByteMoreIsRefused) {
  // The run's limit, lowered so that the file stays small; the shipped one is 256 MiB.
  constexpr std::size_t limit = 1048576;
  std::string line = "; " + std::string(61, 'c') + "\r\n";  // 65 bytes
  std::string body = "ADDRESS 2:5020/1\r\n";
  while (body.size() + line.size() <= limit) body += line;
  // Fills the file up to the limit with one more comment line. After 18 + 16131 * 65 = 1048533
  // bytes there are 43 left: 42 semicolons and the line end. A changed limit or line length must
  // still leave at least one byte, because the unsigned subtraction would wrap round at zero.
  body += std::string(limit - body.size() - 1, ';') + "\n";
  ASSERT_EQ(body.size(), limit);
  run.source.config_limit = limit;
  EXPECT_EQ(read(body), FileRead::read);
  EXPECT_EQ(run.settings.aka_texts, TextList{"2:5020/1"});
  // The file has no area, so all of it counts as head and is kept.
  EXPECT_EQ(run.source.config_text.size(), limit);

  reset();
  // reset() has brought back the shipped limit, so it has to be lowered again.
  run.source.config_limit = limit;
  // At 1048577 bytes the file is refused before any line takes effect, so the address in its first
  // line is not stored.
  EXPECT_EQ(read(body + "\n"), FileRead::too_long);
  EXPECT_TRUE(run.settings.aka_texts.empty());
}

// Checks the constant against its product, 256 * 1024 * 1024 = 268435456, and that a new run
// starts with it. The texts include 999 and 1000, the two sides of where the first comma appears.
TEST(ConfigLimit, ShippedLimitAndItsText) {
  EXPECT_EQ(config_file_limit, std::size_t{256} * 1024 * 1024);
  EXPECT_EQ(::Run().source.config_limit, config_file_limit);
  const std::pair<std::size_t, const char*> rows[] = {
      {config_file_limit, "268,435,456"}, {1048576, "1,048,576"}, {999, "999"}, {1000, "1,000"}};
  for (const auto& [limit, text] : rows) EXPECT_EQ(config_limit_text(limit), text);
}

TEST_F(ConfigFile, MissingOrUnreadableFile) {
  // Calls the reader directly, because the fixture's read() would create the file first.
  EXPECT_EQ(read_configuration(run), FileRead::unreadable);
  // A directory of that name exists but cannot be read as a file. This fails for root too, whom
  // permission bits would not hold back.
  ASSERT_EQ(mkdir((dir / "brindlex.ctl").c_str(), 0755), 0);
  EXPECT_EQ(read_configuration(run), FileRead::unreadable);
}

}  // namespace
