// The shipped unpack scripts data/FIX_ID.BAT and data/HATCH_ID.BAT, run as brindlex runs them:
// /bin/sh, the archive's host path, the upper-cased extension, in the node directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

const std::string diz_text = "Tiny tool 1.0\r\nDoes one thing well.\r\n";

class UnpackScript : public ::testing::TestWithParam<std::string> {
 protected:
  TempDir tmp;
  std::string node = tmp / "node";
  std::string src = tmp / "src";

  void SetUp() override {
    make_dirs(node);
    make_dirs(src);
  }

  /// Makes the ZIP archive `archive` of the files `entries` (name, bytes) with zip(1); the
  /// names may hold directories. With `links`, a symbolic link is stored as a link.
  void make_zip(const std::string& archive,
                const std::vector<std::pair<std::string, std::string>>& entries,
                bool links = false) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : entries) {
      write_file(src + "/" + name, bytes);
      names.push_back(name);
    }
    zip_names(archive, names, links);
  }

  void zip_names(const std::string& archive, const std::vector<std::string>& names, bool links) {
    ProgramRun run;
    run.program = "/usr/bin/env";
    run.args = {"zip", "-q", "-X"};
    if (links) run.args.push_back("-y");
    run.args.push_back(archive);
    run.args.insert(run.args.end(), names.begin(), names.end());
    run.cwd = src;
    ProgramResult r = run_program(run);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }

  /// Runs the script with the archive path and the extension text, in the node directory.
  ProgramResult run_script(const std::string& archive, const std::string& extension) {
    ProgramRun run;
    run.program = "/bin/sh";
    run.args = {source_dir() + "/data/" + GetParam(), archive, extension};
    run.cwd = node;
    return run_program(run);
  }
};

TEST_P(UnpackScript, TakesFileIdDizInAnyLetterCaseAndWritesNothingElse) {
  for (const char* stored : {"FILE_ID.DIZ", "file_id.diz", "File_Id.Diz"}) {
    SCOPED_TRACE(stored);
    std::remove((src + "/archive.zip").c_str());
    make_zip(src + "/archive.zip", {{"TOOL.EXE", "MZ program"},
                                    {stored, diz_text},
                                    {"brindlex.ctl", "Address 6:6/6\r\n"},
                                    {"FILES.BBS", "overwritten\r\n"}});
    for (const std::string& name : list_dir(src))
      if (name != "archive.zip") std::remove((src + "/" + name).c_str());
    write_file(node + "/brindlex.ctl", "Address 2:5020/999\r\n");

    ProgramResult r = run_script(src + "/archive.zip", "ZIP");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(node + "/FILE_ID.DIZ"), diz_text);
    EXPECT_EQ(read_file(node + "/brindlex.ctl"), "Address 2:5020/999\r\n");
    EXPECT_EQ(list_dir(node), (std::vector<std::string>{"FILE_ID.DIZ", "brindlex.ctl"}));
    std::remove((node + "/FILE_ID.DIZ").c_str());
  }
}

TEST_P(UnpackScript, DoesNothingForAnotherExtensionAnArchiveWithoutOneOrAFileThatIsNoZip) {
  make_zip(src + "/tool.zip", {{"FILE_ID.DIZ", diz_text}});
  make_zip(src + "/plain.zip", {{"README.TXT", "read me"}, {"docs/FILE_ID.DIZ", diz_text}});
  write_file(src + "/fake.zip", "this is no archive");
  struct Row {
    std::string archive, extension;
  };
  for (const Row& row : {Row{src + "/tool.zip", "ARJ"}, Row{src + "/tool.zip", "ZIP.GZ"},
                         Row{src + "/tool.zip", ""}, Row{src + "/plain.zip", "ZIP"},
                         Row{src + "/fake.zip", "ZIP"}, Row{src + "/missing.zip", "ZIP"}}) {
    SCOPED_TRACE(row.archive + " " + row.extension);
    ProgramResult r = run_script(row.archive, row.extension);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(list_dir(node).empty());
  }
  // A dot in a directory name makes the second argument "D\FILES\TOOL.ZIP": still a ZIP.
  make_dirs(tmp / "fido.d");
  write_file(tmp / "fido.d/tool.zip", read_file(src + "/tool.zip"));
  ProgramResult r = run_script(tmp / "fido.d/tool.zip", "D\\TOOL.ZIP");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(node + "/FILE_ID.DIZ"), diz_text);
}

TEST_P(UnpackScript, TakesArchivesWhoseNamesHoldBlanksQuotesDollarsOrALeadingDash) {
  make_zip(src + "/tool.zip", {{"FILE_ID.DIZ", diz_text}});
  for (const std::string name : {"-o tool.zip", "a b $(touch pwned) `touch pwned2`.zip",
                                 "it's \"[1]\" *.zip"}) {
    SCOPED_TRACE(name);
    write_file(node + "/" + name, read_file(src + "/tool.zip"));
    // Relative, as the hatch may pass a name, and absolute, as the toss does.
    for (const std::string& path : {name, node + "/" + name}) {
      ProgramResult r = run_script(path, "ZIP");
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(read_file(node + "/FILE_ID.DIZ"), diz_text);
      std::remove((node + "/FILE_ID.DIZ").c_str());
      EXPECT_EQ(list_dir(node), std::vector<std::string>{name});
    }
    std::remove((node + "/" + name).c_str());
  }
}

TEST_P(UnpackScript, ReplacesALinkNamedFileIdDizInsteadOfWritingThroughIt) {
  make_zip(src + "/tool.zip", {{"FILE_ID.DIZ", diz_text}});
  write_file(tmp / "precious.txt", "keep me");
  ASSERT_EQ(symlink((tmp / "precious.txt").c_str(), (node + "/FILE_ID.DIZ").c_str()), 0);

  ProgramResult r = run_script(src + "/tool.zip", "ZIP");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(tmp / "precious.txt"), "keep me");
  struct stat st{};
  ASSERT_EQ(lstat((node + "/FILE_ID.DIZ").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read_file(node + "/FILE_ID.DIZ"), diz_text);
}

TEST_P(UnpackScript, AStoredLinkOrAHugeEntryNeverBringsInAnotherFile) {
  // An archive whose FILE_ID.DIZ is a link to a secret: only the link's own text may come out.
  write_file(tmp / "secret.txt", "password=swordfish\n");
  ASSERT_EQ(symlink((tmp / "secret.txt").c_str(), (src + "/FILE_ID.DIZ").c_str()), 0);
  zip_names(src + "/link.zip", {"FILE_ID.DIZ"}, true);
  ProgramResult r = run_script(src + "/link.zip", "ZIP");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(node + "/FILE_ID.DIZ").find("swordfish"), std::string::npos);
  struct stat st{};
  if (lstat((node + "/FILE_ID.DIZ").c_str(), &st) == 0) {
    EXPECT_TRUE(S_ISREG(st.st_mode));
  }
  std::remove((node + "/FILE_ID.DIZ").c_str());
  std::remove((src + "/FILE_ID.DIZ").c_str());

  // A FILE_ID.DIZ of 1 MiB is no description: nothing is left, not even a part of it, and the
  // script ends by the size limit's signal so that brindlex can say why.
  make_zip(src + "/huge.zip", {{"FILE_ID.DIZ", std::string(1 << 20, 'x')}});
  r = run_script(src + "/huge.zip", "ZIP");
  EXPECT_EQ(r.exit_code, 128 + SIGXFSZ) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(list_dir(node).empty());
}

INSTANTIATE_TEST_SUITE_P(Shipped, UnpackScript, ::testing::Values("FIX_ID.BAT", "HATCH_ID.BAT"),
                         [](const ::testing::TestParamInfo<std::string>& row) {
                           return row.param.substr(0, row.param.find('_'));
                         });

}  // namespace
