// Tossing TICs that are refused: reported to the sysop, logged, moved into BADTICS, their files
// left in the inbound; and TICs that wait because their file is not there.
#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

// Each test builds a fresh TossNode, puts a TIC and usually its file into the node's inbound, runs
// the program, and then judges it only by what is left: directories, log, mail, console output and
// control file. Globals, areas, environment and a replaced catalogue are put in place before
// setup(), deliveries come after it, and ctl() is read before run() where the test must show
// whether the control file changed. Most expected lines are joined from msg() texts, because a
// refusal is logged as one line made of several catalogue entries. The checks common to ordinary
// refusals sit in expect_refused; tests whose outcome differs spell out their own. Tables are
// walked with a new node per row, so nothing carries over from one row to the next.
const std::string zip_bytes = "PK\3\4 another small archive\r\n";

// compare() cuts the count down to the length of the text, so a text shorter than the head is
// simply unequal: "BR" against "BRDX" gives false and nothing is read out of range.
bool starts_with(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

/// The checks every refused TIC must pass: the report logged and sent to the sysop, the TIC
/// (unchanged) in BADTICS under a BRDX name, its file still in the inbound, nothing passed on.
void expect_refused(const TossNode& node, const std::string& report, const TicSpec& tic,
                    const std::string& file = "NODE.ZIP") {
  EXPECT_TRUE(node.logged(report)) << report;
  std::vector<Mail> notes = node.notes();
  // An ASSERT in a helper returns from the helper only, so the calling test still goes on to its
  // own checks. This one keeps back() from being called on an empty vector.
  ASSERT_FALSE(notes.empty());
  // Only the newest note is compared; a test that also cares how many notes were sent has to count
  // them itself.
  EXPECT_EQ(notes.back().text, report + "\n");
  std::vector<std::string> bad = node.list("BADTICS");
  // Exactly one entry is expected, so this helper fits only a node on which a single TIC was
  // refused.
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_TRUE(starts_with(bad[0], "BRDX") && ends_with(bad[0], ".TIC")) << bad[0];
  EXPECT_EQ(read_file(node.dir / ("BADTICS/" + bad[0])), tic.text());
  // Comparing the whole list shows two things at once: the file stayed, and the TIC is no longer
  // beside it.
  EXPECT_EQ(node.list("IN"), (std::vector<std::string>{file}));
  EXPECT_TRUE(node.list("TICS").empty());
  // A file passed on would show up as a mail with the attachment bit set. Plain notes and
  // violation reports lack that bit, so they may exist here.
  for (const Mail& m : node.mails()) EXPECT_EQ(m.header.Attribute & attribute_file_attached, 0) << m.name;
}

// One sender and password tried on one area. The TIC is refused in every row; `violation` says
// whether a security report must go out as well.
struct LinkCase {
  const char* what;
  std::string from;
  std::string pw;
  std::string area;
  bool violation;
};

TEST(TossReject, SenderThatMayNotSendOrGaveAWrongPassword) {
  const std::vector<LinkCase> cases = {
      // A read-only link is refused before its password is looked at: no violation report.
      {"read-only link, right password", "2:5020/4", "ROPW", "NODELIST", false},
      {"read-only link, wrong password", "2:5020/4", "WRONG", "NODELIST", false},
      {"no link of the area", "2:5020/5", "FIFTHPW", "NODELIST", false},
      {"no link of the area, wrong password", "2:5020/5", "WRONG", "NODELIST", false},
      {"read/write link, wrong password", "2:5020/2", "WRONG", "NODELIST", true},
      {"read/write link, password one letter longer", "2:5020/2", "LINKPWX", "NODELIST", true},
      {"read/write link without a password entry", "2:5020/6", "ANY", "NODELIST", true},
      // "463/58" on the main address is 2:463/58, so 1:463/58 is no link there.
      {"partial link text on the wrong own address", "1:463/58", "ZONEONEPW", "ZONEONE", false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    TossNode node;
    // The link of this area is written without a zone, which is what the last row needs: its
    // sender 1:463/58 has the same net and node but another zone.
    node.areas += "Echo ZONEONE\nPath FILES\\ZONEONE\\\nRw 463/58\n";
    // The new link lands directly before the read-only one and so in the same area block. If that
    // Ro line ever left the default areas, find() would return npos and insert() would throw.
    node.areas.insert(node.areas.find("Ro 2:5020/4"), "Rw 2:5020/6\n");
    node.setup();
    TicSpec tic;
    tic.area = c.area;
    tic.from = tic.origin = c.from;
    tic.pw = c.pw;
    node.deliver("NODE.TIC", tic, &zip_bytes);
    ASSERT_EQ(node.run().exit_code, 0);

    expect_refused(node, msg("NOTALLOWED", {c.from, c.area}) + msg("BADTIC"), tic);
    std::vector<Mail> violations = node.violations();
    if (c.violation) {
      ASSERT_EQ(violations.size(), 1u);
      // Seven characters make up "2:5020/", so "2:5020/6" leaves "6" as the node the report must
      // go to. This holds only for senders of that form; "1:463/58" would leave "8", but its row
      // expects no violation and never gets here.
      EXPECT_EQ(violations[0].header.destNode, static_cast<unsigned>(std::stoi(c.from.substr(7))));
      EXPECT_EQ(violations[0].header.subject, msg("SECVIOLATION", {"Brindlex", "1.11"}));
      EXPECT_EQ(violations[0].text.find(c.pw), std::string::npos) << "password shown";
    } else {
      EXPECT_TRUE(violations.empty());
    }
    // Checked for every row, refused with or without a violation: the password the TIC carried
    // must not reach the log, even when it was the right one.
    EXPECT_FALSE(node.logged_part(c.pw));
  }
}

// Sender, password and area keep their TicSpec defaults, so To is the only thing wrong and no
// security report may follow.
TEST(TossReject, ToIsNoneOfOurAddresses) {
  TossNode node;
  node.setup();
  TicSpec tic;
  tic.to = "2:5020/999";
  node.deliver("ELSE.TIC", tic, &zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);
  expect_refused(node, msg("BADAKA", {"ELSE.TIC", "2:5020/999"}) + msg("BADTIC"), tic);
  EXPECT_TRUE(node.violations().empty());
}

TEST(TossReject, UnknownAreaFromAnUplinkWithItsPasswordIsCreated) {
  TossNode node;
  node.globals = "CreatePath T\n";
  node.setup();
  const std::string before = node.ctl();
  TicSpec tic;
  // The name is sent in lower case on purpose. The first report repeats it as received, "newecho",
  // while the directory, the RCVD line and the control file must all have "NEWECHO".
  tic.area = "newecho";
  tic.from = tic.origin = "2:5020/1";
  tic.pw = "UPPW";
  tic.extra = {"Areadesc Brought by the uplink"};
  node.deliver("NEW.TIC", tic, &zip_bytes);
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  const std::string report = msg("BADAREA", {"newecho", "NEW.TIC"}) + msg("CREATING");
  EXPECT_TRUE(node.logged(report));
  ASSERT_EQ(node.notes().size(), 1u);
  EXPECT_EQ(node.notes()[0].text, report + "\n");
  EXPECT_EQ(read_file(node.dir / "NEWAREAS/NEWECHO/NODE.ZIP"), zip_bytes);
  EXPECT_TRUE(file_exists(node.dir / "NEWAREAS/NEWECHO/FILES.BBS"));
  EXPECT_TRUE(node.list("IN").empty());
  // The report begins with the same BADAREA text as a refusal, so the missing directory is what
  // shows that the TIC was processed and not set aside.
  EXPECT_FALSE(dir_exists(node.dir / "BADTICS"));
  EXPECT_TRUE(node.logged(msg("RCVD", {"NODE.ZIP", "NEWECHO", "2:5020/1", "2:5020/1",
                                       "2:5020/100"})));
  // The new area is written back with the uplink as its link.
  const std::string ctl = node.ctl();
  EXPECT_NE(ctl, before);
  EXPECT_NE(ctl.find("\r\nEcho NEWECHO\r\n"), std::string::npos) << ctl;
  EXPECT_NE(ctl.find("Brought by the uplink"), std::string::npos) << ctl;
  // The search starts at the new area's name, so an Rw line for the uplink in an earlier area
  // cannot satisfy it. If the name is missing, the start is npos and the check fails as well.
  EXPECT_NE(ctl.find("Rw 2:5020/1\r\n", ctl.find("NEWECHO")), std::string::npos) << ctl;
  EXPECT_TRUE(node.violations().empty());
}

TEST(TossReject, UnknownAreaFromAnUplinkIsNotCreatedWhenTheTicIsNotRight) {
  // One thing wrong with an otherwise acceptable request for a new area. An empty `to` leaves the
  // default address of TicSpec in place.
  struct Row {
    const char* what;
    std::string pw, to;
    std::string refusal;
    bool a_violation;  ///< the uplink hears of a security violation, and nothing is made
  };
  const std::vector<Row> rows = {
      {"a wrong password", "WRONG", "",
       msg("NOTALLOWED", {"2:5020/1", "NEWECHO"}) + msg("BADTIC"), true},
      {"to another system", "UPPW", "2:5020/77",
       msg("BADAKA", {"NEW.TIC", "2:5020/77"}) + msg("BADTIC"), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TossNode node;
    node.setup();
    const std::string before = node.ctl();
    TicSpec tic;
    tic.area = "NEWECHO";
    tic.from = tic.origin = "2:5020/1";
    if (!row.to.empty()) tic.to = row.to;
    tic.pw = row.pw;
    node.deliver("NEW.TIC", tic, &zip_bytes);
    ASSERT_EQ(node.run().exit_code, 0);

    // Nobody is told of an area that is not made: a forged TIC would draw a note each.
    EXPECT_FALSE(node.logged(msg("CREATING")));
    // The refusal is compared as a whole: a wrong password yields NOTALLOWED and a foreign To
    // yields BADAKA, in both cases without the BADAREA text that an unknown area would otherwise
    // bring.
    expect_refused(node, row.refusal, tic);
    EXPECT_EQ(node.ctl(), before);
    if (row.a_violation) {
      EXPECT_FALSE(dir_exists(node.dir / "NEWAREAS"));
      EXPECT_EQ(node.violations().size(), 1u);
    }
  }
}

TEST(TossReject, UnknownAreaFromASystemThatIsNoUplink) {
  TossNode node;
  node.setup();
  const std::string before = node.ctl();
  TicSpec tic;
  tic.area = "NEWECHO";
  node.deliver("NEW.TIC", tic, &zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);

  // No sender is set, so the default 2:5020/2 is used. The expected line runs BADAREA, A_UZEL, the
  // address, NENI.. and BADTIC together without separators of its own; any spacing has to come
  // from the catalogue texts.
  expect_refused(node,
                 msg("BADAREA", {"NEWECHO", "NEW.TIC"}) + msg("A_UZEL") + "2:5020/2" +
                     msg("NENI..") + msg("BADTIC"),
                 tic);
  EXPECT_EQ(node.notes().size(), 1u);
  EXPECT_TRUE(node.violations().empty());
  EXPECT_EQ(node.ctl(), before);
}

TEST(TossReject, TicWithoutAnyKnownLineHasNoAreaAndNoFile) {
  TossNode node;
  node.setup();
  // Written directly instead of through deliver(), since a TicSpec describes a TIC that does have
  // lines. No file goes with it, which is why the inbound must end up empty.
  write_file(node.dir / "IN/EMPTY.TIC", "nothing here\r\n");
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_TRUE(node.logged("The TIC EMPTY.TIC has no Area and no File line. " + msg("BADTIC")));
  EXPECT_TRUE(node.list("IN").empty());
  EXPECT_EQ(node.list("BADTICS").size(), 1u);
  // With no Area line there is no name to report, and a placeholder must not appear in the log in
  // its stead.
  EXPECT_FALSE(node.logged_part("UNDEFINED_AREA"));
}

TEST(TossReject, AreaNameThatCouldNotBeWrittenBackIsNeverCreated) {
  // The second literal is split because a hex escape takes every hex digit that follows:
  // "\x01AREA" would swallow the A. Joined after the escape is read, it is BAD, one control byte,
  // AREA.
  for (const std::string& area : {std::string("BAD;AREA"), std::string("BAD\x01" "AREA")}) {
    SCOPED_TRACE(area);
    TossNode node;
    node.setup();
    const std::string before = node.ctl();
    TicSpec tic;
    tic.area = area;
    tic.from = tic.origin = "2:5020/1";
    tic.pw = "UPPW";
    node.deliver("NEW.TIC", tic, &zip_bytes);
    ASSERT_EQ(node.run().exit_code, 0);

    // Index 3 is the odd character in both names. The semicolon is printable and is logged as it
    // is, while the control byte is expected as a question mark.
    const std::string shown = area[3] == ';' ? area : "BAD?AREA";
    const std::string head = msg("BADAREA", {shown, "NEW.TIC"}) + msg("A_UZEL") + "2:5020/1" +
                             msg("NENI..");
    // The wording between the known head and the closing BADTIC text is not pinned down except for
    // "never created". expect_refused wants the full report, so the log is searched here and the
    // other checks are repeated below.
    bool found = false;
    for (const std::string& line : node.log())
      if (starts_with(line, head) && ends_with(line, msg("BADTIC")) &&
          line.find("never created") != std::string::npos)
        found = true;
    EXPECT_TRUE(found);
    EXPECT_EQ(node.ctl(), before);
    EXPECT_FALSE(dir_exists(node.dir / "NEWAREAS"));
    EXPECT_EQ(node.list("BADTICS").size(), 1u);
    EXPECT_EQ(node.list("IN"), (std::vector<std::string>{"NODE.ZIP"}));
    EXPECT_TRUE(node.violations().empty());
  }
}

/// What the toss does with a TIC's File.
enum class NameOutcome { refused, waits, taken };

// One File value with the outcome it must have. `shown` differs from `file` only where a control
// byte is logged as a question mark.
struct NameCase {
  const char* what;
  std::string file;
  std::string shown;       ///< as the log shows it
  std::string lying_at;    ///< a real file the name could reach, relative to the node
  NameOutcome outcome;
  std::string reason;      ///< of a refusal
};

TEST(TossReject, AFileThatCanNeverArriveIsRefusedAtOnceAndALongNameIsTaken) {
  using O = NameOutcome;
  const std::string dir = "it holds a drive or a directory";
  // Builds the reason shared by all characters with a special meaning, so a change of wording is
  // made once. Blanks, control bytes, directories and leading characters have reasons of their
  // own.
  auto sign = [](char c) {
    return std::string("it holds the character ") + c +
           ", which a command or a search would take for more than a name";
  };
  const std::vector<NameCase> cases = {
      {"a parent directory", "..\\X.ZIP", "..\\X.ZIP", "X.ZIP", O::refused, dir},
      {"a slash", "../X.ZIP", "../X.ZIP", "X.ZIP", O::refused, dir},
      {"a directory", "SUB\\X.ZIP", "SUB\\X.ZIP", "IN/SUB/X.ZIP", O::refused, dir},
      {"a drive", "C:X.ZIP", "C:X.ZIP", "IN/X.ZIP", O::refused, dir},
      {"wildcards", "*.*", "*.*", "IN/X.ZIP", O::refused, sign('*')},
      {"a question mark", "X.ZI?", "X.ZI?", "IN/X.ZIP", O::refused, sign('?')},
      {"a control byte", std::string("A\x01.ZIP"), "A?.ZIP", std::string("IN/A\x01.ZIP"),
       O::refused, "it holds a control character"},
      {"a double quote", "A\".ZIP", "A\".ZIP", "IN/A\".ZIP", O::refused, sign('"')},
      {"a single quote", "A'.ZIP", "A'.ZIP", "IN/A'.ZIP", O::refused, sign('\'')},
      {"a dollar", "A$(B).ZIP", "A$(B).ZIP", "IN/A$(B).ZIP", O::refused, sign('$')},
      {"a semicolon", "X;Y.ZIP", "X;Y.ZIP", "IN/X;Y.ZIP", O::refused, sign(';')},
      {"a backquote", "A`B`.ZIP", "A`B`.ZIP", "IN/A`B`.ZIP", O::refused, sign('`')},
      {"a blank", "A B.ZIP", "A B.ZIP", "IN/A B.ZIP", O::refused, "it holds a blank"},
      {"a redirection", "A>B.ZIP", "A>B.ZIP", "IN/A>B.ZIP", O::refused, sign('>')},
      {"a pipe", "A|B.ZIP", "A|B.ZIP", "IN/A|B.ZIP", O::refused, sign('|')},
      {"an ampersand", "A&B.ZIP", "A&B.ZIP", "IN/A&B.ZIP", O::refused, sign('&')},
      {"a caret", "A^B.ZIP", "A^B.ZIP", "IN/A^B.ZIP", O::refused, sign('^')},
      {"a leading dash", "-X.ZIP", "-X.ZIP", "IN/-X.ZIP", O::refused, "it begins with '-' or '.'"},
      {"a leading dot", ".X.ZIP", ".X.ZIP", "IN/.X.ZIP", O::refused, "it begins with '-' or '.'"},
      {"plain but missing", "GONE.ZIP", "GONE.ZIP", "IN/X.ZIP", O::waits, ""},
      {"thirteen characters", "ABCDEFGHI.ZIP", "ABCDEFGHI.ZIP", "IN/ABCDEFGHI.ZIP", O::taken, ""},
      {"a long Linux name", "nodelist-2026.zip", "nodelist-2026.zip", "IN/nodelist-2026.zip",
       O::taken, ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    TossNode node;
    node.setup();
    // The file is put where the name would lead if it were followed: "..\X.ZIP" read from IN
    // reaches X.ZIP in the node directory, and "*.*" would match IN/X.ZIP. A refusal therefore
    // cannot be due to a missing file.
    write_file(node.dir / c.lying_at, zip_bytes);
    TicSpec tic;
    tic.file = c.file;
    node.deliver("NAME.TIC", tic, nullptr);
    ASSERT_EQ(node.run().exit_code, 0);

    switch (c.outcome) {
      case O::refused: {
        const std::string line = "The File " + c.shown + " of TIC NAME.TIC is refused: " +
                                 c.reason + ". " + msg("BADTIC");
        EXPECT_TRUE(node.logged(line)) << read_file(node.dir / "brindlex.log");
        EXPECT_EQ(node.list("BADTICS").size(), 1u);
        // Only the TIC is looked for, because in many rows the planted file also lies in IN and
        // has to stay there.
        EXPECT_FALSE(file_exists(node.dir / "IN/NAME.TIC"));
        EXPECT_EQ(read_file(node.dir / c.lying_at), zip_bytes);
        ASSERT_EQ(node.notes().size(), 1u);
        EXPECT_EQ(node.notes()[0].text, line + "\n");
        EXPECT_TRUE(node.violations().empty());
        EXPECT_FALSE(dir_exists(node.dir / "FILES/NODELIST"));
        break;
      }
      case O::waits:
        // IN does hold X.ZIP in this row, but the TIC asks for GONE.ZIP. It has to wait without
        // any mail, and no other file may be taken for it.
        EXPECT_TRUE(node.logged(msg("NOTFOUND", {"WARNING:", c.shown, "NAME.TIC"})));
        EXPECT_TRUE(file_exists(node.dir / "IN/NAME.TIC"));
        EXPECT_FALSE(dir_exists(node.dir / "BADTICS"));
        EXPECT_TRUE(node.mails().empty());
        break;
      case O::taken:
        EXPECT_TRUE(file_exists(node.dir / ("FILES/NODELIST/" + c.file)));
        EXPECT_EQ(node.attaches_to(1).size(), 2u);
        EXPECT_TRUE(node.list("IN").empty());
        // rfind() with position 0 can match only at the very start, so this is a prefix test:
        // FILES.BBS must open with the full long name followed by " [00] ".
        EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/FILES.BBS").rfind(c.file + " [00] ", 0), 0u);
        break;
    }
  }
}

// An older TIC whose File names a TIC, either another one in the inbound or itself.
struct SwallowCase {
  const char* what;
  std::string victim;   ///< the TIC of the inbound that the File names ("" for none)
  std::string file;     ///< the File of the older TIC
};

TEST(TossReject, FileNamingATicOfTheInboundIsNeverTaken) {
  // Taken as a file, another link's TIC would be lost with its file left behind, and its Pw,
  // or the main password in HATCH.TIC, would be stored in the area and sent to every link.
  const std::vector<SwallowCase> cases = {
      {"another link's TIC", "BRDX1234.TIC", "BRDX1234.TIC"},
      {"another link's TIC, other letter case", "BRDX1234.TIC", "brdx1234.tic"},
      {"the hatch TIC", "HATCH.TIC", "HATCH.TIC"},
      {"its own name", "", "GREEDY.TIC"},
  };
  for (const SwallowCase& c : cases) {
    SCOPED_TRACE(c.what);
    TossNode node;
    node.setup();
    // The hatch TIC differs from a link's: it comes from 0:0/0.0 and carries OWNPW, while the
    // other victims keep the default sender and password.
    const bool hatch = c.victim == "HATCH.TIC";
    if (!c.victim.empty()) {
      TicSpec victim;
      if (hatch) {
        victim.from = victim.origin = "0:0/0.0";
        victim.pw = "OWNPW";
      }
      node.deliver(c.victim, victim, &zip_bytes);
    }
    // Sender and password are those of the uplink and are right, so the File name is the only
    // ground for refusing it.
    TicSpec greedy;
    greedy.from = greedy.origin = "2:5020/1";
    greedy.pw = "UPPW";
    greedy.file = c.file;
    node.deliver("GREEDY.TIC", greedy, nullptr);
    // The greedy TIC is the older one, so the toss comes to it first.
    utimbuf old_times{1000000000, 1000000000};
    // This has to stand between deliver() and run(): writing the file sets its time to now, which
    // would undo the order the test depends on.
    ASSERT_EQ(utime((node.dir / "IN/GREEDY.TIC").c_str(), &old_times), 0);
    ASSERT_EQ(node.run().exit_code, 0);

    EXPECT_TRUE(node.logged("The File " + c.file + " of TIC GREEDY.TIC is refused: it is the "
                            "name of a TIC. " + msg("BADTIC")))
        << read_file(node.dir / "brindlex.log");
    // One entry means that only the greedy TIC was refused. Together with the empty inbound it
    // shows that the victim and its NODE.ZIP were processed normally.
    EXPECT_EQ(node.list("BADTICS").size(), 1u);
    EXPECT_TRUE(node.list("IN").empty());
    EXPECT_FALSE(node.logged_part(msg("ERRTIC", {""})));
    // A TIC that names itself has no victim, so nothing may be stored, and the checks on the
    // second TIC below do not apply.
    if (c.victim.empty()) {
      EXPECT_FALSE(dir_exists(node.dir / "FILES/NODELIST"));
      EXPECT_EQ(node.notes().size(), 1u);
      continue;
    }
    // The other TIC is tossed as it came, and its password goes nowhere.
    EXPECT_EQ(node.list("FILES/NODELIST"), (std::vector<std::string>{"FILES.BBS", "NODE.ZIP"}));
    // The password to look for is the one the victim carried. It must be absent from every TIC
    // written for other systems.
    const std::string secret = hatch ? "OWNPW" : "LINKPW";
    for (const std::string& name : node.list("TICS"))
      EXPECT_EQ(read_file(node.dir / ("TICS/" + name)).find(secret), std::string::npos) << name;
    EXPECT_EQ(node.attaches_to(1).size(), 2u);
  }
}

TEST(TossReject, TicWaitingForItsFileIsTakenOnceTheFileHasArrived) {
  TossNode node;
  node.setup();
  TicSpec tic;
  node.deliver("NODE.TIC", tic, nullptr);
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_TRUE(node.logged(msg("NOTFOUND", {"WARNING:", "NODE.ZIP", "NODE.TIC"})));
  EXPECT_EQ(node.list("IN"), (std::vector<std::string>{"NODE.TIC"}));

  // The same node is run a second time without delivering the TIC again, so the copy left in IN by
  // the first run is the one that must be picked up.
  write_file(node.dir / "IN/NODE.ZIP", zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_TRUE(node.list("IN").empty());
  EXPECT_EQ(read_file(node.dir / "FILES/NODELIST/NODE.ZIP"), zip_bytes);
}

TEST(TossReject, ControlBytesAndLineEndsFromATicCannotForgeLogLines) {
  TossNode node;
  node.setup();
  // The From line ends in CR LF followed by a line that looks like one of ours; inside the
  // value are an escape sequence and a vertical tab.
  write_file(node.dir / "IN/EVIL.TIC",
             "Area NOSUCH\r\nFrom 2:5020/9\x1b[2J\x0bX\r\n"
             "Received FORGED.ZIP in area NODELIST\r\nFile NODE.ZIP\r\n");
  write_file(node.dir / "IN/NODE.ZIP", zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);

  // Each control byte turns into one question mark, so 2:5020/9, ESC, [2J, VT, X is logged as
  // "2:5020/9?[2J?X". The rest of the value stays and the report remains a single line.
  EXPECT_TRUE(node.logged(msg("BADAREA", {"NOSUCH", "EVIL.TIC"}) + msg("A_UZEL") +
                          "2:5020/9?[2J?X" + msg("NENI..") + msg("BADTIC")));
  // The log is read raw here, so a stray control byte is found wherever it stands; the lines are
  // then checked one by one for a forged beginning.
  const std::string log = read_file(node.dir / "brindlex.log");
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find('\x0b'), std::string::npos);
  for (const std::string& line : node.log()) EXPECT_FALSE(starts_with(line, "Received FORGED"));
  for (const Mail& m : node.mails()) EXPECT_EQ(m.text.find('\x1b'), std::string::npos);
}

// Both TICs are refused in one run, so the second must not overwrite the first. They name
// different files, which makes their texts differ and lets a lost one be noticed.
TEST(TossReject, RefusedTicsGetNamesOfTheirOwnInBadtics) {
  for (bool lower : {false, true}) {
    SCOPED_TRACE(lower ? "BRINDLEX_LOWERCASE=1" : "as DOS has it");
    TossNode node;
    if (lower) node.env = {{"BRINDLEX_LOWERCASE", "1"}};
    node.setup();
    TicSpec first, second;
    first.to = second.to = "2:5020/999";
    second.file = "OTHER.ZIP";
    node.deliver("ONE.TIC", first, &zip_bytes);
    node.deliver("TWO.TIC", second, &zip_bytes);
    ASSERT_EQ(node.run().exit_code, 0);

    const std::string bad_dir = lower ? "badtics" : "BADTICS";
    ASSERT_TRUE(dir_exists(node.dir / bad_dir));
    std::vector<std::string> bad = node.list(bad_dir);
    ASSERT_EQ(bad.size(), 2u);
    for (const std::string& name : bad)
      EXPECT_TRUE(starts_with(name, lower ? "brdx" : "BRDX") && ends_with(name, lower ? ".tic" : ".TIC"))
          << name;
    std::vector<std::string> texts = {read_file(node.dir / (bad_dir + "/" + bad[0])),
                                      read_file(node.dir / (bad_dir + "/" + bad[1]))};
    // The new names do not tell which TIC is which, and the listing order need not be the order of
    // delivery. Sorting both sides compares the contents as sets.
    std::sort(texts.begin(), texts.end());
    std::vector<std::string> sent = {first.text(), second.text()};
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(texts, sent);
    // The waiting files keep their upper-case names in both modes; only what the program names
    // itself, the directory and the TICs in it, follows the setting.
    EXPECT_EQ(node.list("IN"), (std::vector<std::string>{"NODE.ZIP", "OTHER.ZIP"}));
  }
}

TEST(TossReject, RefusedTicStaysInTheInboundWhenBadticsCannotBeMade) {
  TossNode node;
  node.setup();
  // An ordinary file of that name makes creating the directory fail, even for root, whom
  // permissions would not stop.
  write_file(node.dir / "BADTICS", "an ordinary file in the way\r\n");
  TicSpec tic;
  tic.to = "2:5020/999";
  node.deliver("ELSE.TIC", tic, &zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);

  EXPECT_TRUE(node.logged(msg("BADAKA", {"ELSE.TIC", "2:5020/999"}) + msg("BADTIC")));
  EXPECT_TRUE(node.logged("Error moving IN\\ELSE.TIC to BADTICS\\ !"));
  // The failed move must cost nothing: the refusal is still logged, and the TIC stays in the
  // inbound byte for byte with its file beside it.
  EXPECT_EQ(read_file(node.dir / "IN/ELSE.TIC"), tic.text());
  EXPECT_TRUE(file_exists(node.dir / "IN/NODE.ZIP"));
}

TEST(TossReject, UnreadableTicIsLoggedAndLeftAlone) {
  TossNode node;
  node.setup();
  // Running as root, a file cannot be made unreadable; this one opens but every read fails.
  ASSERT_EQ(symlink("/proc/self/mem", (node.dir / "IN/MEM.TIC").c_str()), 0);
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_TRUE(node.logged(msg("ERRTIC", {"IN\\MEM.TIC"})));
  // A read error is no refusal. The TIC is neither moved to BADTICS nor reported by mail, only
  // logged.
  EXPECT_FALSE(dir_exists(node.dir / "BADTICS"));
  EXPECT_TRUE(node.mails().empty());
}

/// The shipped catalogue with the texts of `handles` replaced by "<handle> 100%% ".
std::string catalogue_with_percent_signs(const std::vector<std::string>& handles) {
  std::string text = read_file(source_dir() + "/data/brindlex.msg");
  for (const std::string& handle : handles) {
    // The line break before and the blank and quote after make this match a whole handle at the
    // start of a line, not one that is part of a longer handle.
    const std::size_t at = text.find("\n" + handle + " \"");
    // The empty string tells the caller that a handle is missing from the catalogue, so the test
    // stops instead of running with a text unchanged.
    if (at == std::string::npos) return "";
    // Skips the line break, the handle and the blank to land on the opening quote. With a match at
    // 100 and the handle SAVING, that is 100 + 6 + 2 = 108.
    const std::size_t open = at + handle.size() + 2;
    const std::size_t close = text.find('"', open + 1);
    text.replace(open, close - open + 1, "\"" + handle + " 100%% \"");
  }
  return text;
}

// Formatting a text as a printf pattern would turn "%%" into "%". These texts take no arguments,
// so both signs must come out as they stand in the catalogue.
TEST(TossReject, TextsShownWithoutArgumentsKeepTheirPercentSigns) {
  struct Case {
    const char* what;
    std::string area;
    std::string from;
    std::string pw;
    std::string replaces;
    std::string logged;  ///< the start of a logged line
  };
  // msg() supplies the parts whose handles are not replaced, such as BADAREA and NOTUPLINK. The
  // replaced parts are written out with both percent signs.
  const std::vector<Case> cases = {
      {"unknown area from a system that is no uplink", "NEWECHO", "2:5020/2", "LINKPW", "",
       msg("BADAREA", {"NEWECHO", "NEW.TIC"}) +
           "A_UZEL 100%% 2:5020/2NENI.. 100%% BADTIC 100%% "},
      {"unknown area from an uplink", "NEWECHO", "2:5020/1", "UPPW", "",
       msg("BADAREA", {"NEWECHO", "NEW.TIC"}) + "CREATING 100%% "},
      {"Replaces from a system that is no uplink", "NODELIST", "2:5020/2", "LINKPW", "OLD.ZIP",
       msg("NOTUPLINK", {"WARNING:", "2:5020/2", "OLD.ZIP"}) + "SAVING 100%% BADTICS\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TossNode node;
    const std::string catalogue = catalogue_with_percent_signs(
        {"INBOUND", "A_UZEL", "NENI..", "BADTIC", "CREATING", "SAVING"});
    ASSERT_FALSE(catalogue.empty());
    write_file(node.dir / "home/brindlex.msg", catalogue);
    node.setup();
    TicSpec tic;
    tic.area = c.area;
    tic.from = tic.origin = c.from;
    tic.pw = c.pw;
    tic.replaces = c.replaces;
    node.deliver("NEW.TIC", tic, &zip_bytes);
    ProgramResult r = node.run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // INBOUND is looked for in the console output, not in the log, so both ways of showing a text
    // are covered.
    EXPECT_NE(r.out.find("INBOUND 100%% \n"), std::string::npos) << r.out;
    EXPECT_TRUE(node.logged_part(c.logged)) << c.logged;
  }
}

}  // namespace
