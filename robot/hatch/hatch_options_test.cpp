/*
 * Feeds word lists to parse_hatch_options and checks both the line it returns and the HatchOptions
 * it fills. An empty line means the words were accepted, so the tests look at the fields only
 * after that. The parser works on strings alone, so the paths named here need not exist.
 */
#include "robot/hatch/hatch_options.h"

#include <gtest/gtest.h>

namespace {

TEST(HatchOptions, EachOptionGivesItsAnswer) {
  HatchOptions o;
  // Both spellings of a value are mixed here: "--desc=Weekly" is split at its "=", while "--area"
  // takes the next word. "--ldesc=" carries an empty value that still counts as given, so ldesc
  // ends with a second, empty line.
  ASSERT_EQ(parse_hatch_options({"C:\\UP\\NODELIST.Z05", "--area", "NODELIST", "--desc=Weekly",
                                 "--ldesc", "Line one", "--ldesc=", "--replaces", "NODELIST.*",
                                 "--later", "--keep", "--no-files-bbs"},
                                o),
            "");
  EXPECT_EQ(o.file, "C:\\UP\\NODELIST.Z05");
  EXPECT_TRUE(o.scripted);
  EXPECT_EQ(o.area, "NODELIST");
  EXPECT_EQ(o.desc, "Weekly");
  EXPECT_FALSE(o.desc_from_diz);
  EXPECT_EQ(o.ldesc, (std::vector<std::string>{"Line one", ""}));
  EXPECT_TRUE(o.ldesc_given);
  EXPECT_EQ(o.replaces, "NODELIST.*");
  EXPECT_TRUE(o.later && o.keep && o.no_files_bbs);

  // The same `o` is passed again on purpose: the parser resets it first, so the flags set by the
  // call above must be gone. The file may also stand after the options.
  ASSERT_EQ(parse_hatch_options({"--area", "A", "--desc", "@diz", "F.ZIP"}, o), "");
  EXPECT_TRUE(o.desc_from_diz);
  EXPECT_EQ(o.desc, "");
  EXPECT_EQ(o.file, "F.ZIP");
  EXPECT_FALSE(o.later || o.keep || o.no_files_bbs || o.ldesc_given);
}

TEST(HatchOptions, WithoutAreaTheDialogueAsksAsItAlwaysDid) {
  struct Row {
    std::vector<std::string> args;
    std::string file;
  };
  // A lone "-" is one character long and so counts as a name, not an option. Without --area the
  // second word "extra" is dropped without an error.
  for (const Row& row : {Row{{}, ""}, Row{{"F.ZIP"}, "F.ZIP"}, Row{{"F.ZIP", "extra"}, "F.ZIP"},
                         Row{{"-"}, "-"}}) {
    HatchOptions o;
    EXPECT_EQ(parse_hatch_options(row.args, o), "") << row.file;
    EXPECT_FALSE(o.scripted);
    EXPECT_EQ(o.file, row.file);
  }
}

TEST(HatchOptions, AWrongWordIsNamed) {
  struct Row {
    std::vector<std::string> args;
    std::string said;
  };
  for (const Row& row : {
           // Errors found while walking the words come before those checked at the end. "--area
           // --later" fails in the walk, since a word starting with "--" is not taken as a value;
           // "--area=" gets through it with an empty value and is refused afterwards with the same
           // text.
           Row{{"F.ZIP", "--area", "A", "--force"}, "Unknown hatch option --force."},
           Row{{"F.ZIP", "-x"}, "Unknown hatch option -x."},
           Row{{"F.ZIP", "--area"}, "The hatch option --area needs a value."},
           Row{{"F.ZIP", "--area="}, "The hatch option --area needs a value."},
           Row{{"F.ZIP", "--area", "--later"}, "The hatch option --area needs a value."},
           Row{{"F.ZIP", "--area", "A", "--desc"}, "The hatch option --desc needs a value."},
           Row{{"F.ZIP", "--area", "A", "--later=yes"}, "The hatch option --later takes no value."},
           Row{{"F.ZIP", "--desc", "Text"}, "The hatch option --desc needs --area."},
           Row{{"--area", "A"}, "A hatch with --area needs the file to hatch."},
           Row{{"F.ZIP", "--area", "A", "--desc", "Weekly", "nodelist"},
               "Unexpected word nodelist after the file to hatch."},
       }) {
    HatchOptions o;
    EXPECT_EQ(parse_hatch_options(row.args, o), row.said);
  }
}

}  // namespace
