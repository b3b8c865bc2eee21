// The manual pages render without a warning, and brindlex.ctl(5) names every keyword that the
// configuration reader knows.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <set>
#include <string>

#include "tests/support/test_support.h"

namespace {

ProgramResult render(const std::string& page) {
  ProgramRun run;
  run.program = "/usr/bin/env";
  // With --warnings the formatter's complaints go to standard error, apart from the page text; -l
  // reads the page from the source tree rather than an installed one.
  run.args = {"man", "--warnings", "-l", source_dir() + "/man/" + page};
  run.cwd = "/";
  run.env = {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}, {"PAGER", "cat"}, {"LC_ALL", "C.UTF-8"}};
  return run_program(run);
}

std::string upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes of UTF-8 text can be where char is signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(ManualPages, EachRendersWithoutWarningsWithinEightyColumns) {
  for (const char* page : {"brindlex.1", "brindlex.ctl.5", "lisdor.1"}) {
    SCOPED_TRACE(page);
    ProgramResult r = render(page);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // This is the real check for warnings, since man can exit with 0 after printing some.
    EXPECT_EQ(r.err, "");
    for (const std::string section : {"NAME", "SYNOPSIS", "DESCRIPTION", "SEE ALSO"}) {
      if (std::string(page) == "brindlex.ctl.5" && section == "SYNOPSIS") continue;
      // The line ends on both sides demand a heading alone at the left margin; the same word
      // within prose does not count.
      EXPECT_NE(r.out.find("\n" + section + "\n"), std::string::npos) << section;
    }
    for (const std::string& line : lines_of(r.out)) {
      // Example lines of commands are kept whole; prose is filled within the width.
      const bool example = line.rfind("              ", 0) == 0 &&
                           (line.find("exec ") != std::string::npos ||
                            line.find("*/10 ") != std::string::npos);
      if (!example) {
        // Drops UTF-8 continuation bytes, so characters are counted instead of bytes: a three-byte
        // dash counts as one column.
        EXPECT_LE(std::regex_replace(line, std::regex("[\x80-\xBF]"), "").size(), 80u) << line;
      }
    }
  }
}

TEST(ManualPages, TheConfigurationPageNamesEveryKeywordTheReaderKnows) {
  const std::string reader = read_file(source_dir() + "/robot/core/config.cpp");
  std::set<std::string> keywords;
  // Takes quoted words of two or more capitals from the reader's source, so a keyword added there
  // in this form is checked without a change here.
  const std::regex literal("\"([A-Z]{2,})\"");
  for (std::sregex_iterator it(reader.begin(), reader.end(), literal), end; it != end; ++it)
    keywords.insert((*it)[1]);
  // Guards against an empty pass: if the pattern no longer matched the source, the loop below
  // would have nothing to check.
  ASSERT_GT(keywords.size(), 30u);
  ASSERT_TRUE(keywords.count("DUPEDAYS") && keywords.count("NOMAIL"));
  ProgramResult r = render("brindlex.ctl.5");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The page may write a keyword in mixed case, such as LowerCase, while the reader's literals are
  // capitals.
  const std::string page = upper(r.out);
  // A letter on either side rules a match out, so BADPATH does not stand in for PATH.
  for (const std::string& keyword : keywords)
    EXPECT_TRUE(std::regex_search(page, std::regex("(^|[^A-Z])" + keyword + "([^A-Z]|$)")))
        << keyword << " is not in brindlex.ctl(5)";
}

TEST(ManualPages, BrindlexNamesItsVerbsEnvironmentLockAndSignals) {
  ProgramResult r = render("brindlex.1");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* text :
       {"BRINDLEX_DRIVES", "BRINDLEX_LOWERCASE", "BRINDLEX_BUSY_WAIT", "BRINDLEX_LOCK_WAIT",
        "BRINDLEX_HOME", "BRINDLEX_UNPACK_SECONDS", "BRINDLEX_UNPACK_FILE_KIB", ".brindlex.lock",
        "SIGINT", "SIGTERM", "SIGHUP", "EXIT STATUS",
        "--version", "FIX_ID.BAT", "HATCH_ID.BAT", "exec \"sh", "*/10 * * * *"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  // The line start and the indent tie each verb to its own entry, as a bare E or M would match
  // almost anywhere.
  for (const char* verb : {"\n       E  ", "\n       M  ", "\n       F  ", "\n       H [file]",
                          "\n       R address command..."})
    EXPECT_NE(r.out.find(verb), std::string::npos) << verb;
}

}  // namespace
