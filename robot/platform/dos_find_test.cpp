/*
 * Checks DOS wildcard matching on plain strings, then searches over real files. The search tests
 * create entries on the host side through at(), look for them with DOS texts, and compare the
 * names that come back. Where order matters, the times are set by hand.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "robot/platform/dos_test_fixture.h"

namespace {

using FindTest = DosTest;

// A final ".*" may stand for no extension, so "FOO.*" takes "FOO" but not "FOOD"; in "*.TIC" the
// dot must be there, so "TIC" fails.
TEST(MatchPattern, DosWildcards) {
  struct Row {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Row rows[] = {
      {"*.*", "README", true},
      {"*.*", "abcd0001.tic", true},
      {"*.*", "a.b.c", true},
      {"*", "a.b.c", true},
      {"*.TIC", "abcd0001.tic", true},
      {"*.TIC", "abcd0001.tic.bak", false},
      {"*.TIC", "TIC", false},
      {"*.TIC", "x.tics", false},
      {"*.MSG", "1.msg", true},
      {"?", "a", true},
      {"?", "ab", false},
      {"?", "", false},
      {"??.ZIP", "ab.zip", true},
      {"??.ZIP", "abc.zip", false},
      {"FOO.*", "FOO", true},
      {"FOO.*", "foo.zip", true},
      {"FOO.*", "FOOD", false},
      {"F*.*", "fx", true},
      {"BRDX*.TIC", "brdx1234.tic", true},
      {"BRDX*.TIC", "brd1234.tic", false},
      {"*.tar.gz", "x.TAR.GZ", true},
      {"*A*B*", "xxAyyBzz", true},
      {"*A*B*", "xxByyAzz", false},
      {"FILES.BBS", "files.bbs", true},
      {"FILES.BBS", "files.bb", false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(dos_match_pattern(r.pattern, r.name), r.match) << r.pattern << " vs " << r.name;
}

// Stamps a link itself, not its target. A failed ASSERT leaves only this helper; the calling test
// runs on.
void set_mtime(const std::string& path, long sec, long nsec) {
  timespec t[2] = {{sec, nsec}, {sec, nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0);
}

TEST_F(FindTest, OrdinaryFilesOldestFirstTiesByName) {
  make_dirs(at("In"));
  write_file(at("In/c.tic"), "");
  write_file(at("In/b.tic"), "");
  write_file(at("In/a.tic"), "");
  write_file(at("In/NEWER.TIC"), "");
  write_file(at("In/.hidden.tic"), "");
  write_file(at("In/note.txt"), "");
  make_dirs(at("In/dir.tic"));
  write_file(at("elsewhere.tic"), "");
  // The target is relative to the link's own directory, so this reaches the file beside In.
  ASSERT_EQ(symlink("../elsewhere.tic", at("In/link.tic").c_str()), 0);
  ASSERT_EQ(symlink("dir.tic", at("In/dirlink.tic").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", at("In/dangling.tic").c_str()), 0);
  set_mtime(at("In/c.tic"), 1000, 100);
  set_mtime(at("In/b.tic"), 1000, 200);  // same second, later nanoseconds
  set_mtime(at("In/a.tic"), 1000, 200);  // tie with b: by name
  set_mtime(at("In/NEWER.TIC"), 2000, 0);
  set_mtime(at("elsewhere.tic"), 500, 0);

  // link.tic comes first by its target's time, 500; its own time is the moment it was made.
  EXPECT_EQ(dos_find_files("D:\\IN\\*.TIC"),
            (std::vector<std::string>{"link.tic", "c.tic", "a.tic", "b.tic", "NEWER.TIC"}));
  // The five .tic files above and note.txt; the hidden file, the directory, the link to it and the
  // dangling link stay out.
  EXPECT_EQ(dos_find_files("in/*.*").size(), 6u);
  EXPECT_EQ(dos_find_files("D:\\IN\\NOTE.TXT"), (std::vector<std::string>{"note.txt"}));
  EXPECT_TRUE(dos_find_files("D:\\IN\\*.ZIP").empty());
  EXPECT_TRUE(dos_find_files("D:\\MISSING\\*.*").empty());
  EXPECT_TRUE(dos_find_files("D:\\IN\\").empty());
}

TEST_F(FindTest, ListIsTakenOnceAndSearchesTheCurrentDirectory) {
  write_file(at("1.msg"), "");
  std::vector<std::string> found = dos_find_files("*.MSG");
  write_file(at("2.msg"), "");
  EXPECT_EQ(found, (std::vector<std::string>{"1.msg"}));
  EXPECT_EQ(dos_find_files("*.MSG").size(), 2u);
  // A name the search just listed resolves through the refreshed index.
  EXPECT_EQ(dos_to_host("2.MSG"), at("2.msg"));
}

TEST_F(FindTest, NamesNoDosTextStandsForAreNeverFoundNorPickedByLetterCase) {
  // One host file name, not a path: '\' is an ordinary byte on the host but a separator in a DOS
  // text.
  const std::string backslash = "X\\..\\..\\victim\\IMPORTANT.TIC";
  const std::string control = "ctl\x01.tic";
  const std::string escape = "esc\x1b[2J.tic";
  for (const std::string& name : {backslash, control, escape, std::string("good.tic")})
    write_file(at(name), "TIC");
  make_dirs(at("victim"));
  write_file(at("victim/IMPORTANT.TIC"), "not yours");

  std::vector<std::string> unusable;
  EXPECT_EQ(dos_find_files("*.TIC", &unusable), std::vector<std::string>{"good.tic"});
  // The search promises no order for these; by bytes 'X' sorts before 'c' and 'e'.
  std::sort(unusable.begin(), unusable.end());
  EXPECT_EQ(unusable, (std::vector<std::string>{backslash, control, escape}));
  EXPECT_EQ(dos_find_files("D:\\*.*"), std::vector<std::string>{"good.tic"});

  // A text in another letter case never resolves to such a name.
  EXPECT_EQ(dos_to_host("CTL\x01.TIC"), at("CTL\x01.TIC"));
  // The lower-case file is on disk, but the name index leaves out names with control bytes, so no
  // variant is offered.
  EXPECT_FALSE(dos_file_exists("CTL\x01.TIC"));
  EXPECT_EQ(dos_to_host("GOOD.TIC"), at("good.tic"));
}

}  // namespace
