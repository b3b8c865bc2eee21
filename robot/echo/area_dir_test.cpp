/*
 * Checks how an area's path setting turns into a DOS directory, and what record and directories
 * come into being when an uplink's TIC names an unknown area. The table-driven tests put the
 * settings together row by row, call the code and compare the resulting texts. The creation tests
 * share one fixture that owns a temporary directory, the run and a TIC, so they can look at the
 * disk as well as at the returned area. Lower-case directory making is switched on through an
 * environment variable held by a scoped object, which has to be alive during the call under test.
 */
#include "robot/echo/area_dir.h"

#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "robot/echo/echo_run.h"
#include "robot/platform/dos.h"
#include "tests/support/robot_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// ---------------------------------------------------------------------------------------------
// area_directory

struct DirectoryCase {
  const char* label;
  AreaKind kind;
  const char* path;
  // Copied into the settings for each row, because a "*text" path upper-cases the lines it looks
  // at and the shared table must stay as written.
  TextList directory_list;
  const char* expected;
  // The area's path once store_area_path has run. It differs from `path` in two cases only: an
  // empty path becomes new_areas_dir, and a "*text" path is upper-cased.
  const char* path_after;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// DirectoryCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.label; }

class AreaDirectory : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(AreaDirectory, ResolvesThePathSetting) {
  const DirectoryCase& c = GetParam();
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  run.base.settings.new_areas_dir = "C:\\NODE\\NEWAREAS\\";
  run.base.settings.bad_path_dir = "C:\\NODE\\BADPATH\\";
  run.base.settings.transit_dir = "C:\\NODE\\TRANSIT\\";
  run.base.settings.directory_list = c.directory_list;
  AreaRecord area;
  area.kind = c.kind;
  area.path = c.path;
  EXPECT_EQ(area_directory(run.base.settings, area), c.expected);
  // Resolving takes the area as const and must leave its path alone. This has to be checked before
  // store_area_path, the call that does change it.
  EXPECT_EQ(area.path, c.path);
  store_area_path(run.base.settings, area);
  EXPECT_EQ(area.path, c.path_after);
}

// The second line is in lower case and lacks its final backslash on purpose. Path "2" must keep
// the letter case and gain the backslash, while "*games" must return the same line in upper case.
const TextList two_lines = {"D:\\FILES\\UTILS\\", "d:\\files\\games"};

INSTANTIATE_TEST_SUITE_P(
    Forms, AreaDirectory,
    ::testing::Values(
        DirectoryCase{"EmptyIsNewAreas", AreaKind::Echo, "", {}, "C:\\NODE\\NEWAREAS\\",
                      "C:\\NODE\\NEWAREAS\\"},
        DirectoryCase{"DirectoryGetsBackslash", AreaKind::Echo, "C:\\FILES", {}, "C:\\FILES\\",
                      "C:\\FILES"},
        DirectoryCase{"SlashCountsAsEnding", AreaKind::Free, "C:/FILES/", {}, "C:/FILES/",
                      "C:/FILES/"},
        DirectoryCase{"NumberOne", AreaKind::Echo, "1", two_lines, "D:\\FILES\\UTILS\\", "1"},
        DirectoryCase{"NumberTwo", AreaKind::Echo, "2", two_lines, "d:\\files\\games\\", "2"},
        DirectoryCase{"NumberWithText", AreaKind::Echo, "2nd", two_lines, "d:\\files\\games\\",
                      "2nd"},
        DirectoryCase{"NumberBeyondList", AreaKind::Echo, "3", two_lines, "C:\\NODE\\BADPATH\\",
                      "3"},
        DirectoryCase{"NumberZero", AreaKind::Echo, "0", two_lines, "C:\\NODE\\BADPATH\\", "0"},
        DirectoryCase{"HugeNumber", AreaKind::Echo, "18446744073709551617", two_lines,
                      "C:\\NODE\\BADPATH\\", "18446744073709551617"},
        DirectoryCase{"NumberOfAnEmptyLine", AreaKind::Echo, "2", {"D:\\A\\", "", "D:\\C\\"},
                      "C:\\NODE\\BADPATH\\", "2"},
        DirectoryCase{"NumberAfterAnEmptyLine", AreaKind::Echo, "3", {"D:\\A\\", "", "D:\\C\\"},
                      "D:\\C\\", "3"},
        DirectoryCase{"StarFindsLine", AreaKind::Echo, "*games", two_lines,
                      "D:\\FILES\\GAMES\\", "*GAMES"},
        DirectoryCase{"StarFindsNothing", AreaKind::Echo, "*music", two_lines,
                      "C:\\NODE\\BADPATH\\", "*MUSIC"},
        DirectoryCase{"BareStarTakesFirstNonEmptyLine", AreaKind::Echo, "*", {"", "D:\\X\\"},
                      "D:\\X\\", "*"},
        DirectoryCase{"TransitIgnoresPath", AreaKind::Transit, "C:\\FILES\\", {},
                      "C:\\NODE\\TRANSIT\\", "C:\\FILES\\"}),
    [](const ::testing::TestParamInfo<DirectoryCase>& row) { return row.param.label; });

// The search upper-cases a line before comparing it and returns at the first match. With "*Games"
// the first line is changed though it does not match, the second is changed and returned, and the
// third is never reached.
TEST(AreaDirectoryStar, UpperCasesOnlyTheLinesLookedAt) {
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  run.base.settings.bad_path_dir = "C:\\BADPATH\\";
  run.base.settings.directory_list = {"d:\\files\\utils\\", "d:\\files\\games\\",
                                      "d:\\files\\more\\"};
  AreaRecord area;
  area.path = "*Games";
  EXPECT_EQ(area_directory(run.base.settings, area), "D:\\FILES\\GAMES\\");
  store_area_path(run.base.settings, area);
  EXPECT_EQ(area.path, "*GAMES");
  EXPECT_EQ(run.base.settings.directory_list,
            (TextList{"D:\\FILES\\UTILS\\", "D:\\FILES\\GAMES\\", "d:\\files\\more\\"}));
}

// Both the area's path and new_areas_dir are empty here. Appending a backslash to an empty text
// would give "\", the root of the drive, so the result must be ".\" instead.
TEST(AreaDirectoryEmpty, EmptyNewAreasDirIsTheCurrentDirectoryNotTheRoot) {
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  AreaRecord area;
  EXPECT_EQ(area_directory(run.base.settings, area), ".\\");
}

TEST(AreaNameCreatable, RefusesWhatWouldBreakTheConfiguration) {
  struct Row {
    // A std::string rather than a char pointer, so that the row with a NUL in the middle keeps its
    // three characters. Built from a plain literal it would end at "A" and test nothing.
    std::string name;
    bool creatable;
  } rows[] = {
      {"SOFT.DOS", true},      {"FIDO NEWS", true},      {"\xC4\xC4HOT", true},
      {"SOFT;DOS", false},     {";", false},             {"SOFT\rDOS", false},
      {"SOFT\nAREA X", false}, {std::string("A\0B", 3), false}, {"TAB\tNAME", false},
      {"", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(area_name_creatable(r.name), r.creatable) << r.name;
  }
}

// Compares addresses, not contents: the caller must get the configured record itself, since
// changes made through the pointer have to reach the settings.
TEST(FindArea, IgnoresLetterCase) {
  GlobalSettings s;
  s.areas.resize(2);
  s.areas[0].name = "SOFT.DOS";
  s.areas[1].name = "Fido.News";
  EXPECT_EQ(find_area(s, "fido.NEWS"), &s.areas[1]);
  EXPECT_EQ(find_area(s, "SOFT.WIN"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// make_area_directory

TEST(MakeAreaDirectory, StartUpTextsAreOwnNamesAnyOtherSpellingStaysAsWritten) {
  TempDir dir;
  // Held in an optional so that the working directory can be put back before the listing below. It
  // is declared after `dir`, so on an early exit it is also left before the temporary directory is
  // destroyed.
  std::optional<InDirectory> cwd(std::in_place, dir.path);
  const std::string root =
      std::string(1, dos_current_drive()) + ":\\" + dos_current_directory() + "\\";
  // The same directory written with forward slashes. It names the same place as bad_path_dir but
  // is a different text, which is what the BADPATH call below depends on.
  std::string slashed_root = root;
  for (char& c : slashed_root)
    if (c == '\\') c = '/';
  GlobalSettings s;
  s.transit_dir = root + "TRANSIT\\";
  s.bad_path_dir = root + "BADPATH\\";
  {
    // The variable is set only within this block, so the calls that make directories must stay
    // inside it.
    ScopedEnv lower_case("BRINDLEX_LOWERCASE", "1");
    make_area_directory(s, s.transit_dir);
    // "newareas" is already in lower case and is expected to appear as given; only TRANSIT, passed
    // exactly as the settings hold it, changes its case on disk.
    make_area_directory(s, root + "newareas\\");
    make_area_directory(s, slashed_root + "BADPATH/");
    make_area_directory(s, root + "MYAREA\\");
    // The root alone must add no entry to the listing.
    make_area_directory(s, "\\");
  }
  cwd.reset();
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"BADPATH", "MYAREA", "newareas",
                                                          "transit"}));
}

// ---------------------------------------------------------------------------------------------
// create_area

const char* const test_catalogue = "test catalogue\nAUTOAREA \"Created automatically\"\n";

struct CreateNode {
  TempDir dir;
  // Must stay above `run`, which is a reference into it and is bound in declaration order. Copying
  // a CreateNode would leave the copy's `run` pointing at the original's records, so each test
  // builds its own.
  RunRecords run_records;
  ::EchoRun& run = run_records.echo;
  TicRecord tic;

  // The directories are only named here, not made, so a test can tell from the disk what creation
  // itself did. The first own address is the usual receiving one; the second exists for the
  // use_aka test.
  CreateNode() {
    run.base.catalogue.loaded = true;
    run.base.catalogue.catalogue_text = test_catalogue;
    run.base.aka_list = {addr(2, 5020, 1), addr(2, 5020, 2)};
    run.base.settings.aka_texts = {"2:5020/1", "2:5020/2"};
    run.base.settings.new_areas_dir = new_areas();
    run.base.settings.transit_dir = dos_from_host(dir / "TRANSIT") + "\\";
    run.base.settings.log_file = dos_from_host(dir / "brindlex.log");
    tic.from = "2:1/1";
    tic.to = "2:5020/1";
  }

  std::string new_areas() const { return dos_from_host(dir / "FILES") + "\\"; }

  // The returned reference is to the record in settings.areas. create_area upper-cases `tic.area`,
  // so afterwards the TIC may no longer hold `area_name` as it was passed.
  AreaRecord& create(const std::string& area_name, const FidoAddress& receiving) {
    tic.area = area_name;
    return create_area(run, tic, receiving);
  }
};

struct ShapeCase {
  const char* label;
  char rule;
  const char* area;
  // An empty text means no pattern is set; it is never added to the list as a pattern.
  const char* echo_pattern;
  const char* shaped;  ///< what follows new_areas_dir in the path
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.label; }

class CreateAreaShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CreateAreaShape, DirectoryNameBelowNewAreas) {
  const ShapeCase& c = GetParam();
  CreateNode node;
  node.run.base.settings.create_path = create_path_of_letter(c.rule);
  if (*c.echo_pattern) node.run.base.settings.echo_patterns = {c.echo_pattern};
  AreaRecord& area = node.create(c.area, node.run.base.aka_list[0]);
  EXPECT_EQ(area.path, node.new_areas() + c.shaped);
  // An empty `shaped` means that the area shares new_areas_dir itself, so there is no subdirectory
  // to look for.
  if (*c.shaped) {
    EXPECT_TRUE(dir_exists(node.dir / ("FILES/" + std::string(c.shaped))));
  }
  // Nothing is ever made outside the directory for new areas.
  for (const std::string& name : list_dir(node.dir.path)) {
    // An empty listing passes too, which leaves the shared-directory row free to make nothing. A
    // stray brindlex.log would fail the test, because the fixture puts the log in this same
    // directory.
    EXPECT_TRUE(name == "FILES") << name;
  }
}

// The T rows keep eight characters and turn dots into underscores: SOFT.AMIGA.GAMES gives
// SOFT_AMI. The A rows build an 8.3 name, as when VERYLONGAREANAME becomes VERYLONG.REA, the ninth
// letter giving way to the dot. The C rows keep what follows a pattern at the start, or what
// precedes one further in, so NEWS.FIDO.X leaves "NEWS." and then NEWS_. Names with "..", colons
// or slashes come from a TIC and must end up as one plain name below new_areas_dir.
INSTANTIATE_TEST_SUITE_P(
    Rules, CreateAreaShape,
    ::testing::Values(
        ShapeCase{"TruncateSoftAmigaGames", 'T', "SOFT.AMIGA.GAMES", "", "SOFT_AMI"},
        ShapeCase{"TruncateLowerLetter", 't', "soft.amiga.games", "", "SOFT_AMI"},
        ShapeCase{"DosSoftDos", 'A', "SOFT.DOS", "", "SOFTDOS"},
        ShapeCase{"DosUtilsWin", 'A', "UTILS.WIN", "", "UTILSWIN"},
        ShapeCase{"DosAmigaUtil", 'A', "AMIGA.UTIL", "", "AMIGAUTI."},
        ShapeCase{"DosAbCd", 'a', "AB.CD", "", "AB.CD"},
        ShapeCase{"DosTwoDots", 'A', "SOFT.DOS.UTIL", "", "SOFTDOS.TIL"},
        ShapeCase{"DosLongName", 'A', "VERYLONGAREANAME", "", "VERYLONG.REA"},
        ShapeCase{"DosLeadingDot", 'A', ".HIDDEN", "", "_HIDDEN"},
        ShapeCase{"DosParentDirectory", 'A', "..\\..\\ETC", "", "__._ETC"},
        ShapeCase{"DosColonAndSlash", 'A', "C:/X", "", "C__X"},
        ShapeCase{"TruncateParentDirectory", 'T', "..\\ETC", "", "___ETC"},
        ShapeCase{"TruncateColon", 'T', "C:\\EVIL", "", "C__EVIL"},
        ShapeCase{"TruncateDots", 'T', "..", "", "__"},
        ShapeCase{"CutPatternAtStart", 'C', "FIDO.NEWS", "FIDO.", "NEWS"},
        ShapeCase{"CutPatternInside", 'C', "NEWS.FIDO.X", "FIDO.", "NEWS_"},
        ShapeCase{"CutWholeName", 'C', "FIDO.", "FIDO.", "_"},
        ShapeCase{"CutWithoutPattern", 'C', "SOFT.AMIGA.GAMES", "", "SOFT_AMI"},
        ShapeCase{"OtherRuleSharesNewAreas", 'N', "SOFT.DOS", "", ""}),
    [](const ::testing::TestParamInfo<ShapeCase>& row) { return row.param.label; });

// NEWS already uses the directory that cutting "FIDO." would give, its path differing only in
// letter case. It is the second area, counted from 1, hence the suffix ".2"; the new area is the
// third, so the suffix is not its own position.
TEST(CreateArea, RuleCAppendsThePositionOfTheFirstAreaWithTheSameDirectory) {
  CreateNode node;
  node.run.base.settings.create_path = CreatePath::without_pattern;
  node.run.base.settings.echo_patterns = {"FIDO."};
  AreaRecord& first = node.run.base.settings.areas.emplace_back();
  first.name = "OTHER";
  first.path = "C:\\ELSEWHERE";
  AreaRecord& second = node.run.base.settings.areas.emplace_back();
  second.name = "NEWS";
  second.path = node.new_areas() + "news";
  AreaRecord& created = node.create("FIDO.NEWS", node.run.base.aka_list[0]);
  EXPECT_EQ(created.path, node.new_areas() + "NEWS.2");
  EXPECT_EQ(node.run.base.settings.areas.size(), 3u);
}

struct KindCase {
  const char* label;
  // The kind used when no pattern matches; an unknown letter counts as Echo.
  char new_area_type;
  TextList private_patterns, transit_patterns, echo_patterns, free_patterns;
  const char* area;
  AreaKind kind;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.label; }

class CreateAreaKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(CreateAreaKind, KindFromSettingAndPatterns) {
  const KindCase& c = GetParam();
  CreateNode node;
  node.run.base.settings.new_area_type = area_kind_of_letter(c.new_area_type);
  node.run.base.settings.private_patterns = c.private_patterns;
  node.run.base.settings.transit_patterns = c.transit_patterns;
  node.run.base.settings.echo_patterns = c.echo_patterns;
  node.run.base.settings.free_patterns = c.free_patterns;
  EXPECT_EQ(node.create(c.area, node.run.base.aka_list[0]).kind, c.kind);
}

// The order under test is private, transit, echo, free, then the default letter. PVT.DOS matches
// both a private and an echo pattern and must become Private. In each row that a pattern decides,
// the default letter stands for another kind than the expected one, so falling through to the
// default cannot pass by chance.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CreateAreaKind,
    ::testing::Values(
        KindCase{"DefaultEcho", 'E', {}, {}, {}, {}, "SOME.AREA", AreaKind::Echo},
        KindCase{"UnknownLetterEcho", 'X', {}, {}, {}, {}, "SOME.AREA", AreaKind::Echo},
        KindCase{"TypeFree", 'f', {}, {}, {}, {}, "SOME.AREA", AreaKind::Free},
        KindCase{"TypePrivate", 'P', {}, {}, {}, {}, "SOME.AREA", AreaKind::Private},
        KindCase{"TypeTransit", 't', {}, {}, {}, {}, "SOME.AREA", AreaKind::Transit},
        KindCase{"PrivateTestedFirst", 'E', {"PVT"}, {}, {"DOS"}, {}, "PVT.DOS", AreaKind::Private},
        KindCase{"TransitBeforeEcho", 'F', {"NONE"}, {"TRANSIT."}, {"DOS"}, {}, "TRANSIT.DOS",
                 AreaKind::Transit},
        KindCase{"EchoBeforeFree", 'T', {}, {}, {"dos"}, {"soft"}, "soft.dos", AreaKind::Echo},
        KindCase{"FreePattern", 'E', {"PVT"}, {"TRS"}, {"ECH"}, {"SOFT"}, "SOFT.DOS",
                 AreaKind::Free},
        KindCase{"NoPatternMatches", 'P', {"X1"}, {"X2"}, {"X3"}, {"X4"}, "SOFT.DOS",
                 AreaKind::Private}),
    [](const ::testing::TestParamInfo<KindCase>& row) { return row.param.label; });

TEST(CreateArea, RecordOfTheNewArea) {
  CreateNode node;
  node.run.base.settings.create_path = CreatePath::truncated;
  node.run.base.settings.private_patterns = {"pvt"};
  // An address without a zone, which must reach rw_links as the TIC wrote it rather than
  // completed.
  node.tic.from = "1/1";
  AreaRecord& area = node.create("soft.dos", node.run.base.aka_list[0]);
  EXPECT_EQ(&area, &node.run.base.settings.areas.back());
  EXPECT_TRUE(node.run.base.source.areas_changed);
  EXPECT_EQ(area.name, "SOFT.DOS");
  EXPECT_EQ(node.tic.area, "SOFT.DOS");
  // Creation also upper-cases the pattern in the settings, not just a copy used for matching.
  EXPECT_EQ(node.run.base.settings.private_patterns, (TextList{"PVT"}));
  EXPECT_EQ(area.description, "Created automatically");
  EXPECT_EQ(area.rw_links, (TextList{"1/1"}));
  EXPECT_TRUE(area.ro_links.empty());
  // Received on the first own address, so use_aka stays empty; the test for the second address
  // shows the other case.
  EXPECT_EQ(area.use_aka, "");
}

// A description in the TIC takes precedence over the catalogue's AUTOAREA text, which serves when
// `areadesc` is empty.
TEST(CreateArea, AreadescOfTheTicIsTheDescription) {
  CreateNode node;
  node.tic.areadesc = "Fresh software";
  EXPECT_EQ(node.create("SOFT.DOS", node.run.base.aka_list[0]).description, "Fresh software");
}

TEST(CreateArea, SecondOwnAddressBecomesUseAka) {
  CreateNode node;
  EXPECT_EQ(node.create("SOFT.DOS", node.run.base.aka_list[1]).use_aka, "2:5020/2.0");
}

TEST(CreateArea, UpdateFrqGetsTheDirectoryLine) {
  CreateNode node;
  node.run.base.settings.create_path = CreatePath::truncated;
  node.run.base.settings.update_frq_file = dos_from_host(node.dir / "dir.frq");
  // The file starts with a line of its own, so the comparison shows that the new directory is
  // appended, with CR LF and without a final backslash, and that nothing is overwritten.
  write_file(node.dir / "dir.frq", "C:\\OLD\r\n");
  node.create("SOFT.AMIGA.GAMES", node.run.base.aka_list[0]);
  EXPECT_EQ(read_file(node.dir / "dir.frq"), "C:\\OLD\r\n" + node.new_areas() + "SOFT_AMI\r\n");
}

TEST(CreateArea, TransitAreaHasNoPathAndNoRequestLine) {
  CreateNode node;
  node.run.base.settings.create_path = CreatePath::truncated;
  node.run.base.settings.transit_patterns = {"TRANSIT."};
  node.run.base.settings.update_frq_file = dos_from_host(node.dir / "dir.frq");
  AreaRecord& area = node.create("TRANSIT.DOS", node.run.base.aka_list[0]);
  EXPECT_EQ(area.kind, AreaKind::Transit);
  EXPECT_EQ(area.path, "");
  EXPECT_FALSE(file_exists(node.dir / "dir.frq"));
  EXPECT_FALSE(dir_exists(node.dir / "FILES"));
  // The empty path does no harm, because area_directory takes transit_dir for this kind before it
  // looks at the path.
  EXPECT_EQ(area_directory(node.run.base.settings, area), node.run.base.settings.transit_dir);
}

TEST(CreateArea, NewAreasDirGetsItsBackslash) {
  CreateNode node;
  node.run.base.settings.create_path = CreatePath::truncated;
  // Given without the final backslash. Joined as it stands, it would yield "FILESSOFT_DOS" beside
  // the intended directory, so the setting itself is expected to be completed.
  node.run.base.settings.new_areas_dir = dos_from_host(node.dir / "FILES");
  AreaRecord& area = node.create("SOFT.DOS", node.run.base.aka_list[0]);
  EXPECT_EQ(node.run.base.settings.new_areas_dir, node.new_areas());
  EXPECT_EQ(area.path, node.new_areas() + "SOFT_DOS");
  EXPECT_EQ(area_directory(node.run.base.settings, area), node.new_areas() + "SOFT_DOS\\");
}

TEST(CreateArea, LowerCaseDirectoriesForLinuxNeighbours) {
  CreateNode node;
  node.run.base.settings.create_path = CreatePath::truncated;
  std::optional<ScopedEnv> lower_case(std::in_place, "BRINDLEX_LOWERCASE", "1");
  AreaRecord& area = node.create("SOFT.DOS", node.run.base.aka_list[0]);
  lower_case.reset();
  // Only the name on disk is lowered; the path kept for the configuration stays in upper case. The
  // checks below tell the two spellings apart only on a file system that distinguishes letter
  // case.
  EXPECT_EQ(area.path, node.new_areas() + "SOFT_DOS");
  EXPECT_TRUE(dir_exists(node.dir / "FILES/soft_dos"));
  EXPECT_FALSE(dir_exists(node.dir / "FILES/SOFT_DOS"));
}

TEST(CreateArea, DefaultNewAreasIsMadeInLowerCaseButASysopsDirectoryIsNot) {
  CreateNode node;
  node.run.base.settings.create_path = CreatePath::truncated;
  std::optional<InDirectory> cwd(std::in_place, node.dir.path);
  std::optional<ScopedEnv> lower_case(std::in_place, "BRINDLEX_LOWERCASE", "1");
  // Built from the current drive and directory, so that it is the program's own default text. That
  // is why NEWAREAS is lowered here, while MYAREAS below, a directory of the sysop's choosing,
  // keeps its case and only the area's part under it is lowered.
  node.run.base.settings.new_areas_dir =
      std::string(1, dos_current_drive()) + ":\\" + dos_current_directory() + "\\NEWAREAS\\";
  node.create("SOFT.DOS", node.run.base.aka_list[0]);
  node.run.base.settings.new_areas_dir = dos_from_host(node.dir / "MYAREAS") + "\\";
  node.create("SOFT.WIN", node.run.base.aka_list[0]);
  lower_case.reset();
  cwd.reset();
  EXPECT_TRUE(dir_exists(node.dir / "newareas/soft_dos"));
  EXPECT_TRUE(dir_exists(node.dir / "MYAREAS/soft_win"));
  EXPECT_EQ(node.run.base.settings.areas.back().path,
            node.run.base.settings.new_areas_dir + "SOFT_WIN");
}

}  // namespace
