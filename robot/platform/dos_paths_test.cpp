#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "robot/platform/dos_internal.h"
#include "robot/platform/dos_test_fixture.h"

namespace {

using PathsTest = DosTest;

TEST_F(PathsTest, DosTextsReachRealDirectoriesWhateverTheirCase) {
  make_dirs(at("Fido/In"));
  write_file(at("Fido/In/abcd0001.tic"), "x");
  struct Row {
    const char* dos;
    std::string host;
  };
  // A component that exists takes its spelling from the disk, and a missing one keeps the spelling
  // of the text: NEW.TIC stays in upper case below Fido/In, and NOPE\Sub\X.TIC passes through as
  // written. Repeated separators and "." vanish. ".." drops the component before it even though
  // OUT does not exist, and at the root it stays at the root. A final separator survives as "/".
  const Row rows[] = {
      {"D:\\FIDO\\IN\\ABCD0001.TIC", at("Fido/In/abcd0001.tic")},
      {"d:/fido/in/Abcd0001.Tic", at("Fido/In/abcd0001.tic")},
      {"D:\\\\FIDO\\\\\\IN\\.\\ABCD0001.TIC", at("Fido/In/abcd0001.tic")},
      {"D:\\FIDO\\OUT\\..\\IN\\ABCD0001.TIC", at("Fido/In/abcd0001.tic")},
      {"D:\\..\\..\\FIDO\\IN", at("Fido/In")},
      {"D:\\FIDO\\IN\\", at("Fido/In/")},
      {"D:\\FIDO\\IN\\NEW.TIC", at("Fido/In/NEW.TIC")},
      {"D:\\FIDO\\NOPE\\Sub\\X.TIC", at("Fido/NOPE/Sub/X.TIC")},
      {"FIDO\\IN\\ABCD0001.TIC", at("Fido/In/abcd0001.tic")},
      {"\\FIDO\\IN", at("Fido/In")},
      {"D:FIDO\\IN", at("Fido/In")},
      {"", tmp.path},
  };
  // The current directory is the root of drive D, so "\..." is below it too.
  for (const auto& r : rows) {
    // A fresh string for each row, so that a result left over from the row before cannot satisfy
    // the comparison.
    std::string host;
    ASSERT_TRUE(dos_host_path(r.dos, host)) << r.dos;
    EXPECT_EQ(host, r.host) << r.dos;
  }
  EXPECT_TRUE(dos_file_exists("D:\\FIDO\\IN\\ABCD0001.TIC"));
  EXPECT_TRUE(dos_is_directory("d:\\fido\\in\\"));
}

TEST_F(PathsTest, DefaultMapIsDriveCAtTheRoot) {
  // With the variable unset, C stands for "/" and D has no mapping, so a D text gives an empty
  // host path. The layer keeps the map it has read, hence the call that follows.
  unsetenv("BRINDLEX_DRIVES");
  dos_environment_changed();
  make_dirs(at("Net"));
  write_file(at("Net/00000001.msg"), "m");
  // The whole temporary path is put in upper case, so the lookup has to match every component from
  // the root down without regard to case, not just the two made here.
  std::string upper = "C:" + tmp.path;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  for (char& c : upper)
    if (c == '/') c = '\\';
  EXPECT_EQ(dos_to_host(upper + "\\NET\\00000001.MSG"), at("Net/00000001.msg"));
  EXPECT_EQ(dos_to_host("D:\\X"), "");
  EXPECT_EQ(dos_current_drive(), 'C');
  // The current directory is reported without drive and without a leading separator, so the first
  // "/" is cut off: /tmp/x is expected as tmp\x.
  std::string below = tmp.path.substr(1);
  for (char& c : below)
    if (c == '/') c = '\\';
  EXPECT_EQ(dos_current_directory(), below);
}

TEST_F(PathsTest, UnmappedDriveIsRefusedEverywhere) {
  setenv("BRINDLEX_DRIVES", ("d=" + tmp.path).c_str(), 1);
  dos_environment_changed();
  std::string host = "unchanged";
  EXPECT_FALSE(dos_host_path("Q:\\FIDO\\X.TIC", host));
  EXPECT_EQ(dos_to_host("C:\\TMP"), "");
  EXPECT_FALSE(dos_write_file("Q:\\X.TXT", "x", false));
  EXPECT_FALSE(dos_append_file("Q:\\X.TXT", "x", false));
  EXPECT_FALSE(dos_make_dir("Q:\\DIR"));
  EXPECT_FALSE(dos_file_exists("Q:\\X.TXT"));
  EXPECT_EQ(dos_file_length("Q:\\X.TXT"), -1);
  EXPECT_TRUE(dos_find_files("Q:\\*.*").empty());
  EXPECT_EQ(dos_create_exclusive("Q:\\X.TXT", "x"), DosResult::failed);
  EXPECT_FALSE(dos_drive_mapped("Q:\\FIDO\\"));
  EXPECT_TRUE(dos_drive_mapped("d:\\FIDO\\"));
  EXPECT_TRUE(dos_drive_mapped("FIDO\\X.TIC"));  // no drive: the current one
  // The lower-case letter in the map still names drive D.
  EXPECT_TRUE(dos_write_file("D:\\X.TXT", "x", false));
  EXPECT_TRUE(file_exists(at("X.TXT")));
}

TEST_F(PathsTest, LongWorkingDirectoryWithBlanks) {
  std::string rel =
      "Node with a rather long name/and a second level holding blanks too/fido node";
  make_dirs(at(rel));
  std::string cwd = at(rel);
  // Guards the premise of the test, since the length of the working directory also depends on
  // where the temporary directory lies.
  ASSERT_GT(cwd.size(), 79u);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  dos_current_directory_changed();
  EXPECT_EQ(dos_current_drive(), 'D');
  std::string dos_dir = rel;
  for (char& c : dos_dir)
    if (c == '/') c = '\\';
  EXPECT_EQ(dos_current_directory(), dos_dir);
  std::string text = std::string("D:\\") + dos_dir + "\\NEWAREAS\\";
  // The conversion needs no directory on disk: NEWAREAS is made only by the next call. The final
  // separator is carried over.
  EXPECT_EQ(dos_from_host(cwd + "/NEWAREAS/"), text);
  ASSERT_TRUE(dos_make_dir(text));
  EXPECT_TRUE(dir_exists(cwd + "/NEWAREAS"));
  // The last argument asks for text mode, which stores "\n" as "\r\n". The calls in this file that
  // pass false expect the bytes back unchanged.
  ASSERT_TRUE(dos_write_file(text + "FILES.BBS", "line\n", true));
  EXPECT_EQ(read_file(cwd + "/NEWAREAS/FILES.BBS"), "line\r\n");
  // From here on the texts are relative. No drive, or "D:" without a separator after it, starts at
  // the working directory, while a leading "\" starts at the root of the drive. So "\NEWAREAS"
  // lands directly below tmp.path, where no such name exists, and is not the directory made above.
  EXPECT_TRUE(dos_file_exists("newareas\\files.bbs"));
  EXPECT_EQ(dos_to_host("D:newareas\\files.bbs"), cwd + "/NEWAREAS/FILES.BBS");
  EXPECT_EQ(dos_to_host("D:"), cwd);
  EXPECT_EQ(dos_to_host("\\NEWAREAS"), tmp.path + "/NEWAREAS");
  // The search does not descend: FILES.BBS lies one level down, so only the pattern that names
  // NEWAREAS finds it. The result holds bare names without the directory.
  EXPECT_EQ(dos_find_files("D:*.BBS"), std::vector<std::string>{});
  EXPECT_EQ(dos_find_files("D:NEWAREAS\\*.BBS"), std::vector<std::string>{"FILES.BBS"});
}

TEST_F(PathsTest, FromHostTakesTheLongestWholeComponentRoot) {
  // The three roots are nested, so a path below sub matches all of them and the longest, E, must
  // win. "/subother/x" begins with the same characters as E's root but is no child of it, so it
  // falls to D. The final "/" in E's entry must not matter either: "/sub" without it still gives
  // "E:\".
  setenv("BRINDLEX_DRIVES", ("C=/,D=" + tmp.path + ",E=" + tmp.path + "/sub/").c_str(), 1);
  dos_environment_changed();
  struct Row {
    std::string host;
    std::string dos;
  };
  const Row rows[] = {
      {tmp.path + "/sub/x.zip", "E:\\x.zip"},
      {tmp.path + "/sub", "E:\\"},
      {tmp.path + "/subother/x", "D:\\subother\\x"},
      {tmp.path + "/a/b/", "D:\\a\\b\\"},
      {"/usr/share", "C:\\usr\\share"},
  };
  for (const auto& r : rows) EXPECT_EQ(dos_from_host(r.host), r.dos) << r.host;
  // At the root of a drive the current directory is an empty text, not a separator.
  ASSERT_EQ(chdir("/"), 0);
  dos_current_directory_changed();
  EXPECT_EQ(dos_current_drive(), 'C');
  EXPECT_EQ(dos_current_directory(), "");
}

TEST_F(PathsTest, SplitPathAsTheDosLibraryDoes) {
  struct Row {
    const char* text;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
  };
  // The extension starts at the last dot of the last component: c.tar.gz splits into c.tar and
  // .gz, the dot in DIR.X is not considered, and .hidden is all extension and no name. In each row
  // the four parts joined in order give the text back, so a caller can replace one part and put
  // the path together again.
  const Row rows[] = {
      {"C:\\UP\\FOO.ZIP", "C:", "\\UP\\", "FOO", ".ZIP"},
      {"FOO.ZIP", "", "", "FOO", ".ZIP"},
      {"C:FOO", "C:", "", "FOO", ""},
      {"\\A\\B\\", "", "\\A\\B\\", "", ""},
      {"a/b/c.tar.gz", "", "a/b/", "c.tar", ".gz"},
      {"D:\\DIR.X\\NAME", "D:", "\\DIR.X\\", "NAME", ""},
      {".hidden", "", "", "", ".hidden"},
      {"", "", "", "", ""},
  };
  for (const auto& r : rows) {
    DosPathParts p = dos_split_path(r.text);
    EXPECT_EQ(p.drive, r.drive) << r.text;
    EXPECT_EQ(p.dir, r.dir) << r.text;
    EXPECT_EQ(p.name, r.name) << r.text;
    EXPECT_EQ(p.ext, r.ext) << r.text;
  }
  EXPECT_TRUE(dos_ends_in_separator("C:\\X\\"));
  EXPECT_TRUE(dos_ends_in_separator("x/"));
  EXPECT_FALSE(dos_ends_in_separator("C:\\X"));
  EXPECT_FALSE(dos_ends_in_separator(""));
  EXPECT_EQ(dos_without_final_separator("C:\\X\\"), "C:\\X");
  // One call removes a single separator, so "x//" still ends in one afterwards.
  EXPECT_EQ(dos_without_final_separator("x//"), "x/");
  EXPECT_EQ(dos_without_final_separator("C:\\X"), "C:\\X");
  EXPECT_EQ(dos_without_final_separator(""), "");
}

TEST_F(PathsTest, MadeNamesLowerCaseOnlyWhenAsked) {
  struct Row {
    const char* in;
    const char* lowered;
  };
  const Row rows[] = {
      {"C:\\NET\\BRDX0001.TIC", "C:\\NET\\brdx0001.tic"},
      {"C:\\Node\\BADTICS\\", "C:\\Node\\badtics\\"},
      {"HATCH.TIC", "hatch.tic"},
      {"C:FOO.MSG", "C:foo.msg"},
      {"D:/X/Y/NEWAREAS/", "D:/X/Y/newareas/"},
  };
  for (const auto& r : rows) EXPECT_EQ(dos_made_name(r.in), r.in);
  {
    ScopedEnv lower_case("BRINDLEX_LOWERCASE", "1");
    for (const auto& r : rows) EXPECT_EQ(dos_made_name(r.in), r.lowered);
  }
  // Only the value "1" is shown to turn lowering on; a different non-empty value leaves names as
  // they are. The first ScopedEnv sits in a block of its own so that it has ended before this one
  // sets the same variable.
  ScopedEnv other_value("BRINDLEX_LOWERCASE", "yes");
  EXPECT_EQ(dos_made_name("HATCH.TIC"), "HATCH.TIC");
}

TEST_F(PathsTest, TheLayersVariablesAreReadOnceUntilItIsToldOfAChange) {
  // This call makes the layer read the variable while it is unset. Without it the call after
  // setenv could be the first reading, and would prove nothing about a kept value.
  EXPECT_EQ(dos_made_name("A.MSG"), "A.MSG");
  setenv("BRINDLEX_LOWERCASE", "1", 1);
  EXPECT_EQ(dos_made_name("A.MSG"), "A.MSG");  // not looked at again for every name
  dos_environment_changed();
  EXPECT_EQ(dos_made_name("A.MSG"), "a.msg");
  // The environment belongs to the whole process, so the variable is removed and the layer told
  // again before another test asks for a name.
  unsetenv("BRINDLEX_LOWERCASE");
  dos_environment_changed();
}

TEST_F(PathsTest, SystemCallsGetPathsBelowTheCurrentDirectoryRelativeToIt) {
  const std::string cwd = tmp.path;  // the fixture works in it
  // Only a path truly below the working directory is shortened. The directory itself becomes ".",
  // because cutting off the prefix would leave an empty name, and with a final "/" it stays
  // absolute. Paths elsewhere and paths that are already relative pass unchanged.
  const struct {
    std::string host;
    std::string kernel;
  } rows[] = {
      {cwd + "/NETMAIL/1.MSG", "NETMAIL/1.MSG"},
      {cwd + "/a", "a"},
      {cwd, "."},
      {cwd + "/", cwd + "/"},
      {cwd + "x/file", cwd + "x/file"},  // shares the text, not the directory
      {"/etc/passwd", "/etc/passwd"},
      {"relative/name", "relative/name"},
  };
  for (const auto& r : rows) EXPECT_EQ(std::string(dos_detail::kernel_path(r.host)), r.kernel);
  // What the layer does through them reaches the right files.
  ASSERT_TRUE(dos_write_file("D:\\SUB.TXT", "x", false));
  EXPECT_EQ(read_file(at("SUB.TXT")), "x");
}

TEST_F(PathsTest, FirstCaseVariantInByteOrderWins) {
  // The two files are written in the opposite of byte order, so the first result cannot come from
  // the order of creation. "ABC.TXT" equals neither name, and "Abc.txt" wins because "A" (65)
  // sorts before "a" (97). The second lookup names a file exactly, and that beats the order.
  write_file(at("aBC.txt"), "2");
  write_file(at("Abc.txt"), "1");
  EXPECT_EQ(dos_to_host("D:\\ABC.TXT"), at("Abc.txt"));
  EXPECT_EQ(dos_to_host("D:\\aBC.txt"), at("aBC.txt"));
}

TEST_F(PathsTest, IndexFollowsChangesMadeBehindItsBack) {
  // Once with the directory just written (its listing may share a clock tick with a change),
  // once with the directory settled for a while before the index is built.
  for (int settle_ms : {0, 120}) {
    SCOPED_TRACE(settle_ms);
    dos_reset_for_tests();
    std::string dir = "in" + std::to_string(settle_ms);
    std::string d = "D:\\IN" + std::to_string(settle_ms) + "\\";
    make_dirs(at(dir));
    for (int i = 0; i < 20; ++i) write_file(at(dir + "/f" + std::to_string(i) + ".zip"), "z");
    dos_sleep_ms(settle_ms);
    // First lookups build the index.
    EXPECT_EQ(dos_to_host(d + "F3.ZIP"), at(dir + "/f3.zip"));
    // A missing name is looked up on purpose: if that answer were simply kept, the delivery below
    // would go unnoticed. Until then the text's own spelling is returned.
    EXPECT_EQ(dos_to_host(d + "ABC.TIC"), at(dir + "/ABC.TIC"));
    EXPECT_FALSE(dos_file_exists(d + "ABC.TIC"));

    write_file(at(dir + "/abc.tic"), "t");  // the mailer delivers
    EXPECT_TRUE(dos_file_exists(d + "ABC.TIC"));
    EXPECT_EQ(dos_to_host(d + "ABC.TIC"), at(dir + "/abc.tic"));

    // A raw rename changes two names at once, so the old one must stop being found and the new one
    // must appear.
    ASSERT_EQ(rename(at(dir + "/abc.tic").c_str(), at(dir + "/xyz.tic").c_str()), 0);
    EXPECT_FALSE(dos_file_exists(d + "ABC.TIC"));
    EXPECT_EQ(dos_to_host(d + "XYZ.TIC"), at(dir + "/xyz.tic"));

    // An entry that the index knows is replaced by another letter case.
    ASSERT_EQ(unlink(at(dir + "/xyz.tic").c_str()), 0);
    write_file(at(dir + "/Xyz.Tic"), "t2");
    EXPECT_EQ(dos_to_host(d + "XYZ.TIC"), at(dir + "/Xyz.Tic"));
    std::string data;
    // Opening the file goes one step beyond naming it: a path still spelled xyz.tic would fail
    // here, as only Xyz.Tic is left on disk.
    ASSERT_TRUE(dos_read_file(d + "xyz.tic", false, 100, data));
    EXPECT_EQ(data, "t2");

    ASSERT_EQ(unlink(at(dir + "/f3.zip").c_str()), 0);
    EXPECT_FALSE(dos_file_exists(d + "F3.ZIP"));
    // Once the file is gone its old spelling is forgotten too, and the missing name comes back as
    // the text wrote it, F3.ZIP instead of f3.zip.
    EXPECT_EQ(dos_to_host(d + "F3.ZIP"), at(dir + "/F3.ZIP"));

    // Behind the back of an index that our own writes keep current (a later clock tick than
    // our write: within one tick only fine-grained timestamps tell the two apart).
    ASSERT_TRUE(dos_write_file(d + "OWN.TXT", "o", false));
    dos_sleep_ms(20);
    write_file(at(dir + "/late.tic"), "l");
    EXPECT_EQ(dos_to_host(d + "LATE.TIC"), at(dir + "/late.tic"));
  }
}

TEST_F(PathsTest, OwnCreatesAndDeletesKeepTheIndexRight) {
  make_dirs(at("tics"));
  write_file(at("tics/old.tic"), "o");
  // This lookup loads the directory first, so the changes that follow have to be entered into an
  // existing index instead of being picked up by a first reading.
  EXPECT_TRUE(dos_file_exists("D:\\TICS\\OLD.TIC"));
  ASSERT_TRUE(dos_write_file("D:\\TICS\\BRDX0001.TIC", "n", false));
  EXPECT_EQ(dos_to_host("d:\\tics\\brdx0001.tic"), at("tics/BRDX0001.TIC"));
  // An exclusive create refuses a name that differs from an existing one in letter case only.
  // After the delete, itself given in a third spelling, the same call succeeds, and the file takes
  // the spelling of the new text.
  EXPECT_EQ(dos_create_exclusive("D:\\TICS\\brdx0001.tic", "again"), DosResult::exists);
  ASSERT_TRUE(dos_delete("d:\\tics\\Brdx0001.Tic"));
  EXPECT_FALSE(file_exists(at("tics/BRDX0001.TIC")));
  EXPECT_EQ(dos_create_exclusive("D:\\TICS\\brdx0001.tic", "again"), DosResult::ok);
  EXPECT_TRUE(file_exists(at("tics/brdx0001.tic")));
  ASSERT_EQ(dos_rename("D:\\TICS\\OLD.TIC", "D:\\TICS\\New.tic", false), DosResult::ok);
  EXPECT_EQ(dos_to_host("D:\\TICS\\NEW.TIC"), at("tics/New.tic"));
  // The old name has left the index with the rename: the missing file is spelled as in the text,
  // not as the former old.tic.
  EXPECT_EQ(dos_to_host("D:\\TICS\\OLD.TIC"), at("tics/OLD.TIC"));
}

TEST_F(PathsTest, ExclusiveCreateNotesTheNameOnlyWhenItIsFree) {
  make_dirs(at("tics"));
  write_file(at("tics/brdx0001.tic"), "theirs");
  struct Row {
    const char* name;
    bool allow;
    DosResult result;
    int notes;
    const char* left;  // what lies under the name afterwards ("" for nothing)
  };
  const Row rows[] = {
      {"D:\\TICS\\BRDX0001.TIC", true, DosResult::exists, 0, "theirs"},  // another letter case
      {"D:\\TICS\\BRDX0002.TIC", false, DosResult::failed, 1, ""},
      {"D:\\TICS\\BRDX0003.TIC", true, DosResult::ok, 1, "ours"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    int notes = 0;
    EXPECT_EQ(dos_create_exclusive(r.name, "ours", [&] { return ++notes, r.allow; }), r.result);
    EXPECT_EQ(notes, r.notes);
    const std::string host = dos_to_host(r.name);
    EXPECT_EQ(file_exists(host) ? read_file(host) : std::string(), r.left);
  }
  // A name made by another program after the directory was last read is still seen (in a
  // later clock tick than our own write).
  dos_sleep_ms(20);
  write_file(at("tics/brdx0004.tic"), "late");
  int notes = 0;
  EXPECT_EQ(dos_create_exclusive("D:\\TICS\\BRDX0004.TIC", "ours", [&] { return ++notes, true; }),
            DosResult::exists);
  EXPECT_EQ(notes, 0);
}

TEST_F(PathsTest, NameTakenAnswersForEveryLetterCaseAndKind) {
  make_dirs(at("area/sub"));
  write_file(at("area/file.zip"), "f");
  const struct {
    const char* name;
    bool taken;
  } rows[] = {
      {"D:\\AREA\\FILE.ZIP", true}, {"D:\\AREA\\file.zip", true},
      {"D:\\AREA\\SUB", true},      {"D:\\AREA\\OTHER.ZIP", false},
      {"D:\\NONE\\FILE.ZIP", false},
  };
  for (const auto& r : rows) EXPECT_EQ(dos_name_taken(r.name), r.taken) << r.name;
  // Names come and go behind the index's back: each answer looks at the directory again.
  dos_sleep_ms(20);
  write_file(at("area/late.zip"), "l");
  std::remove(at("area/file.zip").c_str());
  EXPECT_TRUE(dos_name_taken("D:\\AREA\\LATE.ZIP"));
  EXPECT_FALSE(dos_name_taken("D:\\AREA\\FILE.ZIP"));
  // What the index knows is answered without a look at the disk: a newer name only once the
  // index was checked again.
  EXPECT_TRUE(dos_name_known("D:\\AREA\\late.zip"));
  dos_sleep_ms(20);
  write_file(at("area/newer.zip"), "n");
  EXPECT_FALSE(dos_name_known("D:\\AREA\\NEWER.ZIP"));
  EXPECT_TRUE(dos_name_taken("D:\\AREA\\NEWER.ZIP"));
  EXPECT_TRUE(dos_name_known("D:\\AREA\\NEWER.ZIP"));
  EXPECT_FALSE(dos_name_known("D:\\NONE\\FILE.ZIP"));
}

TEST_F(PathsTest, OwnChangesNeverSendTheIndexBackToTheDisk) {
  // A burst of our own files into a full directory: temporary files, messages put in place
  // without replacement, plain and safe writes, deletes, renames, a subdirectory.
  make_dirs(at("net"));
  for (int i = 0; i < 300; ++i) write_file(at("net/" + std::to_string(20000 + i) + ".msg"), "m");
  EXPECT_EQ(dos_to_host("D:\\NET\\20001.MSG"), at("net/20001.msg"));
  const long long moved_before = dos_detail::index_counts().moved;
  for (int n = 2; n < 60; ++n) {
    std::string msg = "D:\\NET\\" + std::to_string(n) + ".MSG";
    DosTempFile temp;
    ASSERT_TRUE(dos_temp_create("D:\\NET\\", "message", temp));
    ASSERT_EQ(dos_temp_commit(temp, msg, false), DosResult::ok);
    ASSERT_TRUE(dos_write_file("D:\\NET\\STATE.TXT", "s", false));
    ASSERT_TRUE(dos_write_file_safely("D:\\NET\\SAFE.TXT", "w"));
    ASSERT_EQ(dos_rename("D:\\NET\\STATE.TXT", "D:\\NET\\Renamed.txt", true), DosResult::ok);
    ASSERT_TRUE(dos_delete("D:\\NET\\RENAMED.TXT"));
    DosTempFile dropped;
    ASSERT_TRUE(dos_temp_create("D:\\NET\\", "x", dropped));
    dos_temp_discard(dropped);
    ASSERT_TRUE(dos_make_dir("D:\\NET\\SUB" + std::to_string(n)));
  }
  EXPECT_EQ(dos_detail::index_counts().moved, moved_before);
  // And the index knows every name as it is on disk.
  EXPECT_EQ(dos_to_host("d:\\net\\7.msg"), at("net/7.MSG"));
  EXPECT_EQ(dos_to_host("d:\\net\\renamed.txt"), at("net/renamed.txt"));
  EXPECT_FALSE(dos_file_exists("D:\\NET\\RENAMED.TXT"));
  EXPECT_EQ(dos_to_host("d:\\net\\safe.txt"), at("net/SAFE.TXT"));
  EXPECT_TRUE(dos_is_directory("d:\\net\\sub9"));
  EXPECT_EQ(dos_create_exclusive("D:\\NET\\7.msg", "again"), DosResult::exists);
  EXPECT_EQ(list_dir(at("net")).size(), 300u + 58u + 1u + 58u);
}

TEST_F(PathsTest, ForeignChangesBetweenTwoOfOursAreNoticed) {
  // Another program creates, renames or deletes a name between two of our own writes: once a
  // clock tick after our write, once at once (then it may share our write's timestamp, and is
  // noticed when the index is read again after its period).
  struct Row {
    const char* what;
    std::function<void(const std::string& dir)> foreign;
  };
  const Row rows[] = {
      {"create", [](const std::string& d) { write_file(d + "/abc.tic", "theirs"); }},
      {"rename",
       [](const std::string& d) {
         ASSERT_EQ(rename((d + "/old.tic").c_str(), (d + "/abc.tic").c_str()), 0);
       }},
      {"delete", [](const std::string& d) { ASSERT_EQ(unlink((d + "/gone.tic").c_str()), 0); }},
  };
  for (int wait_ms : {20, 0}) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(r.what) + " after " + std::to_string(wait_ms) + " ms");
      dos_reset_for_tests();
      std::string dir = std::string(r.what) + std::to_string(wait_ms);
      std::string d = "D:\\" + dir + "\\";
      make_dirs(at(dir));
      write_file(at(dir + "/old.tic"), "old");
      write_file(at(dir + "/gone.tic"), "gone");
      EXPECT_EQ(dos_to_host(d + "OLD.TIC"), at(dir + "/old.tic"));  // builds the index
      EXPECT_EQ(dos_to_host(d + "ABC.TIC"), at(dir + "/ABC.TIC"));

      DosTempFile temp;
      ASSERT_TRUE(dos_temp_create(d, "ours", temp));
      ASSERT_EQ(dos_temp_commit(temp, d + "2.MSG", false), DosResult::ok);
      dos_sleep_ms(wait_ms);
      r.foreign(at(dir));
      ASSERT_EQ(dos_create_exclusive(d + "3.MSG", "ours"), DosResult::ok);
      if (wait_ms == 0) dos_sleep_ms(60);

      bool has_abc = std::string(r.what) != "delete";
      bool has_old = std::string(r.what) != "rename";
      bool has_gone = std::string(r.what) != "delete";
      EXPECT_EQ(dos_file_exists(d + "ABC.TIC"), has_abc);
      EXPECT_EQ(dos_file_exists(d + "OLD.TIC"), has_old);
      EXPECT_EQ(dos_file_exists(d + "GONE.TIC"), has_gone);
      // Never a second file that differs from theirs in letter case only.
      EXPECT_EQ(dos_create_exclusive(d + "ABC.TIC", "ours"),
                has_abc ? DosResult::exists : DosResult::ok);
      EXPECT_EQ(dos_to_host(d + "ABC.TIC"), at(dir + (has_abc ? "/abc.tic" : "/ABC.TIC")));
      EXPECT_EQ(dos_to_host(d + "GONE.TIC"), at(dir + (has_gone ? "/gone.tic" : "/GONE.TIC")));
      EXPECT_EQ(dos_to_host(d + "3.msg"), at(dir + "/3.MSG"));
    }
  }
}

TEST_F(PathsTest, AKeptDirectoryThatWasReplacedIsResolvedAgain) {
  // Each operation runs after "D:\NET\" was resolved and kept (and a log file appended to), and
  // the directory then renamed away and made again under the same DOS name: in another letter
  // case (the kept host path is gone: the operation resolves again and retries) or the same.
  struct Row {
    // op makes the call through the layer and tells whether it succeeded, and check then looks at
    // the new directory on the host. Rows whose op already compares the result have an empty
    // check.
    const char* what;
    std::function<bool()> op;
    std::function<void(const std::string& dir)> check;
  };
  const Row rows[] = {
      {"read",
       [] {
         // The old and the new file are both called a.msg, so only the content tells which
         // directory was read.
         std::string got;
         return dos_read_file("D:\\NET\\A.MSG", false, 100, got) && got == "new";
       },
       [](const std::string&) {}},
      {"exists", [] { return dos_file_exists("D:\\NET\\A.MSG"); }, [](const std::string&) {}},
      {"append", [] { return dos_append_file("D:\\NET\\LOG.TXT", "two", false); },
       [](const std::string& d) { EXPECT_EQ(read_file(d + "/LOG.TXT"), "two"); }},
      {"write", [] { return dos_write_file("D:\\NET\\W.TXT", "w", false); },
       [](const std::string& d) { EXPECT_EQ(read_file(d + "/W.TXT"), "w"); }},
      {"exclusive",
       [] { return dos_create_exclusive("D:\\NET\\E.MSG", "e") == DosResult::ok; },
       [](const std::string& d) { EXPECT_EQ(read_file(d + "/E.MSG"), "e"); }},
      {"temp and commit",
       [] {
         DosTempFile t;
         return dos_temp_create("D:\\NET\\", "t", t) &&
                dos_temp_commit(t, "D:\\NET\\T.MSG", false) == DosResult::ok;
       },
       [](const std::string& d) { EXPECT_EQ(read_file(d + "/T.MSG"), "t"); }},
      {"find",
       [] { return dos_find_files("D:\\NET\\*.MSG") == std::vector<std::string>{"a.msg"}; },
       [](const std::string&) {}},
      {"rename",
       [] { return dos_rename("D:\\NET\\A.MSG", "D:\\NET\\B.MSG", false) == DosResult::ok; },
       [](const std::string& d) { EXPECT_EQ(read_file(d + "/B.MSG"), "new"); }},
      {"delete", [] { return dos_delete("D:\\NET\\A.MSG"); },
       [](const std::string& d) { EXPECT_FALSE(file_exists(d + "/a.msg")); }},
      {"make dir", [] { return dos_make_dir("D:\\NET\\SUB"); },
       [](const std::string& d) { EXPECT_TRUE(dir_exists(d + "/SUB")); }},
  };
  int round = 0;
  // With "Net" the kept path net no longer exists, so using it fails and shows that it is stale.
  // With "net" the same path opens again but names a different directory, and a stale answer would
  // give no error at all.
  for (const char* again : {"Net", "net"}) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(r.what) + ", made again as " + again);
      dos_reset_for_tests();
      // Ten operations in two spellings use the directories n1 to n20, and drive D is mapped anew
      // to each, so the DOS texts in the rows can stay the same.
      const std::string top = "n" + std::to_string(++round);
      make_dirs(at(top + "/net"));
      setenv("BRINDLEX_DRIVES", ("C=/,D=" + at(top)).c_str(), 1);
      dos_environment_changed();
      write_file(at(top + "/net/a.msg"), "old");
      ASSERT_TRUE(dos_file_exists("D:\\NET\\A.MSG"));
      // A log still open from this append follows its directory through the rename. Writing "two"
      // through it would leave "onetwo" in away/LOG.TXT, which the last checks would catch.
      ASSERT_TRUE(dos_append_file("D:\\NET\\LOG.TXT", "one", false));
      ASSERT_EQ(rename(at(top + "/net").c_str(), at(top + "/away").c_str()), 0);
      make_dirs(at(top + "/" + again));
      write_file(at(top + "/" + again + "/a.msg"), "new");

      EXPECT_TRUE(r.op());
      r.check(at(top + "/" + again));
      // Nothing reached the directory that went away.
      EXPECT_EQ(list_dir(at(top + "/away")), (std::vector<std::string>{"LOG.TXT", "a.msg"}));
      EXPECT_EQ(read_file(at(top + "/away/LOG.TXT")), "one");
      EXPECT_EQ(read_file(at(top + "/away/a.msg")), "old");
    }
  }
}

TEST_F(PathsTest, ANameAnotherProcessWritesRightAfterALookupIsFound) {
  // The other program writes within the same clock tick as our look, so that the directory's
  // timestamp may not move: once with the directory just made, once with it settled first.
  auto other_process_writes = [](const std::string& path) {
    // A real second process writes the file, so nothing in the layer's memory can learn of it. The
    // child uses only plain system calls and leaves through _exit, which keeps it from running the
    // test program's exit handlers or flushing its copied buffers. Waiting for it guarantees that
    // the file is complete before the test goes on.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      _exit(fd >= 0 && write(fd, "theirs", 6) == 6 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  };
  for (int settle_ms : {0, 30}) {
    SCOPED_TRACE(settle_ms);
    dos_reset_for_tests();
    const std::string dir = "in" + std::to_string(settle_ms);
    const std::string d = "D:\\IN" + std::to_string(settle_ms) + "\\";
    make_dirs(at(dir));
    for (int i = 0; i < 5; ++i) write_file(at(dir + "/f" + std::to_string(i) + ".zip"), "z");
    dos_sleep_ms(settle_ms);

    // A lookup that reads the directory.
    EXPECT_FALSE(dos_file_exists(d + "ABC.TIC"));
    other_process_writes(at(dir + "/abc.tic"));
    EXPECT_TRUE(dos_file_exists(d + "ABC.TIC"));
    EXPECT_EQ(dos_to_host(d + "ABC.TIC"), at(dir + "/abc.tic"));
    EXPECT_EQ(dos_create_exclusive(d + "ABC.TIC", "ours"), DosResult::exists);

    // A lookup that the index answered.
    EXPECT_FALSE(dos_file_exists(d + "XYZ.TIC"));
    other_process_writes(at(dir + "/Xyz.Tic"));
    EXPECT_EQ(dos_create_exclusive(d + "XYZ.TIC", "ours"), DosResult::exists);
    DosTempFile t;
    ASSERT_TRUE(dos_temp_create(d, "ours", t));
    // A commit without replacement has to refuse the foreign name although it differs in letter
    // case. The temporary file is then discarded by hand, or the listing below would count it.
    EXPECT_EQ(dos_temp_commit(t, d + "XYZ.TIC", false), DosResult::exists);
    dos_temp_discard(t);
    EXPECT_EQ(read_file(at(dir + "/Xyz.Tic")), "theirs");
    EXPECT_EQ(read_file(at(dir + "/abc.tic")), "theirs");
    // Five archives plus abc.tic and Xyz.Tic make seven, so no file of ours was left beside
    // theirs.
    EXPECT_EQ(list_dir(at(dir)).size(), 7u);
  }
}

TEST_F(PathsTest, AnExactNameOnDiskWinsOverTheIndex) {
  make_dirs(at("x"));
  write_file(at("x/abc.txt"), "variant");
  EXPECT_EQ(dos_to_host("D:\\X\\ABC.TXT"), at("x/abc.txt"));  // the index holds abc.txt
  EXPECT_TRUE(dos_append_file("D:\\X\\ABC.TXT", "+", false));   // kept open as abc.txt
  write_file(at("x/ABC.TXT"), "exact");  // another program writes the exact name

  // The index still knows abc.txt as the match, but a file spelled exactly like the text takes
  // precedence as soon as it exists.
  EXPECT_EQ(dos_to_host("D:\\X\\ABC.TXT"), at("x/ABC.TXT"));
  std::string got;
  ASSERT_TRUE(dos_read_file("D:\\X\\ABC.TXT", false, 100, got));
  EXPECT_EQ(got, "exact");
  // The length tells the files apart: "exact" has 5 characters, while "variant+" has 8.
  EXPECT_EQ(dos_file_length("D:\\X\\ABC.TXT"), 5);
  EXPECT_EQ(dos_create_exclusive("D:\\X\\ABC.TXT", "ours"), DosResult::exists);
  // The append must go to the exact name although abc.txt was kept open for this same DOS text.
  // Otherwise the "+" would end up in the variant.
  EXPECT_TRUE(dos_append_file("D:\\X\\ABC.TXT", "+", false));
  EXPECT_EQ(read_file(at("x/ABC.TXT")), "exact+");
  EXPECT_TRUE(dos_delete("D:\\X\\ABC.TXT"));
  EXPECT_FALSE(file_exists(at("x/ABC.TXT")));
  EXPECT_EQ(read_file(at("x/abc.txt")), "variant+");
  // With the exact name gone, the name in another letter case is found again.
  EXPECT_EQ(dos_to_host("D:\\X\\ABC.TXT"), at("x/abc.txt"));
}

}  // namespace
