// Forwarding straight to binkd: whole runs with OUTBOUND set, the flow files they leave,
// the mailer's busy flags and the queue of a link whose flag stays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

// Runs brindlex on scratch nodes with an Outbound setting and compares the resulting flow files as
// whole texts. A test fills in a BinkdNode, calls setup(), usually delivers a TIC with its file,
// runs the program and then reads flow files, TICS, mails and the log. The mailer's part is played
// by creating or deleting .bsy flags and TICs around the runs. tic_of() and lines_for() work as a
// pair: the first takes the TIC's path out of the flow file, the second rebuilds the expected text
// around it.
const std::string zip_bytes = std::string("PK\3\4 an archive for binkd\r\n", 28);

/// A toss node whose brindlex.ctl names the outbound "OUTB\" while binkd's directory on disk
/// is "outb", as a sysop may write it.
struct BinkdNode : TossNode {
  // The tests read only the lower-case directory, so a run that created a separate OUTB would
  // leave the expected flow files missing.
  BinkdNode() {
    globals = "Outbound OUTB\\\n";
    make_dirs(dir / "outb");
  }
  std::string outb(const std::string& name) const { return dir / ("outb/" + name); }
  std::string flow(const std::string& name) const { return read_file(outb(name)); }
};

/// The TIC path of the last "^" line of a flow file ("" when there is none).
std::string tic_of(const std::string& flow) {
  // Searching from the end picks the newest entry when several were appended. The line break is
  // part of the pattern, so a "^" line at the very start of the text is not found. For
  // "/a/N.ZIP\n^/t/1.tic\n" the result is "/t/1.tic".
  std::size_t at = flow.rfind("\n^");
  if (at == std::string::npos) return "";
  std::size_t end = flow.find('\n', at + 2);
  return flow.substr(at + 2, end - at - 2);
}

/// The lines a flow file gets for one file: the stored file, then its TIC to be deleted.
std::string lines_for(const std::string& file_host, const std::string& tic_host) {
  return file_host + "\n^" + tic_host + "\n";
}

/// The messages of any kind written to 2:<net>/<node>.
std::vector<Mail> mails_to(const TossNode& node, unsigned node_number, unsigned net = 5020) {
  std::vector<Mail> out;
  // The point number is not compared, so mail to 2:5020/4.7 counts together with mail to 2:5020/4.
  for (const Mail& m : node.mails())
    if (m.header.destNode == node_number && m.header.destNet == net) out.push_back(m);
  return out;
}

TEST(Outbound, TwoLinksGetTheirOwnFlowFilesAndNoFileAttaches) {
  BinkdNode node;
  // 2:5020/2 is connected as well but must get neither a flow file nor a message; the exact lists
  // and counts below would show either.
  node.areas = "Echo NODELIST\nPath FILES\\NODELIST\\\nRw 2:5020/1\nRw 2:5020/2\nRo 2:5020/4\n"
               "NoMail 2:5020/4\n";
  node.setup();
  node.deliver("NODE.TIC", TicSpec{}, &zip_bytes);
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  const std::string file_host = node.dir / "FILES/NODELIST/NODE.ZIP";
  EXPECT_EQ(read_file(file_host), zip_bytes);
  // The names are net and node as four hex digits each: 5020 is 139c, so node 4 gives 139c0004.
  // The comparison covers the whole directory, so a leftover busy flag would fail it too.
  EXPECT_EQ(node.list("outb"), (std::vector<std::string>{"139c0001.dlo", "139c0004.dlo"}));
  for (const char* flow_name : {"139c0001.dlo", "139c0004.dlo"}) {
    SCOPED_TRACE(flow_name);
    const std::string flow = node.flow(flow_name);
    const std::string tic_host = tic_of(flow);
    EXPECT_EQ(flow, lines_for(file_host, tic_host));
    // A result of 0 from rfind with start 0 means that the path begins with the TICS directory.
    ASSERT_EQ(tic_host.rfind(node.dir / "TICS/", 0), 0u) << tic_host;
    EXPECT_TRUE(file_exists(tic_host));
  }
  // Each link needs a TIC of its own: the mailer deletes a TIC after sending it, so a shared one
  // would be gone for the second link.
  EXPECT_NE(tic_of(node.flow("139c0001.dlo")), tic_of(node.flow("139c0004.dlo")));
  EXPECT_EQ(node.list("TICS").size(), 2u);

  // 2:5020/1 gets its covering note as an ordinary message; 2:5020/4 is in NoMail.
  std::vector<Mail> to_one = mails_to(node, 1);
  ASSERT_EQ(to_one.size(), 1u);
  // The exact comparison also rules out a file-attach bit, since the file already travels through
  // the flow file.
  EXPECT_EQ(to_one[0].header.Attribute, attribute_local | attribute_kill_sent);
  EXPECT_EQ(to_one[0].header.subject, "NODELIST NODE.ZIP");
  EXPECT_EQ(to_one[0].header.toUserName, "Sysop");
  EXPECT_EQ(to_one[0].raw.find("FLAGS"), std::string::npos);
  EXPECT_NE(to_one[0].text.find("Template line\n"), std::string::npos) << to_one[0].text;
  EXPECT_NE(to_one[0].text.find(msg("MAILTEXT", {"NODE.ZIP", "NODELIST",
                                                 "Nodelist of this week", separator_line})),
            std::string::npos)
      << to_one[0].text;
  EXPECT_TRUE(node.logged("Sending mail to 2:5020/1.0"));
  EXPECT_TRUE(mails_to(node, 4).empty());
  EXPECT_EQ(node.mails().size(), 1u);
  for (const char* link : {"2:5020/1", "2:5020/4"})
    EXPECT_TRUE(node.logged(msg("DSTR", {"NODE.ZIP", "NODELIST", link}))) << link;
}

TEST(Outbound, ANodeAPointAndALinkOfAnotherZoneByExactNames) {
  BinkdNode node;
  node.areas = "Echo NODELIST\nPath FILES\\NODELIST\\\nRw 2:5020/2\nRo 2:5020/4\n"
               "Ro 2:5020/4.7\nRo 1:463/58\n";
  node.setup();
  node.deliver("NODE.TIC", TicSpec{}, &zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);

  const std::string file_host = node.dir / "FILES/NODELIST/NODE.ZIP";
  // A point gets its own file in the node's .pnt directory, named by the point in eight hex
  // digits. The link in zone 1 goes to a sibling directory with the zone as its extension, and
  // 463/58 becomes 01cf and 003a.
  const std::pair<const char*, const char*> flows[] = {
      {"outb/139c0004.dlo", "To 2:5020/4"},
      {"outb/139c0004.pnt/00000007.dlo", "To 2:5020/4.7"},
      {"outb.001/01cf003a.dlo", "To 1:463/58"},
  };
  for (const auto& [flow_name, to_line] : flows) {
    SCOPED_TRACE(flow_name);
    const std::string flow = read_file(node.dir / flow_name);
    const std::string tic_host = tic_of(flow);
    EXPECT_EQ(flow, lines_for(file_host, tic_host));
    // The line ends on both sides keep "To 2:5020/4" from matching the TIC addressed to
    // 2:5020/4.7.
    EXPECT_NE(read_file(tic_host).find(std::string("\r\n") + to_line + "\r\n"), std::string::npos);
  }
  EXPECT_EQ(node.list("outb"), (std::vector<std::string>{"139c0004.dlo", "139c0004.pnt"}));
  EXPECT_EQ(node.list("outb/139c0004.pnt"), (std::vector<std::string>{"00000007.dlo"}));
  EXPECT_EQ(node.list("outb.001"), (std::vector<std::string>{"01cf003a.dlo"}));
  EXPECT_EQ(node.list("TICS").size(), 3u);
  // One message is for the node and one for its point 7, because mails_to() does not tell points
  // apart.
  EXPECT_EQ(mails_to(node, 4).size(), 2u);
  EXPECT_EQ(mails_to(node, 58, 463).size(), 1u);
}

TEST(Outbound, LinesTheMailerLeftInAFlowFileStay) {
  BinkdNode node;
  node.setup();
  // The mailer's first line is itself a "^" line at the start of the file, which tic_of() does not
  // find. Had brindlex appended nothing, the path would be empty and the comparison below would
  // fail.
  const std::string mailer = "^/var/spool/ftn/outb/00a1b2c3.pkt\n~/srv/files/sent.zip\n";
  write_file(node.outb("139c0001.dlo"), mailer);
  node.deliver("NODE.TIC", TicSpec{}, &zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);
  const std::string flow = node.flow("139c0001.dlo");
  EXPECT_EQ(flow, mailer + lines_for(node.dir / "FILES/NODELIST/NODE.ZIP", tic_of(flow)));
}

TEST(Outbound, AFlagThatGoesAwayIsWaitedFor) {
  BinkdNode node;
  node.setup();
  node.deliver("NODE.TIC", TicSpec{}, &zip_bytes);
  const std::string flag = node.outb("139c0004.bsy");
  write_file(flag, "binkd session");
  // The flag has to vanish while brindlex is running, so a second thread removes it during the
  // blocking run() call. No BRINDLEX_BUSY_WAIT is set here, so the default wait must outlast the
  // two seconds.
  std::thread mailer([&] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    unlink(flag.c_str());
  });
  ProgramResult r = node.run();
  // The join comes before the first ASSERT, because an ASSERT returns from the test at once and
  // destroying a thread that is still joinable ends the whole process.
  mailer.join();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  const std::string flow = node.flow("139c0004.dlo");
  EXPECT_EQ(flow, lines_for(node.dir / "FILES/NODELIST/NODE.ZIP", tic_of(flow)));
  EXPECT_FALSE(file_exists(flag));
  EXPECT_FALSE(node.logged_part("busy"));
  EXPECT_EQ(node.list("TICS").size(), 2u);
}

TEST(Outbound, AFlagThatStaysQueuesTheLinesUntilTheNextRun) {
  BinkdNode node;
  // A short wait lets the run give up while the flag is still there, and keeps the test quick.
  node.env = {{"BRINDLEX_BUSY_WAIT", "1"}};
  node.setup();
  node.deliver("NODE.TIC", TicSpec{}, &zip_bytes);
  const std::string flag = node.outb("139c0004.bsy");
  write_file(flag, "binkd session");
  ASSERT_EQ(node.run().exit_code, 0);

  const std::string file_host = node.dir / "FILES/NODELIST/NODE.ZIP";
  const std::string queue = node.dir / "TICS/002-139c0004.dlo.bxq";
  const std::string queued = read_file(queue);
  const std::string queued_tic = tic_of(queued);
  EXPECT_EQ(queued, lines_for(file_host, queued_tic));
  EXPECT_TRUE(file_exists(queued_tic));
  EXPECT_NE(read_file(queued_tic).find("\r\nTo 2:5020/4\r\n"), std::string::npos);
  EXPECT_FALSE(file_exists(node.outb("139c0004.dlo")));
  // The flag belongs to the mailer, so its content must come through the run unchanged.
  EXPECT_EQ(read_file(flag), "binkd session");
  // The log shows the path with backslashes while the test opens it with slashes, so only the
  // fixed parts of the message are compared.
  EXPECT_TRUE(node.logged_part("Link 2:5020/4 is busy, NODE.ZIP queued in ") &&
              node.logged_part("\\TICS\\002-139c0004.dlo.bxq"))
      << read_file(node.dir / "brindlex.log");
  // The other link is served as usual.
  const std::string to_one = node.flow("139c0001.dlo");
  EXPECT_EQ(to_one, lines_for(file_host, tic_of(to_one)));

  // The mailer's session ends; the next run delivers the queued lines before the new file.
  unlink(flag.c_str());
  TicSpec next;
  next.file = "NEXT.ZIP";
  node.deliver("NEXT.TIC", next, &zip_bytes);
  ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string flow = node.flow("139c0004.dlo");
  const std::string next_tic = tic_of(flow);
  // The queued text must arrive unchanged and first, still naming the TIC written by the earlier
  // run; only the lines for NEXT.ZIP are new.
  EXPECT_EQ(flow, queued + lines_for(node.dir / "FILES/NODELIST/NEXT.ZIP", next_tic));
  EXPECT_NE(next_tic, queued_tic);
  // A queue file left behind would have its lines delivered again by a later run.
  EXPECT_FALSE(file_exists(queue));
  EXPECT_FALSE(file_exists(flag));
  EXPECT_TRUE(node.logged_part("Queued lines for 2:5020/4.0 moved into "));
}

TEST(Outbound, ATransitFileGoesOnceBinkdHasSentAndDeletedItsTics) {
  BinkdNode node;
  // The area has no Path: a transit file is held in TRANSIT only until its links have been served.
  node.areas = "Transit BIGFILES\nRw 2:5020/2\nRo 2:5020/4\nRo 2:5020/5\n";
  node.setup();
  TicSpec tic;
  tic.area = "BIGFILES";
  tic.file = "BIG.ZIP";
  node.deliver("BIG.TIC", tic, &zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);
  const std::string transit_file = node.dir / "TRANSIT/BIG.ZIP";
  EXPECT_EQ(read_file(transit_file), zip_bytes);

  // binkd sends both flow files: it keeps the file and deletes each "^" TIC once sent.
  for (const char* flow_name : {"139c0004.dlo", "139c0005.dlo"}) {
    const std::string flow = node.flow(flow_name);
    EXPECT_EQ(flow, lines_for(transit_file, tic_of(flow))) << flow_name;
  }
  // Only the TIC is removed and the flow file keeps its lines, so the file's fate hangs on the
  // TICs that still exist and not on the flow files. Link 5's TIC still names BIG.ZIP, so the next
  // run has to keep it.
  unlink(tic_of(node.flow("139c0004.dlo")).c_str());
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_TRUE(file_exists(transit_file)) << "one copy has not gone out yet";

  unlink(tic_of(node.flow("139c0005.dlo")).c_str());
  // No TIC names the file any more, so this run deletes it, although nothing new was delivered.
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_FALSE(file_exists(transit_file));
  EXPECT_TRUE(node.logged(msg("DELETING", {"BIG.ZIP"})));
}

TEST(Outbound, AFlowFileThatCannotBeWrittenIsHandledAsAFailedLink) {
  BinkdNode node;
  node.setup();
  make_dirs(node.outb("139c0004.dlo"));  // a directory where binkd's flow file belongs
  node.deliver("NODE.TIC", TicSpec{}, &zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);

  EXPECT_TRUE(node.logged("Error sending NODE.ZIP to 2:5020/4 !"));
  EXPECT_TRUE(node.logged_part("Error writing "));
  // The busy flag must be released on the failing path too, or the mailer would go on treating the
  // link as busy.
  EXPECT_FALSE(file_exists(node.outb("139c0004.bsy")));
  // Only the TIC of the link that was served is left, beside the record that keeps the other
  // link owed; the sysop has a note.
  const std::string to_one = node.flow("139c0001.dlo");
  const std::string tic_host = tic_of(to_one);
  EXPECT_EQ(node.list("TICS"), (std::vector<std::string>{tic_host.substr(tic_host.rfind('/') + 1),
                                                         "NODE.TIC.bxr"}));
  EXPECT_TRUE(node.logged("NODE.ZIP stays owed to 2:5020/4.0; the next run sends it."));
  // The inbound TIC is used up even though one link failed, so the record in TICS is what lets the
  // next run find the owed link.
  EXPECT_TRUE(node.list("IN").empty());
  std::vector<Mail> notes = node.notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].text.find("Error sending NODE.ZIP to 2:5020/4 !"), std::string::npos)
      << notes[0].text;

  // Once the flow file can be written, the next run serves the owed link, and only that one.
  rmdir(node.outb("139c0004.dlo").c_str());
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_TRUE(node.logged("NODE.ZIP is still owed to 2:5020/4.0: it is sent now."));
  // Link 1 was served by the first run; an unchanged flow file shows that taking the record up
  // again did not send to it twice.
  EXPECT_EQ(node.flow("139c0001.dlo"), to_one);
  const std::string to_four = node.flow("139c0004.dlo");
  EXPECT_EQ(to_four, lines_for(node.dir / "FILES/NODELIST/NODE.ZIP", tic_of(to_four)));
  EXPECT_EQ(node.list("TICS").size(), 2u) << "both TICs, no record";
}

TEST(Outbound, TheFinishedTicsOfABatchAreNotTakenUpAgainWithTheOneStillOwed) {
  BinkdNode node;
  // Link 1 receives SOFT.ZIP without trouble while link 4 of NODELIST fails, so a single run
  // leaves one finished TIC and one unfinished.
  node.areas = default_areas + "Echo SOFT\nPath FILES\\SOFT\\\nRw 2:5020/2\nRo 2:5020/1\n";
  node.setup();
  make_dirs(node.outb("139c0004.dlo"));  // link 4 of NODELIST cannot be written to
  node.deliver("NODE.TIC", TicSpec{}, &zip_bytes);
  TicSpec soft;
  soft.area = "SOFT";
  soft.file = "SOFT.ZIP";
  node.deliver("SOFT.TIC", soft, &zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);
  // One record file for the batch; only NODE.TIC's record in it is still to be done.
  std::vector<std::string> records;
  // The length is tested first because size() - 4 would wrap around for a shorter name and make
  // substr throw.
  for (const std::string& n : node.list("TICS"))
    if (n.size() > 4 && n.substr(n.size() - 4) == ".bxr") records.push_back(n);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(node.list("IN").empty());

  rmdir(node.outb("139c0004.dlo").c_str());
  const ProgramResult next = node.run();
  ASSERT_EQ(next.exit_code, 0);
  EXPECT_NE(next.out.find("Taking up again IN\\NODE.TIC"), std::string::npos) << next.out;
  // SOFT.TIC was finished in the first run, so it must not be taken up just because it shared the
  // batch with NODE.TIC.
  EXPECT_EQ(next.out.find("Taking up again IN\\SOFT.TIC"), std::string::npos) << next.out;
  EXPECT_TRUE(node.logged("NODE.ZIP is still owed to 2:5020/4.0: it is sent now."));
  EXPECT_FALSE(node.logged_part("SOFT.ZIP is still owed"));
  for (const std::string& n : node.list("TICS"))
    EXPECT_NE(n.substr(n.size() - 4), ".bxr") << "the record file stays: " << n;
  const std::string to_one = node.flow("139c0001.dlo");
  ASSERT_NE(to_one.find("SOFT.ZIP"), std::string::npos) << to_one;
  // The first and the last position are equal only when the name occurs once in the flow file.
  EXPECT_EQ(to_one.find("SOFT.ZIP"), to_one.rfind("SOFT.ZIP")) << "sent to link 1 twice";
}

TEST(Outbound, ATransitFileOwedToALinkStaysUntilThatLinkIsServed) {
  BinkdNode node;
  node.areas = "Transit BIGFILES\nRw 2:5020/2\nRo 2:5020/4\nRo 2:5020/5\n";
  node.setup();
  make_dirs(node.outb("139c0004.dlo"));  // link 4 cannot be written to
  TicSpec tic;
  tic.area = "BIGFILES";
  tic.file = "BIG.ZIP";
  node.deliver("BIG.TIC", tic, &zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);
  const std::string transit_file = node.dir / "TRANSIT/BIG.ZIP";
  ASSERT_TRUE(file_exists(transit_file));

  // binkd has sent link 5 its TIC: no TIC names the file any more, but link 4 is still owed it.
  unlink(tic_of(node.flow("139c0005.dlo")).c_str());
  // Link 4 still cannot be written to in this run, so the only thing holding the file is the
  // record of the debt.
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_TRUE(file_exists(transit_file));

  rmdir(node.outb("139c0004.dlo").c_str());
  ASSERT_EQ(node.run().exit_code, 0);
  const std::string to_four = node.flow("139c0004.dlo");
  EXPECT_EQ(to_four, lines_for(transit_file, tic_of(to_four)));
  // Link 4 now has its flow lines, but its TIC has not been sent yet, so the file is held by that
  // TIC instead of the record.
  EXPECT_TRUE(file_exists(transit_file));
  unlink(tic_of(to_four).c_str());
  ASSERT_EQ(node.run().exit_code, 0);
  EXPECT_FALSE(file_exists(transit_file));
}

TEST(Outbound, ABusyFlagOfABrindlexRunThatIsGoneIsRemovedAnotherProgramsStays) {
  struct Row {
    const char* what;
    std::string flag;  ///< what the flag holds
    bool removed;
  };
  // The process number in the first row is far above what Linux hands out, so no running process
  // can have it. The other rows lack the "brindlex" word: a bare number or an empty flag may
  // belong to another program and must stay.
  for (const Row& row : {Row{"a brindlex run that is gone", "brindlex 999999999\n", true},
                         Row{"binkd's, with its pid", "12345\n", false},
                         Row{"empty", "", false}}) {
    SCOPED_TRACE(row.what);
    BinkdNode node;
    // With no waiting time, a flag that stays leads straight to the queue.
    node.env = {{"BRINDLEX_BUSY_WAIT", "0"}};
    node.setup();
    write_file(node.outb("139c0004.bsy"), row.flag);
    node.deliver("NODE.TIC", TicSpec{}, &zip_bytes);
    ASSERT_EQ(node.run().exit_code, 0);
    // The log line about the flag must appear exactly when the flag is removed, so one comparison
    // covers both outcomes.
    EXPECT_EQ(node.logged_part("Busy flag "), row.removed);
    if (row.removed) {
      EXPECT_FALSE(file_exists(node.outb("139c0004.bsy")));
      const std::string flow = node.flow("139c0004.dlo");
      EXPECT_EQ(flow, lines_for(node.dir / "FILES/NODELIST/NODE.ZIP", tic_of(flow)));
    } else {
      EXPECT_EQ(read_file(node.outb("139c0004.bsy")), row.flag);
      EXPECT_TRUE(node.logged_part("Link 2:5020/4 is busy, NODE.ZIP queued in "));
    }
  }
}

TEST(Outbound, TheSettingStaysInTheHeadWhenTheAreasAreWrittenBack) {
  BinkdNode node;
  node.setup();
  TicSpec tic;
  // The area is not in the configuration, so tossing this TIC creates it and forces brindlex.ctl
  // to be written back.
  tic.area = "NEWAREA";
  tic.from = tic.origin = "2:5020/1";
  tic.pw = "UPPW";
  node.deliver("NEW.TIC", tic, &zip_bytes);
  ASSERT_EQ(node.run().exit_code, 0);
  const std::string ctl = node.ctl();
  ASSERT_NE(ctl.find("NEWAREA"), std::string::npos) << "the area was not created:\n" << ctl;
  // The head is everything before the first area of the text the node was set up with. The
  // rewritten file must begin with exactly these bytes, the Outbound line with its CRLF included.
  const std::string head = node.ctl_text().substr(0, node.ctl_text().find("Echo NODELIST"));
  ASSERT_NE(head.find("Outbound OUTB\\\r\n"), std::string::npos);
  EXPECT_EQ(ctl.rfind(head, 0), 0u) << ctl;
}

}  // namespace
