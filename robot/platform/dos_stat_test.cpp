/*
 * Checks dos_file_stamp and dos_file_kind against files that the test changes, replaces or links
 * on disk. Each table row is one case, and the names are asked for in varying letter case.
 */
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "robot/platform/dos_test_fixture.h"

namespace {

using StatTest = DosTest;

TEST_F(StatTest, AFileStampChangesWithTheFileAndOnlyThen) {
  struct Row {
    const char* what;
    std::function<void()> change;
    bool same;
  };
  const Row rows[] = {
      {"nothing done", [] {}, true},
      {"read", [this] { read_file(at("F.ZIP")); }, true},
      {"appended", [this] { write_file(at("F.ZIP"), "bytes+"); }, false},
      {"replaced by another file", [this] {
         // Same name, same five bytes: the size cannot tell them apart, so the stamp has to differ
         // by inode or times.
         write_file(at("G.ZIP"), "bytes");
         rename(at("G.ZIP").c_str(), at("F.ZIP").c_str());
       }, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Written anew for each row, so no row sees the change of the one before.
    write_file(at("F.ZIP"), "bytes");
    DosFileStamp before, after;
    ASSERT_TRUE(dos_file_stamp("f.zip", before));
    EXPECT_EQ(before.size, 5);
    r.change();
    ASSERT_TRUE(dos_file_stamp("F.ZIP", after));
    EXPECT_EQ(before == after, r.same);
  }
  DosFileStamp none;
  EXPECT_FALSE(dos_file_stamp("MISSING.ZIP", none));
  make_dirs(at("ADIR"));
  EXPECT_FALSE(dos_file_stamp("ADIR", none));
}

TEST_F(StatTest, FileKindTellsAPlainFileFromALinkAFifoAndADirectory) {
  write_file(at("PLAIN.ZIP"), "bytes");
  ASSERT_EQ(symlink(at("PLAIN.ZIP").c_str(), at("LINK.ZIP").c_str()), 0);
  // The target never exists: a check that followed the link would say `none`.
  ASSERT_EQ(symlink(at("GONE.ZIP").c_str(), at("DANGLING.ZIP").c_str()), 0);
  ASSERT_EQ(mkfifo(at("PIPE.ZIP").c_str(), 0600), 0);
  make_dirs(at("ADIR.ZIP"));
  const struct {
    const char* name;
    DosFileKind kind;
  } rows[] = {
      {"plain.zip", DosFileKind::regular},  {"LINK.ZIP", DosFileKind::other},
      {"DANGLING.ZIP", DosFileKind::other}, {"PIPE.ZIP", DosFileKind::other},
      {"ADIR.ZIP", DosFileKind::other},     {"MISSING.ZIP", DosFileKind::none},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    DosFileStamp stamp;
    EXPECT_EQ(dos_file_kind(r.name, &stamp), r.kind);
    // A fresh stamp has size -1, which shows that dos_file_kind left it alone for anything but a
    // regular file.
    EXPECT_EQ(stamp.size, r.kind == DosFileKind::regular ? 5 : -1);
  }
  // The stamp of a plain file is the one dos_file_stamp gives.
  DosFileStamp kind_stamp, file_stamp;
  ASSERT_EQ(dos_file_kind("PLAIN.ZIP", &kind_stamp), DosFileKind::regular);
  ASSERT_TRUE(dos_file_stamp("PLAIN.ZIP", file_stamp));
  EXPECT_TRUE(kind_stamp == file_stamp);
}

}  // namespace
