// The installed tree: cmake --install into a scratch prefix, the installed brindlex on a copy of
// the installed sample node with no BRINDLEX_HOME, and the Debian package of the same tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "robot/core/constants.h"
#include "tests/e2e/node.h"
#include "tests/support/test_support.h"

namespace {

/// The build directory: the parent of the built programs' bin/.
std::string build_dir() {
  std::string bin = brindlex_path();
  bin = bin.substr(0, bin.rfind('/'));
  return bin.substr(0, bin.rfind('/'));
}

/// Runs a shell command line in `cwd`.
ProgramResult shell(const std::string& command, const std::string& cwd = "/") {
  ProgramRun run;
  run.program = "/bin/sh";
  run.args = {"-c", command};
  run.cwd = cwd;
  return run_program(run);
}

/// The text quoted for the shell.
std::string shell_quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

/// Installs the build into `prefix`; fails the test when that does not work.
void install_into(const std::string& prefix) {
  ProgramResult r =
      shell("cmake --install " + shell_quoted(build_dir()) + " --prefix " + shell_quoted(prefix));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
}

/// A fresh copy of the installed sample node in `dir`.
void copy_sample_node(const std::string& prefix, const std::string& dir) {
  ProgramResult r = shell("cp -R " + shell_quoted(prefix + "/share/doc/brindlex/examples/node") + " " +
                          shell_quoted(dir));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
}

/// Runs the installed brindlex with BRINDLEX_HOME taken out of the environment.
ProgramResult run_installed(const std::string& prefix, const std::string& node,
                            const std::vector<std::string>& args, const std::string& input = "") {
  ProgramRun run;
  run.program = "/usr/bin/env";
  run.args = {"-u", "BRINDLEX_HOME", prefix + "/bin/brindlex"};
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.cwd = node;
  run.input = input;
  return run_program(run);
}

/// The log's lines without their CR.
std::vector<std::string> log_lines(const std::string& node) {
  return lines_of(read_file(node + "/brindlex.log"));
}

int lines_holding(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

/// The host path as brindlex writes it in DOS form with the default drive map C=/.
std::string dos_text(const std::string& host) {
  std::string out = "C:";
  for (char c : host) out += c == '/' ? '\\' : c;
  return out;
}

/// The bytes of every stored message in the node's netmail directory.
std::vector<std::string> messages(const std::string& node) {
  std::vector<std::string> all;
  for (const std::string& name : list_dir(node + "/NETMAIL"))
    all.push_back(read_file(node + "/NETMAIL/" + name));
  return all;
}

int messages_holding(const std::vector<std::string>& all, const std::vector<std::string>& texts) {
  int n = 0;
  for (const std::string& bytes : all) {
    bool every = true;
    for (const std::string& text : texts) every = every && bytes.find(text) != std::string::npos;
    if (every) ++n;
  }
  return n;
}

/// The TIC in the node's TICS directory addressed to `link`, "" when there is none.
std::string tic_to(const std::string& node, const std::string& link) {
  for (const std::string& name : list_dir(node + "/TICS")) {
    const std::string text = read_file(node + "/TICS/" + name);
    if (text.find("\r\nTo " + link + "\r\n") != std::string::npos) return text;
  }
  return "";
}

// The first lines of the FILE_ID.DIZ inside the sample node's NODED313.ZIP, which differ from
// the TIC's LDesc lines ("Nodelist difference of zone 2 for day 313 of 2024:").
const std::string diz_entry =
    "NODED313.ZIP [00] NODEDIFF.313: nodelist difference of\r\n+zone 2 for day 313 of 2024.\r\n";
const std::string ldesc_entry =
    "NODED313.ZIP [00] Nodelist difference of zone 2 for day 313 of 2024:\r\n"
    "+one node added in net 5020, one address changed.\r\n";

TEST(Install, PutsTheProgramsDataSampleNodeAndManualPagesUnderThePrefixAndNoTestProgram) {
  TempDir tmp;
  const std::string prefix = tmp / "opt/bx";
  install_into(prefix);
  EXPECT_EQ(list_dir(prefix + "/bin"), (std::vector<std::string>{"brindlex", "lisdor"}));
  EXPECT_EQ(list_dir(prefix + "/share/brindlex"),
            (std::vector<std::string>{"Brindlex.hlp", "Brindlex.tpl", "FIX_ID.BAT",
                                      "HATCH_ID.BAT", "brindlex.msg"}));
  for (const char* name : {"brindlex.msg", "Brindlex.hlp", "Brindlex.tpl", "FIX_ID.BAT",
                           "HATCH_ID.BAT"})
    EXPECT_EQ(read_file(prefix + "/share/brindlex/" + name),
              read_file(source_dir() + "/data/" + name))
        << name;
  EXPECT_EQ(list_dir(prefix + "/share/man/man1"),
            (std::vector<std::string>{"brindlex.1.gz", "lisdor.1.gz"}));
  EXPECT_EQ(list_dir(prefix + "/share/man/man5"), std::vector<std::string>{"brindlex.ctl.5.gz"});
  // The logrotate file goes into /etc only with the package: nothing is written outside the
  // prefix.
  EXPECT_FALSE(dir_exists(prefix + "/etc"));
  const std::string sample = prefix + "/share/doc/brindlex/examples/node";
  EXPECT_EQ(read_file(sample + "/brindlex.ctl"),
            read_file(source_dir() + "/examples/node/brindlex.ctl"));
  EXPECT_TRUE(file_exists(sample + "/IN/NODED313.ZIP"));
  EXPECT_TRUE(file_exists(sample + "/NETMAIL/5.MSG"));
  // The empty directories of the sample come along, without their placeholders.
  EXPECT_TRUE(dir_exists(sample + "/FILES/NODELIST"));
  EXPECT_TRUE(list_dir(sample + "/FILES/NODELIST").empty());
}

TEST(Install, TheInstalledBrindlexRunsTheSampleNodeWithTheDataOfItsPrefix) {
  TempDir tmp;
  const std::string prefix = tmp / "prefix";
  install_into(prefix);
  const std::string node = tmp / "node";
  copy_sample_node(prefix, node);

  ProgramResult r = run_installed(prefix, node, {"E"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  // The toss: the file is in its area, the inbound is empty.
  EXPECT_EQ(read_file(node + "/FILES/NODELIST/NODED313.ZIP"),
            read_file(source_dir() + "/examples/node/IN/NODED313.ZIP"));
  EXPECT_TRUE(list_dir(node + "/IN").empty());
  // The description came out of the archive through the installed FIX_ID.BAT.
  EXPECT_EQ(read_file(node + "/FILES/NODELIST/FILES.BBS"), diz_entry);
  EXPECT_FALSE(file_exists(node + "/FILE_ID.DIZ"));
  // The forward: a TIC and two file attaches for each of the area's other links.
  for (const char* link : {"2:5020/2", "2:5020/3"}) {
    SCOPED_TRACE(link);
    const std::string tic = tic_to(node, link);
    EXPECT_NE(tic.find("\r\nFile NODED313.ZIP\r\n"), std::string::npos) << tic;
    EXPECT_NE(tic.find("\r\nFrom 2:5020/999\r\n"), std::string::npos) << tic;
    EXPECT_EQ(messages_holding(messages(node),
                               {"INTL " + std::string(link) + " 2:5020/999",
                                node + "/FILES/NODELIST/NODED313.ZIP"}),
              1);
  }
  EXPECT_EQ(tic_to(node, "2:5020/1"), "");
  // The robot: the request is answered (%QUERY lists NODELIST) and deleted.
  EXPECT_FALSE(file_exists(node + "/NETMAIL/5.MSG"));
  EXPECT_EQ(messages_holding(messages(node), {"Pat Third", "Areas of", "NODELIST"}), 1);
  const std::vector<std::string> log = log_lines(node);
  EXPECT_EQ(lines_holding(log, "_ID.BAT is missing"), 0);
  EXPECT_EQ(lines_holding(log, "Brindlex " + program_version + " " + edition_tag + " session"),
            1);
}

TEST(Install, AMissingUnpackScriptIsLoggedOnceARunAndTheNextSourceIsTaken) {
  TempDir tmp;
  const std::string prefix = tmp / "prefix";
  install_into(prefix);
  ASSERT_EQ(std::rename((prefix + "/share/brindlex/FIX_ID.BAT").c_str(),
                        (tmp / "FIX_ID.BAT").c_str()),
            0);
  const std::string node = tmp / "node";
  copy_sample_node(prefix, node);
  // A second file for a second area whose description also asks for FILE_ID.DIZ.
  std::string tic = read_file(node + "/IN/ND313A01.TIC");
  tic.replace(tic.find("Area NODELIST"), 13, "Area UTILS");
  tic.replace(tic.find("File NODED313.ZIP"), 17, "File UTILS313.ZIP");
  write_file(node + "/IN/UT313A01.TIC", tic);
  write_file(node + "/IN/UTILS313.ZIP", read_file(node + "/IN/NODED313.ZIP"));

  ProgramResult r = run_installed(prefix, node, {"F"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::vector<std::string> log = log_lines(node);
  // The line names the data directory of the prefix: that is where brindlex looked.
  EXPECT_EQ(lines_holding(log, "FIX_ID.BAT is missing in " + dos_text(prefix) +
                                   "\\share\\brindlex\\: no FILE_ID.DIZ is taken from archives"),
            1)
      << read_file(node + "/brindlex.log");
  EXPECT_EQ(read_file(node + "/FILES/NODELIST/FILES.BBS"), ldesc_entry);
  std::string utils_entry = ldesc_entry;
  utils_entry.replace(0, 12, "UTILS313.ZIP");
  EXPECT_EQ(read_file(node + "/FILES/UTILS/FILES.BBS"), utils_entry);

  // The next run says it again.
  write_file(node + "/IN/UT313A02.TIC", tic);
  write_file(node + "/IN/UTILS313.ZIP", read_file(node + "/FILES/UTILS/UTILS313.ZIP"));
  std::remove((node + "/FILES/UTILS/UTILS313.ZIP").c_str());
  std::remove((node + "/TICS/tossed.bxd").c_str());
  r = run_installed(prefix, node, {"F"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(lines_holding(log_lines(node), "FIX_ID.BAT is missing in "), 2);
}

TEST(Install, TheInstalledHatchTakesTheDescriptionOutOfTheArchiveAndSaysWhenItsScriptIsMissing) {
  TempDir tmp;
  const std::string prefix = tmp / "prefix";
  install_into(prefix);
  const std::string node = tmp / "node";
  copy_sample_node(prefix, node);
  const std::string upload = tmp / "upload/TOOL.ZIP";
  write_file(upload, read_file(node + "/IN/NODED313.ZIP"));
  // Area, description, no Replaces, FILE_ID.DIZ: yes, send now, move it, describe it.
  const std::string answers = "UTILS\nA small tool\n\ny\ny\ny\ny\ny\n";

  ProgramResult r = run_installed(prefix, node, {"H", dos_text(upload)}, answers);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string tic = tic_to(node, "2:5020/2");
  EXPECT_NE(tic.find("\r\nLDesc NODEDIFF.313: nodelist difference of\r\n"), std::string::npos)
      << tic << r.out;
  EXPECT_EQ(lines_holding(log_lines(node), "_ID.BAT is missing"), 0);

  ASSERT_EQ(std::remove((prefix + "/share/brindlex/HATCH_ID.BAT").c_str()), 0);
  const std::string node2 = tmp / "node2";
  copy_sample_node(prefix, node2);
  write_file(upload, read_file(node2 + "/IN/NODED313.ZIP"));
  r = run_installed(prefix, node2, {"H", dos_text(upload)}, answers);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(lines_holding(log_lines(node2),
                          "HATCH_ID.BAT is missing in " + dos_text(prefix) +
                              "\\share\\brindlex\\: no FILE_ID.DIZ is taken from archives"),
            1)
      << read_file(node2 + "/brindlex.log");
  EXPECT_EQ(tic_to(node2, "2:5020/2").find("LDesc NODEDIFF"), std::string::npos);
}

/// Builds the Debian package into `dir` and returns its path; fails the test when that does
/// not give exactly one package of the program's version.
std::string make_package(const std::string& dir) {
  ProgramResult r = shell("cpack -G DEB --config " + shell_quoted(build_dir() + "/CPackConfig.cmake") +
                              " -B " + shell_quoted(dir),
                          build_dir());
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string deb_path;
  for (const std::string& name : list_dir(dir))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".deb") == 0) {
      EXPECT_EQ(deb_path, "") << "a second package " << name;
      deb_path = dir + "/" + name;
      EXPECT_EQ(name.rfind("brindlex_" + program_version + "_", 0), 0u) << name;
    }
  EXPECT_NE(deb_path, "") << r.out;
  return deb_path;
}

TEST(Package, TheDebianPackageHoldsTheProgramsDataSampleNodeAndManualPages) {
  TempDir tmp;
  const std::string deb_path = make_package(tmp.path);
  ASSERT_NE(deb_path, "");

  ProgramResult r = shell("dpkg-deb -c " + shell_quoted(deb_path));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* path :
       {"./usr/bin/brindlex", "./usr/bin/lisdor", "./usr/share/brindlex/brindlex.msg",
        "./usr/share/brindlex/Brindlex.hlp", "./usr/share/brindlex/Brindlex.tpl",
        "./usr/share/brindlex/FIX_ID.BAT", "./usr/share/brindlex/HATCH_ID.BAT",
        "./usr/share/man/man1/brindlex.1.gz", "./usr/share/man/man1/lisdor.1.gz",
        "./usr/share/man/man5/brindlex.ctl.5.gz", "./usr/share/doc/brindlex/changelog.gz",
        "./usr/share/doc/brindlex/copyright", "./usr/lib/systemd/system/brindlex@.service",
        "./usr/lib/systemd/system/brindlex@.path", "./usr/lib/systemd/system/brindlex@.timer",
        "./etc/logrotate.d/brindlex", "./usr/share/doc/brindlex/examples/brindlex.cron.d",
        "./usr/share/doc/brindlex/examples/node/brindlex.ctl",
        "./usr/share/doc/brindlex/examples/node/IN/NODED313.ZIP"})
    EXPECT_NE(r.out.find(" " + std::string(path) + "\n"), std::string::npos) << path << r.out;
  EXPECT_EQ(r.out.find("brindlex_faults"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("_tests"), std::string::npos) << r.out;

  r = shell("dpkg-deb -f " + shell_quoted(deb_path) + " Package Version Depends");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Package: brindlex\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Version: " + program_version + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("unzip"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("libc6"), std::string::npos) << r.out;  // from dpkg-shlibdeps

  // The packaged programs run from wherever the tree is unpacked.
  r = shell("dpkg-deb -x " + shell_quoted(deb_path) + " root && ./root/usr/bin/brindlex --version",
            tmp.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "brindlex " + program_version + " " + edition_tag + "\n");
}

bool have_program(const char* name) {
  return shell(std::string("command -v ") + name + " >/dev/null 2>&1").exit_code == 0;
}

/// The lines of `text` that begin with one of `prefixes`.
std::vector<std::string> lines_beginning(const std::string& text,
                                         const std::vector<std::string>& prefixes) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(text))
    for (const std::string& p : prefixes)
      if (line.rfind(p, 0) == 0) found.push_back(line);
  return found;
}

TEST(Package, IsLintianCleanAndItsUnitsPassSystemdAnalyzeVerifyInTheUnpackedTree) {
  if (!have_program("lintian") || !have_program("systemd-analyze"))
    GTEST_SKIP() << "lintian or systemd-analyze is missing (scripts/test.sh installs them)";
  TempDir tmp;
  const std::string deb_path = make_package(tmp / "out");
  ASSERT_NE(deb_path, "");

  // No error, no warning, no pedantic remark; lintian's own note about root goes to stderr.
  ProgramResult r = shell("lintian --pedantic " + shell_quoted(deb_path));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(lines_beginning(r.out, {"E:", "W:", "P:"}), std::vector<std::string>{}) << r.out;

  const std::string root = tmp / "root";
  r = shell("dpkg-deb -x " + shell_quoted(deb_path) + " " + shell_quoted(root));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = shell("dpkg-deb -f " + shell_quoted(deb_path) + " Maintainer");
  EXPECT_EQ(r.out.find("@localhost"), std::string::npos) << r.out;
  r = shell("dpkg-deb --ctrl-tarfile " + shell_quoted(deb_path) + " | tar -xOf - ./conffiles");
  EXPECT_EQ(r.out, "/etc/logrotate.d/brindlex\n") << r.err;

  // The instance names the node directory through systemd's path escaping. Every complaint,
  // even one systemd only ignores, fails the check; the units' dependencies are the host's.
  r = shell("systemd-analyze verify --man=no --recursive-errors=no --root=" + shell_quoted(root) +
            " brindlex@srv-fido-node.service brindlex@srv-fido-node.path"
            " brindlex@srv-fido-node.timer");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");
  const std::string units = root + "/usr/lib/systemd/system/";
  const std::vector<std::string> service = lines_of(read_file(units + "brindlex@.service"));
  for (const char* line : {"Type=oneshot", "User=ftn", "Group=ftn",
                           "ExecStart=/usr/bin/brindlex -d %f E", "ProtectSystem=strict",
                           "ReadWritePaths=%f -/var/spool/ftn/"})
    EXPECT_EQ(std::count(service.begin(), service.end(), line), 1) << line;
  EXPECT_NE(read_file(units + "brindlex@.path").find("\nUnit=brindlex@%i.service\n"),
            std::string::npos);
  EXPECT_NE(read_file(units + "brindlex@.timer").find("\nOnCalendar=*:0/15\n"),
            std::string::npos);
  // The log is moved aside and made anew, never copied and truncated under a running writer.
  const std::string logrotate = read_file(root + "/etc/logrotate.d/brindlex");
  EXPECT_NE(logrotate.find("\tcreate 0640 ftn ftn\n"), std::string::npos) << logrotate;
  EXPECT_EQ(logrotate.find("\tcopytruncate"), std::string::npos) << logrotate;
  // logrotate reads the file as it would rotate (its user ftn comes with binkd's package).
  if (have_program("logrotate")) {
    r = shell("logrotate -d -s " + shell_quoted(tmp / "logrotate.state") + " " +
              shell_quoted(root + "/etc/logrotate.d/brindlex"));
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
  }
  EXPECT_EQ(read_file(root + "/usr/share/doc/brindlex/examples/brindlex.cron.d"),
            read_file(source_dir() + "/packaging/cron.d"));

  // The unpacked program runs a copy of the packaged sample node, named by -d as the service
  // names it, from another directory.
  const std::string node = tmp / "node";
  r = shell("cp -R " + shell_quoted(root + "/usr/share/doc/brindlex/examples/node") + " " +
            shell_quoted(node));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = run_installed(root + "/usr", tmp.path, {"-d", node, "E"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(read_file(node + "/FILES/NODELIST/FILES.BBS"), diz_entry);
  EXPECT_FALSE(file_exists(tmp / "brindlex.log"));
  EXPECT_TRUE(list_dir(node + "/IN").empty());
}

}  // namespace
