// Tossing files that are let in: stored in the area, passed on to the links, described.
#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

// The length is given because it must match the literal: 4 signature bytes, 16 of text, CR LF and
// two more make 24. A larger count would take in the terminating zero or read past it. The line
// end, 0x1A and 0xFF would show up any copy made as text instead of bytes.
const std::string zip_bytes = std::string("PK\3\4 a small archive\r\n\x1a\xff", 24);

std::string lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char above 0x7F can have.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

/// The TIC names in the node's TICS directory (written for the links).
std::vector<std::string> written_tics(const TossNode& node) { return node.list("TICS"); }

/// The written TIC addressed to `to`, or "".
std::string tic_for(const TossNode& node, const std::string& to) {
  // Takes the first TIC in directory order with a line exactly equal to the wanted one, so a
  // search for 2:5020/4 does not hit 2:5020/40. Callers that need the TIC check for "" before they
  // look inside it.
  for (const std::string& name : written_tics(node)) {
    std::string text = read_file(node.dir / ("TICS/" + name));
    for (const std::string& line : lines_of(text))
      if (line == "To " + to) return text;
  }
  return "";
}

TEST(TossAccept, EmptyInboundOnlyAnnouncesTheToss) {
  TossNode node;
  node.setup();
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(msg("INBOUND") + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(msg("TRANSIT")), std::string::npos) << r.out;
  EXPECT_TRUE(node.logged(msg("FIX")));
  // TICS has to be there even after a toss that found nothing, while BADTICS must not appear
  // without a refused TIC.
  EXPECT_TRUE(dir_exists(node.dir / "TICS"));
  EXPECT_FALSE(dir_exists(node.dir / "BADTICS"));
  EXPECT_TRUE(node.mails().empty());
  // Nothing is logged beyond the session and the verb.
  std::vector<std::string> log = node.log();
  // The check has to stop the test here, since back() on an empty vector is undefined.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), msg("FIX"));
}

TEST(TossAccept, FileFromAReadWriteLinkIsStoredForwardedAndDescribed) {
  TossNode node;
  node.setup();
  TicSpec tic;
  // The Crc line carries own_crc, not the ZIP kind, so this run also shows that the incoming kind
  // is recognised and later replaced in the TICs for the links.
  tic.crc = hex(own_crc(zip_bytes));
  tic.extra = {"LDesc First line of the long text", "LDesc Second line"};
  node.deliver("NODE.TIC", tic, &zip_bytes);

  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/NODE.ZIP"), zip_bytes);
  EXPECT_TRUE(node.list("IN").empty());
  EXPECT_TRUE(node.logged(msg("RCVD", {"NODE.ZIP", "NODELIST", "2:5020/2", "2:5020/2",
                                       "2:5020/100"})));
  // A Crc that matches in either kind must not leave a warning in the log.
  EXPECT_FALSE(node.logged_part(msg("CRC?", {"WARNING:", "NODE.ZIP"})));

  // Links 1 and 4 receive; 2 sent it and 3 sleeps.
  EXPECT_EQ(written_tics(node).size(), 2u);
  for (unsigned link : {1u, 4u}) {
    std::vector<Mail> attaches = node.attaches_to(link);
    // Each receiving link gets two attach messages, and the one for the stored file comes first.
    // The count is asserted because attaches[0] is read next.
    ASSERT_EQ(attaches.size(), 2u) << link;
    EXPECT_TRUE(ends_with(attaches[0].header.subject, "/FILES/NODELIST/NODE.ZIP"))
        << attaches[0].header.subject;
  }
  EXPECT_TRUE(node.attaches_to(2).empty());
  EXPECT_TRUE(node.attaches_to(3).empty());
  std::string to_four = tic_for(node, "2:5020/4");
  ASSERT_FALSE(to_four.empty());
  // The line ends on both sides make this a whole-line match and also require CR LF in the written
  // TIC. From now names this node, not 2:5020/2 that sent the file.
  EXPECT_NE(to_four.find("\r\nFrom 2:5020/100\r\n"), std::string::npos) << to_four;
  // It came with brindlex's own kind; it goes on with the CRC-32 that zlib computes.
  const auto zlib_crc = static_cast<std::uint32_t>(crc32(
      0L, reinterpret_cast<const Bytef*>(zip_bytes.data()), static_cast<uInt>(zip_bytes.size())));
  EXPECT_NE(to_four.find("\r\nCrc " + hex(zlib_crc) + "\r\n"), std::string::npos) << to_four;
  EXPECT_NE(to_four.find("\r\nPw ROPW\r\n"), std::string::npos);

  // The whole file is compared, so a second entry or a stray line fails too. The LDesc lines
  // supply the description, and each one after the first is continued with a leading "+".
  EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/FILES.BBS"),
            "NODE.ZIP     [00] First line of the long text\r\n+Second line\r\n");
  EXPECT_TRUE(node.violations().empty());
  EXPECT_TRUE(node.notes().empty());
  EXPECT_FALSE(dir_exists(node.dir / "BADTICS"));
}

TEST(TossAccept, SleepingLinkMaySend) {
  TossNode node;
  node.setup();
  TicSpec tic;
  // From and Origin both become link 3, so link 2 is no longer the sender and must now be among
  // the receivers.
  tic.from = tic.origin = "2:5020/3";
  tic.pw = "sleeppw";  // letter case does not count
  node.deliver("SLEEP.TIC", tic, &zip_bytes);

  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/NODE.ZIP"), zip_bytes);
  EXPECT_TRUE(node.list("IN").empty());
  // A sleeping link gets nothing itself; all the others do.
  for (unsigned link : {1u, 2u, 4u}) EXPECT_EQ(node.attaches_to(link).size(), 2u) << link;
  // Link 3 is both sender and sleeper here, so this check alone cannot tell which of the two keeps
  // it out. The test before has it asleep while link 2 sends.
  EXPECT_TRUE(node.attaches_to(3).empty());
}

TEST(TossAccept, SecondOwnAddressCompletesPartialLinkTexts) {
  TossNode node;
  node.areas += "Echo ZONEONE\nPath FILES\\ZONEONE\\\nRw 463/58\nRo 463/59\n";
  node.setup();
  TicSpec tic;
  // The area is matched without regard to letter case. The log line below repeats the TIC's
  // spelling, "zoneone", while the file goes to the directory that Path names.
  tic.area = "zoneone";
  tic.from = tic.origin = "1:463/58";
  tic.to = "1:463/50";
  tic.pw = "ZONEONEPW";
  node.deliver("ZONE.TIC", tic, &zip_bytes);

  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_EQ(read_file(node.dir / "FILES/ZONEONE/NODE.ZIP"), zip_bytes);
  EXPECT_TRUE(node.logged(msg("RCVD", {"NODE.ZIP", "zoneone", "1:463/58", "1:463/58",
                                       "1:463/50"})));
  // "463/59" on the receiving address is 1:463/59, not 2:463/59.
  std::vector<Mail> attaches = node.attaches_to(59, 463);
  ASSERT_EQ(attaches.size(), 2u);
  // The lookup above goes by node and net only, so the zone needs its own check: a text completed
  // from the wrong own address would differ just here.
  EXPECT_EQ(attaches[0].header.destZone, 1u);
  EXPECT_TRUE(node.attaches_to(58, 463).empty());
  EXPECT_TRUE(node.violations().empty());
}

TEST(TossAccept, LowerCaseNamesFromALinuxMailer) {
  TossNode node;
  node.setup();
  // std::remove takes away a directory only while it is empty, so this comes before any file is
  // delivered. With IN left beside in, there would be two inbounds differing only in letter case.
  std::remove((node.dir / "IN").c_str());
  make_dirs(node.dir / "in");
  TicSpec tic;
  tic.crc = hex(own_crc(zip_bytes));
  // The files are written by hand to get lower-case names on disk. The TIC inside still names
  // NODE.ZIP, so the toss must find node.zip whatever the case.
  write_file(node.dir / "in/node.zip", zip_bytes);
  write_file(node.dir / "in/abcd0001.tic", tic.text());

  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(node.list("in").empty());
  // The file keeps the name it has on disk.
  EXPECT_EQ(node.list("FILES/NODELIST"), (std::vector<std::string>{"FILES.BBS", "node.zip"}));
  EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/node.zip"), zip_bytes);
  std::vector<Mail> attaches = node.attaches_to(1);
  ASSERT_EQ(attaches.size(), 2u);
  EXPECT_TRUE(ends_with(attaches[0].header.subject, "/FILES/NODELIST/node.zip"))
      << attaches[0].header.subject;
  // The description uses the name from the TIC, in upper case, although the stored file and the
  // attach keep the lower-case one.
  EXPECT_NE(read_file(node.dir / "FILES/NODELIST/FILES.BBS").find("NODE.ZIP     [00] "),
            std::string::npos);
}

TEST(TossAccept, DirectoriesOfOurMakingAreLowerCaseForLinuxNeighbours) {
  TossNode node;
  node.env = {{"BRINDLEX_LOWERCASE", "1"}};
  node.setup();
  TicSpec to_echo, to_transit;
  // BIGFILES goes through the transit directory, so one run covers both that directory and TICS.
  // The first TIC keeps the defaults and goes to NODELIST.
  to_transit.area = "BIGFILES";
  to_transit.file = "BIG.ZIP";
  node.deliver("NODE.TIC", to_echo, &zip_bytes);
  node.deliver("BIG.TIC", to_transit, &zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);

  // Both upper-case names must be absent, as a second directory beside the lower-case one would
  // split the files between them.
  EXPECT_FALSE(dir_exists(node.dir / "TICS"));
  EXPECT_FALSE(dir_exists(node.dir / "TRANSIT"));
  EXPECT_EQ(node.list("transit"), (std::vector<std::string>{"BIG.ZIP"}));
  // The sysop's own directory names stay as written.
  EXPECT_EQ(node.list("FILES/NODELIST"), (std::vector<std::string>{"FILES.BBS", "NODE.ZIP"}));
  std::vector<std::string> tics = node.list("tics");
  ASSERT_EQ(tics.size(), 3u);  // links 1 and 4 for NODELIST, 4 for BIGFILES
  // The TIC names, made by the program, are lower case as well, whereas BIG.ZIP keeps the spelling
  // it arrived with.
  for (const std::string& name : tics) EXPECT_EQ(name, lower(name));
}

TEST(TossAccept, EventVerbTossesWithoutFix) {
  TossNode node;
  node.setup();
  node.deliver("NODE.TIC", TicSpec{}, &zip_bytes);
  // A run without a verb logs the FIX line, as the first test shows; with E the EVENT line takes
  // its place and the toss itself is the same.
  ProgramResult r = node.run("E");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(node.logged(msg("EVENT")));
  EXPECT_FALSE(node.logged(msg("FIX")));
  EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/NODE.ZIP"), zip_bytes);
}

TEST(TossAccept, ExecGetsTheReceivedFileStillInTheInbound) {
  TossNode node;
  node.areas += "Echo RUNNER\nPath FILES\\RUNNER\\\nExec /bin/sh record.sh first\nRw 2:5020/2\n";
  node.setup();
  // The script writes each argument on its own line, then "present" if its second argument is an
  // existing file. Had the file been moved before the command ran, there would be two lines
  // instead of three.
  write_file(node.dir / "record.sh",
             "printf '%s\\n' \"$@\" > exec.out\n"
             "if [ -f \"$2\" ]; then echo present >> exec.out; fi\n");
  TicSpec tic;
  tic.area = "RUNNER";
  tic.file = "A(X)~B.ZIP";  // looks like shell syntax; no shell ever sees it
  node.deliver("RUN.TIC", tic, &zip_bytes);

  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_TRUE(node.logged(msg("EXEC", {"/bin/sh record.sh first", "IN\\", "A(X)~B.ZIP"})));
  std::vector<std::string> recorded = lines_of(read_file(node.dir / "exec.out"));
  ASSERT_EQ(recorded.size(), 3u) << read_file(node.dir / "exec.out");
  EXPECT_EQ(recorded[0], "first");
  // The log shows the inbound in its DOS form, IN\, but the command must get a path with forward
  // slashes that it can open.
  EXPECT_TRUE(ends_with(recorded[1], "IN/A(X)~B.ZIP")) << recorded[1];
  EXPECT_EQ(recorded[2], "present");
  EXPECT_EQ(read_file(node.dir / "FILES/RUNNER/A(X)~B.ZIP"), zip_bytes);
}

TEST(TossAccept, AnAreasCommandMayChangeTheFileAndWriteToTheLog) {
  TossNode node;
  node.areas += "Echo RUNNER\nPath FILES\\RUNNER\\\nExec /bin/sh stamp.sh\nRw 2:5020/2\n"
                "Rw 2:5020/4\n";
  node.setup();
  // The command adds a comment to the archive, as sysops' commands do, and says so in the log.
  write_file(node.dir / "stamp.sh",
             "printf 'our BBS' >> \"$1\"\nprintf 'the command ran\\r\\n' >> brindlex.log\n");
  TicSpec tic;
  tic.area = "RUNNER";
  // This is the CRC of the file as sent, so it has to be checked before the command runs: once the
  // text is appended, it no longer matches and the file would count as damaged.
  tic.crc = hex(zip_crc(zip_bytes));
  node.deliver("RUN.TIC", tic, &zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);

  // The links' TIC carries the CRC of the file as it was stored.
  const std::string stored = read_file(node.dir / "FILES/RUNNER/NODE.ZIP");
  ASSERT_EQ(stored, zip_bytes + "our BBS");
  const std::string to_four = tic_for(node, "2:5020/4");
  // The Crc line from the incoming TIC cannot simply be passed on, because the links receive the
  // longer file.
  EXPECT_NE(to_four.find("\r\nCrc " + hex(zip_crc(stored)) + "\r\n"), std::string::npos)
      << to_four;

  // What the command logs stands after the lines logged before it ran.
  const std::string log = read_file(node.dir / "brindlex.log");
  // This finds the first mention of the file. The EXEC line mentions it too, but after its own
  // start, so received < exec holds only if an earlier line named the file.
  const std::size_t received = log.find("NODE.ZIP");
  const std::size_t exec = log.find(msg("EXEC", {"/bin/sh stamp.sh", "IN\\", "NODE.ZIP"}));
  const std::size_t ran = log.find("the command ran\r\n");
  const std::size_t sent = log.find(msg("DSTR", {"NODE.ZIP", "RUNNER", "2:5020/4"}));
  // npos is the largest size_t, so a missing line could pass as the right-hand side of EXPECT_LT.
  // These checks rule that out before the order is compared.
  ASSERT_NE(exec, std::string::npos) << log;
  ASSERT_NE(ran, std::string::npos) << log;
  ASSERT_NE(sent, std::string::npos) << log;
  EXPECT_LT(received, exec) << log;
  EXPECT_LT(exec, ran) << log;
  EXPECT_LT(ran, sent) << log;
}

struct CrcCase {
  const char* what;
  std::string tic_name;
  std::string crc;
  bool damaged;
};

TEST(TossAccept, EitherKindOfCrcCountsAndAFileMatchingNeitherIsRefused) {
  // The TIC name must make no difference: DEADBEEF is refused under both BRDX names and under
  // NODE.TIC, and our own kind is accepted under BRDX12AB.TIC as well as NODE.TIC.
  const std::vector<CrcCase> cases = {
      {"wrong, from a Brindlex system", "BRDX12AB.TIC", "DEADBEEF", true},
      {"wrong, lower-case BRDX name", "brdx12ab.tic", "DEADBEEF", true},
      {"wrong, from another robot", "NODE.TIC", "DEADBEEF", true},
      {"Crc 0 means none", "BRDX12AB.TIC", "0", false},
      {"our own kind", "BRDX12AB.TIC", hex(own_crc(zip_bytes)), false},
      {"the ZIP kind", "BRDX12AB.TIC", hex(zip_crc(zip_bytes)), false},
      {"lower-case digits", "NODE.TIC", lower(hex(own_crc(zip_bytes))), false},
  };
  for (const CrcCase& c : cases) {
    SCOPED_TRACE(c.what);
    TossNode node;
    node.setup();
    TicSpec tic;
    tic.crc = c.crc;
    node.deliver(c.tic_name, tic, &zip_bytes);
    ASSERT_EQ(node.run().exit_code, 0);

    std::vector<Mail> notes = node.notes();
    if (c.damaged) {
      ASSERT_EQ(notes.size(), 1u);
      // rfind with position 0 can match only at the start, so this asks whether the note begins
      // with the text; what follows the CRC is left open.
      EXPECT_EQ(notes[0].text.rfind("The file NODE.ZIP of TIC " + c.tic_name +
                                        " from 2:5020/2 is damaged: its CRC-32 is " +
                                        hex(zip_crc(zip_bytes)),
                                    0),
                0u)
          << notes[0].text;
      // A damaged file stays in the inbound while its TIC moves to BADTICS, and nothing reaches
      // the area or the links.
      EXPECT_EQ(node.list("IN"), std::vector<std::string>{"NODE.ZIP"});
      EXPECT_EQ(node.list("BADTICS").size(), 1u);
      EXPECT_FALSE(file_exists(node.dir / "FILES/NODELIST/NODE.ZIP"));
      EXPECT_TRUE(node.attaches_to(1).empty());
      EXPECT_TRUE(node.violations().empty());
      continue;
    }
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/NODE.ZIP"), zip_bytes);
    EXPECT_EQ(node.attaches_to(1).size(), 2u);
    EXPECT_TRUE(node.list("IN").empty());
  }
}

// with_pw tells a TIC without a Pw line from one whose Pw is empty, which pw alone could not.
// main_has_password says whether the main address keeps its entry in the password list.
struct HatchCase {
  const char* what;
  std::string tic_name;
  std::string pw;
  bool with_pw;
  bool main_has_password;
  bool accepted;
};

TEST(TossAccept, HatchTicIsTakenUncheckedOnlyWithTheMainPassword) {
  const std::vector<HatchCase> cases = {
      {"the main password", "HATCH.TIC", "OWNPW", true, true, true},
      {"lower case, other letter case", "hatch.tic", "ownpw", true, true, true},
      {"no Pw line", "HATCH.TIC", "", false, true, false},
      {"a wrong Pw", "HATCH.TIC", "LINKPW", true, true, false},
      {"a longer Pw", "HATCH.TIC", "OWNPW2", true, true, false},
      {"main address without entry, empty Pw", "HATCH.TIC", "", true, false, false},
  };
  for (const HatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    TossNode node;
    if (!c.main_has_password) {
      std::string p = node.passwords;
      // Cuts out everything from the entry of 2:5020/100 up to that of 1:463/58, so those two must
      // stand in this order. If the second were absent, substr would throw. In that row an empty
      // Pw meets an address with no password, and the two must not count as equal.
      node.passwords = p.substr(0, p.find("2:5020/100")) + p.substr(p.find("1:463/58"));
    }
    node.setup();
    TicSpec tic;  // as the hatch writes it: From and Origin at their defaults
    tic.from = tic.origin = "0:0/0.0";
    tic.pw = c.pw;
    tic.with_pw = c.with_pw;
    node.deliver(c.tic_name, tic, &zip_bytes);
    ASSERT_EQ(node.run().exit_code, 0);

    if (c.accepted) {
      EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/NODE.ZIP"), zip_bytes);
      EXPECT_TRUE(node.list("IN").empty());
      // The hatch TIC comes from 0:0/0.0, which is none of the links, so link 2 receives the file
      // here too.
      for (unsigned link : {1u, 2u, 4u}) EXPECT_EQ(node.attaches_to(link).size(), 2u) << link;
      EXPECT_FALSE(dir_exists(node.dir / "BADTICS"));
    } else {
      EXPECT_FALSE(file_exists(node.dir / "FILES/NODELIST/NODE.ZIP"));
      EXPECT_EQ(node.list("IN"), (std::vector<std::string>{"NODE.ZIP"}));
      EXPECT_EQ(node.list("BADTICS").size(), 1u);
      // The two messages are joined into one string, so they must stand directly one after the
      // other in the log.
      EXPECT_TRUE(node.logged(msg("NOTALLOWED", {"0:0/0.0", "NODELIST"}) + msg("BADTIC")));
      EXPECT_TRUE(node.attaches_to(1).empty());
    }
  }
}

}  // namespace

namespace {

TEST(TossAccept, AMissingAreaDirectoryIsMadeWithAllItsLevelsBelowItsDrive) {
  struct Row {
    const char* what;
    std::string drives;  ///< BRINDLEX_DRIVES ("" for the default)
    std::string path;    ///< the area's Path
    bool stored;
  };
  // Declared before the rows, which build its path into their drive maps, and outside the loop so
  // that it outlives every node using it.
  TempDir elsewhere;
  const std::vector<Row> rows = {
      {"three missing levels", "", "FILES\\DEEP\\ER\\NODELIST\\", true},
      {"on a mapped drive", "C=/,D=" + elsewhere.path, "D:\\AREAS\\NODELIST\\", true},
      {"on a drive whose directory is gone", "C=/,D=" + elsewhere.path + "/unmounted",
       "D:\\AREAS\\NODELIST\\", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TossNode node;
    // The areas are replaced, not added to, so NODELIST exists only with this row's Path and link
    // 4 is its only receiver.
    node.areas = "Echo NODELIST\nPath " + row.path + "\nRw 2:5020/2\nRo 2:5020/4\n";
    if (!row.drives.empty()) node.env = {{"BRINDLEX_DRIVES", row.drives}};
    node.setup();
    node.deliver("NODE.TIC", TicSpec{}, &zip_bytes);
    ASSERT_EQ(node.run().exit_code, 0);
    EXPECT_EQ(node.list("IN").empty(), row.stored);
    EXPECT_EQ(node.attaches_to(4).size(), row.stored ? 2u : 0u);
    if (!row.stored) {
      // Missing levels are made below a drive's directory, but never that directory itself: the
      // file waits in the inbound and nothing is created at "unmounted".
      EXPECT_TRUE(node.logged_part("Error moving IN\\NODE.ZIP to D:\\AREAS\\NODELIST\\"));
      EXPECT_FALSE(dir_exists(elsewhere.path + "/unmounted"));
      continue;
    }
    // Removed by the sysop: the next toss makes it again.
    const std::string area_host = row.drives.empty() ? node.dir / "FILES/DEEP"
                                                     : elsewhere.path + "/AREAS";
    // area_host is the topmost directory the first toss had to make, such as FILES/DEEP, so all
    // the levels below it are gone as well.
    ASSERT_EQ(std::system(("rm -rf '" + area_host + "'").c_str()), 0);
    // The bytes differ from the first delivery, so a leftover of the earlier file could not pass
    // the last check.
    const std::string next_bytes = zip_bytes + "next week";
    node.deliver("NEXT.TIC", TicSpec{}, &next_bytes);
    ASSERT_EQ(node.run().exit_code, 0);
    EXPECT_TRUE(node.list("IN").empty());
    // The rest of the path depends on the row: FILES/DEEP is followed by /ER/NODELIST, AREAS on
    // the mapped drive by /NODELIST alone.
    EXPECT_EQ(read_file(area_host + (row.drives.empty() ? "/ER/NODELIST/NODE.ZIP"
                                                        : "/NODELIST/NODE.ZIP")),
              next_bytes);
  }
}

}  // namespace
