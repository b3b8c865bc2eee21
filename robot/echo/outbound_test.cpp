/*
 * Runs the outbound code against real files in a scratch node and checks what is left on disk, in
 * the log and in the netmail directory. The tests go from the inside out: names and places first,
 * then single appends under a busy flag, then the delivery of waiting queues, then whole forwards
 * with their TICs and notes. Those that need files build an OutboundNode of their own, so no state
 * passes from one test to the next. Failed writes are provoked in a forked child with a file size
 * limit, and a foreign mailer is played by flag files and threads.
 */
#include "robot/echo/outbound.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "robot/core/constants.h"
#include "robot/core/run.h"
#include "robot/echo/covering_notes.h"
#include "robot/echo/echo_test_node.h"
#include "robot/echo/forward.h"
#include "robot/netmail/netmail.h"
#include "robot/netmail/sysop_note.h"
#include "robot/platform/dos.h"
#include "tests/support/robot_fixtures.h"
#include "tests/support/test_support.h"

namespace {

/// A node with netmail, TICS, an area holding FILE.ZIP and a binkley-style outbound "outb"
/// (written in brindlex.ctl in upper case, as a sysop may).
struct OutboundNode : EchoNode {
  // The directory has to exist before anything is sent: a missing OUTBOUND is not created, and the
  // lines would go into the queue in TICS instead. On disk it is lower case, so these tests also
  // depend on the setting being matched without regard to case.
  OutboundNode() {
    make_dirs(dir / "outb");
    run.base.settings.outbound_dir = dos_from_host(dir.path) + "\\OUTB\\";
    tic.ldesc = {"first long line"};
  }

  /// Sends the file on and writes the covering notes, as the end of a toss does.
  void forward(const FidoAddress& came_from = addr(2, 1, 2)) {
    // The order matters: the sends enter the notes they owe in a journal, write_covering_notes
    // turns that journal into messages, and the sysop's note comes last so that it can hold what
    // went wrong before it.
    forward_to_links(run, tic, area_dir, area, addr(2, 5020, 1), came_from);
    write_covering_notes(run, true);
    send_sysop_note(run.netmail);  // as the run's end does
  }

  // Log lines end in CR LF, so `line` has to reach the end of its log line; what stands before it
  // is not compared.
  bool logged(const std::string& line) const {
    return log().find(line + "\r\n") != std::string::npos;
  }

  std::vector<StoredMessage> messages() const { return stored_messages(dir / "NETMAIL"); }

  /// The flow file's host path below outb for a file name such as "139c0004.dlo".
  std::string outb(const std::string& name) const { return dir / ("outb/" + name); }

  // The "/" binds before the "+", so the node's directory is joined to the name first and the rest
  // is added as plain text.
  std::string flow_lines_for(const std::string& tic_host) const {
    return dir / "AREA/FILE.ZIP" + "\n^" + tic_host + "\n";
  }

  /// The TIC that a flow file's "^" line names.
  static std::string tic_of_flow(const std::string& flow) {
    // The search runs from the end, so with several pairs of lines the last TIC is returned. In
    // "/a\n^/b\n" the match is at 2, the path starts at 4 and the line end is at 6, which gives
    // "/b". A "^" on the very first line is not found, since it has no line end before it.
    std::size_t at = flow.rfind("\n^");
    if (at == std::string::npos) return "";
    std::size_t end = flow.find('\n', at + 2);
    return flow.substr(at + 2, end - at - 2);
  }
};

// Names are the 16-bit numbers in hexadecimal: 5020 is 139c, 463 is 01cf, 58 is 003a and point 300
// is 0000012c. Zone 21 gives the suffix .015, while the main zone has none. The rows with other
// zones rely on the node having a first AKA in zone 2, because without any AKA every link would
// count as main zone.
TEST(OutboundPlace, FlowFileNamesAsBinkdReadsThem) {
  struct Row {
    const char* what;
    FidoAddress link;
    const char* flow;   // below the node directory
    const char* busy;
    const char* queue;  // in TICS
  };
  const Row rows[] = {
      {"node of the main zone", addr(2, 5020, 4), "outb/139c0004.dlo", "outb/139c0004.bsy",
       "002-139c0004.dlo.bxq"},
      {"point", addr(2, 5020, 4, 7), "outb/139c0004.pnt/00000007.dlo",
       "outb/139c0004.pnt/00000007.bsy", "002-139c0004-00000007.dlo.bxq"},
      {"node of another zone", addr(1, 463, 58), "outb.001/01cf003a.dlo",
       "outb.001/01cf003a.bsy", "001-01cf003a.dlo.bxq"},
      {"point of another zone", addr(21, 1, 0, 300), "outb.015/00010000.pnt/0000012c.dlo",
       "outb.015/00010000.pnt/0000012c.bsy", "015-00010000-0000012c.dlo.bxq"},
      {"numbers above 32767", addr(2, -1, -2), "outb/fffffffe.dlo", "outb/fffffffe.bsy",
       "002-fffffffe.dlo.bxq"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OutboundNode node;
    OutboundPlace place;
    // Only the paths are worked out here; the zone and point directories they name are made later,
    // by an append or a delivery.
    ASSERT_TRUE(outbound_place(node.run, row.link, place));
    EXPECT_EQ(dos_to_host(place.flow_file), node.dir / row.flow);
    EXPECT_EQ(dos_to_host(place.busy_flag), node.dir / row.busy);
    EXPECT_EQ(dos_to_host(place.queue_file), node.dir / (std::string("TICS/") + row.queue));
    EXPECT_EQ(outbound_queue_name(row.link), row.queue);
    // The way back has to be exact, because a later run knows the link of a queue from its file
    // name alone. For net -1 the text ffff is read as 65535 and turned into -1 again by the 16-bit
    // casts.
    FidoAddress back;
    ASSERT_TRUE(outbound_queue_link(row.queue, back));
    EXPECT_EQ(back, row.link);
  }
}

TEST(OutboundPlace, NoOutboundNoPlace) {
  OutboundNode node;
  node.run.base.settings.outbound_dir.clear();
  OutboundPlace place;
  EXPECT_FALSE(outbound_place(node.run, addr(2, 5020, 4), place));
}

// In order, the names fail for: no queue extension, no ".dlo" before it, seven digits for net and
// node, a point of one digit, point 0 (a node's queue has no point part), a digit that is not
// hexadecimal, a fourth part, nothing before the extension, and no zone part.
TEST(OutboundPlace, QueueNamesOfAnotherFormAreNotOurs) {
  for (const char* name : {"002-139c0004.dlo", "002-139c0004.bxq", "002-139c004.dlo.bxq",
                           "002-139c0004-7.dlo.bxq", "002-139c0004-00000000.dlo.bxq",
                           "00g-139c0004.dlo.bxq", "002-139c0004-00000007-1.dlo.bxq",
                           ".dlo.bxq", "139c0004.dlo.bxq"}) {
    FidoAddress link;
    EXPECT_FALSE(outbound_queue_link(name, link)) << name;
  }
  FidoAddress link;
  // Upper case is accepted in the digits and in the extension, so a queue file whose name changed
  // case still finds its link.
  EXPECT_TRUE(outbound_queue_link("002-139C0004.DLO.BXQ", link));
  EXPECT_EQ(link, addr(2, 5020, 4));
}

TEST(OutboundAppend, LinesGoAfterWhatTheMailerLeftAndTheFlagIsRemoved) {
  OutboundNode node;
  const std::string mailer = "/var/spool/ftn/old.zip\n^/var/spool/ftn/old.tic\n";
  write_file(node.outb("139c0004.dlo"), mailer);
  std::string problem;
  EXPECT_EQ(outbound_append(node.run, addr(2, 5020, 4), "2:5020/4", "FILE.ZIP", "/a\n^/b\n",
                            problem),
            OutboundResult::appended);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(read_file(node.outb("139c0004.dlo")), mailer + "/a\n^/b\n");
  // The full listing shows more than the missing flag: the temporary file from which the flag is
  // made lies in the same directory and must be gone too.
  EXPECT_EQ(list_dir(node.dir / "outb"), (std::vector<std::string>{"139c0004.dlo"}));
}

TEST(OutboundAppend, MissingZoneAndPointDirectoriesAreCreated) {
  OutboundNode node;
  std::string problem;
  // Neither outb.001 nor the .pnt directory inside it exists yet, so the zone directory must be
  // made before the point directory.
  ASSERT_EQ(outbound_append(node.run, addr(1, 463, 58, 3), "1:463/58.3", "FILE.ZIP", "/a\n",
                            problem),
            OutboundResult::appended)
      << problem;
  EXPECT_EQ(read_file(node.dir / "outb.001/01cf003a.pnt/00000003.dlo"), "/a\n");
  EXPECT_EQ(list_dir(node.dir / "outb.001/01cf003a.pnt"),
            (std::vector<std::string>{"00000003.dlo"}));
}

TEST(OutboundAppend, WaitsForAFlagThatGoesAway) {
  OutboundNode node;
  node.run.base.env.busy_wait_seconds = 60;
  const std::string flag = node.outb("139c0004.bsy");
  // The text does not begin with the owner mark that stale_own_flag looks for, so the flag counts
  // as another program's and is waited for, not removed.
  write_file(flag, "binkd");
  std::thread mailer([&] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    unlink(flag.c_str());
  });
  std::string problem;
  const OutboundResult result =
      outbound_append(node.run, addr(2, 5020, 4), "2:5020/4", "FILE.ZIP", "/a\n^/b\n", problem);
  // The thread is joined before the checks, so no early return could destroy it while it is still
  // joinable, which would end the whole test program.
  mailer.join();
  EXPECT_EQ(result, OutboundResult::appended) << problem;
  EXPECT_EQ(read_file(node.outb("139c0004.dlo")), "/a\n^/b\n");
  EXPECT_FALSE(file_exists(flag));
  // An empty TICS shows that the lines went straight into the flow file and did not pass through
  // the queue.
  EXPECT_TRUE(list_dir(node.dir / "TICS").empty());
}

TEST(OutboundAppend, AFlagThatStaysQueuesTheLinesAndIsNotWaitedForAgain) {
  OutboundNode node;
  const std::string flag = node.outb("139c0004.bsy");
  const std::string queue = node.dir / "TICS/002-139c0004.dlo.bxq";
  write_file(flag, "binkd");
  std::string problem;
  {
    // With a limit of 1000 ms and a look every 250 ms the flag is tried five times, at 0, 250,
    // 500, 750 and 1000 ms, before the link counts as busy.
    node.run.base.env.busy_wait_seconds = 1;
    EXPECT_EQ(outbound_append(node.run, addr(2, 5020, 4), "2:5020/4", "FILE.ZIP", "/a\n^/b\n",
                              problem),
              OutboundResult::queued);
  }
  EXPECT_EQ(read_file(queue), "/a\n^/b\n");
  EXPECT_FALSE(file_exists(node.outb("139c0004.dlo")));
  // A flag held by someone else must keep its content; removing or replacing it would let two
  // programs write the same flow file.
  EXPECT_EQ(read_file(flag), "binkd");
  EXPECT_TRUE(node.logged("Link 2:5020/4 is busy, FILE.ZIP queued in " +
                          dos_from_host(node.dir.path) + "\\TICS\\002-139c0004.dlo.bxq"))
      << node.log();

  // With lines queued the link is tried once only: a flag that would go away later changes
  // nothing for this forward.
  {
    node.run.base.env.busy_wait_seconds = 60;
    std::thread mailer([&] {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      unlink(flag.c_str());
    });
    // The existing queue sets the wait to 0. If the 60 seconds were used, the flag would vanish
    // after three seconds and the result would be `appended`.
    EXPECT_EQ(outbound_append(node.run, addr(2, 5020, 4), "2:5020/4", "NEXT.ZIP", "/c\n^/d\n",
                              problem),
              OutboundResult::queued);
    // Joining also makes sure that the flag is gone before the third append, which expects to get
    // it at once.
    mailer.join();
  }
  EXPECT_EQ(read_file(queue), "/a\n^/b\n/c\n^/d\n");

  // The flag is gone: the queued lines go first, then the new ones, and the queue is gone.
  EXPECT_EQ(outbound_append(node.run, addr(2, 5020, 4), "2:5020/4", "LAST.ZIP", "/e\n^/f\n",
                            problem),
            OutboundResult::appended);
  // The order of sending is kept across the queue: lines that waited longest stand first, so the
  // mailer meets them first.
  EXPECT_EQ(read_file(node.outb("139c0004.dlo")), "/a\n^/b\n/c\n^/d\n/e\n^/f\n");
  EXPECT_FALSE(file_exists(queue));
  EXPECT_FALSE(file_exists(flag));
}

// Without the directory no flag is tried at all; the send is treated as busy at once. Zone 1 is
// included because its directory lies beside OUTBOUND, and making MISSING.001 would leave a stray
// directory next to a path that may only be mistyped or not mounted.
TEST(OutboundAppend, AMissingOutboundQueuesTheLinesOfEveryZoneAndMakesNothingBesideIt) {
  OutboundNode node;
  node.run.base.settings.outbound_dir = dos_from_host(node.dir.path) + "\\MISSING\\";
  std::string problem;
  EXPECT_EQ(outbound_append(node.run, addr(2, 5020, 4), "2:5020/4", "FILE.ZIP", "/a\n", problem),
            OutboundResult::queued);
  EXPECT_EQ(outbound_append(node.run, addr(1, 463, 58), "1:463/58", "FILE.ZIP", "/b\n", problem),
            OutboundResult::queued);
  EXPECT_EQ(list_dir(node.dir / "TICS"),
            (std::vector<std::string>{"001-01cf003a.dlo.bxq", "002-139c0004.dlo.bxq"}));
  EXPECT_FALSE(dir_exists(node.dir / "MISSING"));
  EXPECT_FALSE(dir_exists(node.dir / "MISSING.001"));
}

/// Runs outbound_append in a child whose files may not grow beyond `limit` bytes; returns the
/// result as the child saw it.
OutboundResult append_under_size_limit(OutboundNode& node, const std::string& lines,
                                       long long limit) {
  // The limit holds for a whole process and, once the hard limit is lowered, an ordinary process
  // cannot raise it again. A child takes it, so the test program itself can go on writing. Only
  // the child's file changes reach the parent; its `problem` text and its changes to `node` are
  // lost.
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit rl{};
    rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(limit);
    setrlimit(RLIMIT_FSIZE, &rl);
    // By default this signal kills a process that writes beyond the limit. Ignored, it lets the
    // write fail with an error, which is the path under test.
    signal(SIGXFSZ, SIG_IGN);
    std::string problem;
    OutboundResult r =
        outbound_append(node.run, addr(2, 5020, 4), "2:5020/4", "FILE.ZIP", lines, problem);
    // The enum's values 0 to 2 fit into an exit status. _exit also runs no destructors, so the
    // child's copy of the node cannot clean up files that the parent has yet to check.
    _exit(static_cast<int>(r));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no result to hand over, and it must show up as a failed check
  // here.
  EXPECT_TRUE(WIFEXITED(status));
  return static_cast<OutboundResult>(WEXITSTATUS(status));
}

TEST(OutboundAppend, AWriteThatFailsHalfWayCutsTheFlowFileBack) {
  OutboundNode node;
  const std::string mailer(3000, 'm');
  write_file(node.outb("139c0004.dlo"), mailer + "\n");
  const std::string lines = "/" + std::string(200, 'f') + "\n^/" + std::string(200, 't') + "\n";
  // The file holds 3001 bytes and the lines add 405, so at a limit of 3100 there is room for just
  // 99 of them. That part must be cut off again, or the mailer would find a path broken off in the
  // middle.
  EXPECT_EQ(append_under_size_limit(node, lines, 3100), OutboundResult::failed);
  EXPECT_EQ(read_file(node.outb("139c0004.dlo")), mailer + "\n");
  // The flag is removed after a failed write as well; left behind, it would block the mailer and
  // later sends for this link.
  EXPECT_FALSE(file_exists(node.outb("139c0004.bsy")));
}

// The queue's 307 bytes and the 7 new ones go out in one append and cannot fit between 3000 and
// 3100. The queue is deleted only after that append has succeeded, so the failure must leave both
// files byte for byte as they were, including the flow file's missing last line end.
TEST(OutboundAppend, AFailedWriteKeepsTheQueue) {
  OutboundNode node;
  const std::string queued = "/q" + std::string(300, 'q') + "\n^/r\n";
  write_file(node.dir / "TICS/002-139c0004.dlo.bxq", queued);
  write_file(node.outb("139c0004.dlo"), std::string(3000, 'm'));
  EXPECT_EQ(append_under_size_limit(node, "/a\n^/b\n", 3100), OutboundResult::failed);
  EXPECT_EQ(read_file(node.outb("139c0004.dlo")), std::string(3000, 'm'));
  EXPECT_EQ(read_file(node.dir / "TICS/002-139c0004.dlo.bxq"), queued);
  EXPECT_FALSE(file_exists(node.outb("139c0004.bsy")));
}

// With no file there before, going back means that the file is gone, not that an empty one stays.
// The limit of 100 bytes still leaves room for the short text in the busy flag, so the failure
// comes from the 401 bytes of flow lines.
TEST(OutboundAppend, ANewFlowFileThatCannotBeWrittenDoesNotStay) {
  OutboundNode node;
  const std::string lines(400, 'x');
  EXPECT_EQ(append_under_size_limit(node, lines + "\n", 100), OutboundResult::failed);
  EXPECT_EQ(list_dir(node.dir / "outb"), std::vector<std::string>{});
}

TEST(DeliverQueuedLines, QueuesGoIntoTheirFlowFilesWhenTheFlagIsFree) {
  OutboundNode node;
  // No waiting: the link whose flag is set gets a single try and keeps its queue.
  node.run.base.env.busy_wait_seconds = 0;
  write_file(node.outb("139c0004.dlo"), "/mailer\n");
  write_file(node.dir / "TICS/002-139c0004.dlo.bxq", "/a\n^/b\n");
  write_file(node.dir / "TICS/001-01cf003a-00000003.dlo.bxq", "/c\n^/d\n");
  write_file(node.dir / "TICS/002-139c0005.dlo.bxq", "/e\n^/f\n");
  write_file(node.outb("139c0005.bsy"), "binkd");
  // A TIC in the same directory has to survive, since only names with the queue extension are
  // taken up.
  write_file(node.dir / "TICS/BRDX0001.TIC", "Area X\r\n");
  deliver_queued_lines(node.run);

  EXPECT_EQ(read_file(node.outb("139c0004.dlo")), "/mailer\n/a\n^/b\n");
  EXPECT_EQ(read_file(node.dir / "outb.001/01cf003a.pnt/00000003.dlo"), "/c\n^/d\n");
  EXPECT_FALSE(file_exists(node.outb("139c0005.dlo")));
  // The two delivered queues are gone; the one for the busy link stays for another run.
  EXPECT_EQ(list_dir(node.dir / "TICS"),
            (std::vector<std::string>{"002-139c0005.dlo.bxq", "BRDX0001.TIC"}));
  EXPECT_EQ(read_file(node.outb("139c0005.bsy")), "binkd");
  const std::string tics = dos_from_host(node.dir.path) + "\\TICS\\";
  // The log shows "outb" although the setting says "OUTB", because the place is built from the
  // path as found on disk. Here the address comes from the queue's file name, not from an area's
  // list, and is written with its point even when that is 0.
  EXPECT_TRUE(node.logged("Queued lines for 2:5020/4.0 moved into " +
                          dos_from_host(node.dir.path) + "\\outb\\139c0004.dlo"))
      << node.log();
  EXPECT_TRUE(node.logged("Link 2:5020/5.0 is busy, the lines stay queued in " + tics +
                          "002-139c0005.dlo.bxq"))
      << node.log();
}

TEST(DeliverQueuedLines, WithoutOutboundTheQueueWaitsAndSaysSo) {
  OutboundNode node;
  // An empty setting is another case than a missing directory: no place can be worked out at all,
  // and the message is logged for the queue itself, not once per run.
  node.run.base.settings.outbound_dir.clear();
  write_file(node.dir / "TICS/002-139c0004.dlo.bxq", "/a\n^/b\n");
  deliver_queued_lines(node.run);
  EXPECT_EQ(read_file(node.dir / "TICS/002-139c0004.dlo.bxq"), "/a\n^/b\n");
  EXPECT_TRUE(node.logged("Lines queued in " + dos_from_host(node.dir.path) +
                          "\\TICS\\002-139c0004.dlo.bxq wait for an OUTBOUND !"))
      << node.log();
}

// OUTBOUND is looked at only when a queue for some link is found, so a node with nothing waiting
// has nothing to report.
TEST(DeliverQueuedLines, NothingQueuedNothingLogged) {
  OutboundNode node;
  deliver_queued_lines(node.run);
  EXPECT_EQ(node.log(), "");
}

TEST(ForwardByOutbound, EachLinkGetsItsFlowLinesAndANoteUnlessNoMail) {
  OutboundNode node;
  // 2:1/2 is the address that forward() gives by default as the one the file came from, so the
  // checks below expect nothing for it.
  node.area.rw_links = {"2:5020/4", "2:1/2"};
  node.area.ro_links = {"2:5020/4.7", "1:463/58"};
  // NoMail holds back only the note; the point still gets its TIC and its flow lines.
  node.area.nomail_links = {"2:5020/4.7"};
  node.forward();

  struct Row {
    const char* to;
    const char* flow;
    FidoAddress address;
    bool note;
  };
  const Row rows[] = {
      {"2:5020/4", "outb/139c0004.dlo", addr(2, 5020, 4), true},
      {"2:5020/4.7", "outb/139c0004.pnt/00000007.dlo", addr(2, 5020, 4, 7), false},
      {"1:463/58", "outb.001/01cf003a.dlo", addr(1, 463, 58), true},
  };
  std::vector<std::string> seen_tics;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.to);
    const std::string flow = read_file(node.dir / row.flow);
    const std::string tic_host = OutboundNode::tic_of_flow(flow);
    // TIC names are made up while sending, so the path is taken from the flow file and only its
    // beginning is known. The check stops the test here, before an empty or wrong path is opened
    // as a TIC.
    ASSERT_EQ(tic_host.rfind(node.dir.path + "/TICS/BRDX", 0), 0u) << flow;
    EXPECT_EQ(flow, node.flow_lines_for(tic_host));
    TicRecord written;
    ASSERT_EQ(read_tic(written, dos_from_host(tic_host)), TicRead::read);
    EXPECT_EQ(written.to, row.to);
    seen_tics.push_back(tic_host);
    EXPECT_TRUE(node.logged(std::string("Sending FILE.ZIP of SOFTDOS to ") + row.to));
  }
  // Four links are listed but three are served. The count also shows that no queue and no journal
  // of owed notes is left beside the TICs.
  EXPECT_EQ(list_dir(node.dir / "TICS").size(), 3u);
  EXPECT_NE(seen_tics[0], seen_tics[1]);
  EXPECT_NE(seen_tics[1], seen_tics[2]);
  EXPECT_FALSE(dir_exists(node.dir / "outb/00010002.dlo"));

  // Notes are ordinary messages (no attach, no FLAGS) for the links not in NoMail.
  std::vector<StoredMessage> msgs = node.messages();
  ASSERT_EQ(msgs.size(), 2u);
  const FidoAddress noted[] = {addr(2, 5020, 4), addr(1, 463, 58)};
  for (int i = 0; i < 2; ++i) {
    const NetmailHeader& h = msgs[i].header;
    EXPECT_EQ(h.subject, "SOFTDOS FILE.ZIP");
    EXPECT_EQ(h.Attribute, attribute_local | attribute_kill_sent);
    EXPECT_EQ(h.toUserName, "Sysop");
    EXPECT_EQ(h.destZone, static_cast<std::uint16_t>(noted[i].zone));
    EXPECT_EQ(h.destNode, static_cast<std::uint16_t>(noted[i].node));
    // The search starts behind the fixed binary header, in the message text, where a FLAGS line
    // would stand.
    EXPECT_EQ(msgs[i].raw.substr(netmail_header_size).find("FLAGS"), std::string::npos);
    EXPECT_NE(msgs[i].raw.substr(netmail_header_size).find(crlf(std::string(test_template) +
                                     "Here is FILE.ZIP of area SOFTDOS: A file\n" +
                                     separator_line + "\nSize: 9 bytes\nfirst long line\n")),
              std::string::npos);
  }
}

TEST(ForwardByOutbound, PathsLongerThanASubjectStillGoIntoTheFlowFile) {
  OutboundNode node;
  const std::string deep = "AREA/" + std::string(60, 'd') + "/" + std::string(60, 'e');
  make_dirs(node.dir / deep);
  write_file(node.dir / (deep + "/FILE.ZIP"), "zip");
  node.area_dir = dos_from_host(node.dir / deep) + "\\";
  node.area.rw_links = {"2:5020/4"};
  node.area.nomail_links = {"2:5020/4"};
  node.forward();
  const std::string flow = read_file(node.outb("139c0004.dlo"));
  // This guards the test's own premise. The part below the node has 5 + 60 + 1 + 60 = 126
  // characters, so it holds wherever the scratch directory lies.
  ASSERT_GT((node.dir / deep).size(), 71u);
  EXPECT_EQ(flow.rfind(node.dir / (deep + "/FILE.ZIP") + "\n^", 0), 0u) << flow;
  // With the link in NoMail no message may appear at all, which shows that the long path did not
  // travel in a netmail subject.
  EXPECT_TRUE(node.messages().empty());
}

TEST(ForwardByOutbound, RelativeDirectoriesGiveAbsoluteFlowLines) {
  // The mailer reads the flow file from a directory of its own: texts relative to brindlex's
  // current directory, or to the root of its drive, must reach it as absolute host paths.
  enum class Head { none, drive, root };
  const std::pair<const char*, Head> rows[] = {
      {"relative", Head::none},
      {"drive letter without separator", Head::drive},
      {"leading separator without drive", Head::root},
  };
  for (const auto& [what, head] : rows) {
    SCOPED_TRACE(what);
    OutboundNode node;
    std::string prefix;
    if (head == Head::drive) prefix = "c:";
    // Cutting the first two characters takes off the drive letter and its colon, which leaves a
    // path from the root of the drive.
    if (head == Head::root) prefix = dos_from_host(node.dir.path).substr(2) + "\\";
    // The current directory is changed only while forwarding. The optional lets reset() end that
    // before the checks, so the flow file is judged from elsewhere, as the mailer would read it.
    std::optional<InDirectory> cwd(std::in_place, node.dir.path);
    node.area_dir = prefix + "AREA\\";
    node.run.base.settings.tics_dir = prefix + "TICS\\";
    // OUTBOUND has no trailing separator here, unlike in the node's constructor; both forms must
    // give the same place.
    node.run.base.settings.outbound_dir = prefix + "OUTB";
    node.area.rw_links = {"2:5020/4"};
    node.area.nomail_links = {"2:5020/4"};
    node.forward();
    cwd.reset();

    const std::string flow = read_file(node.outb("139c0004.dlo"));
    const std::string tic_host = OutboundNode::tic_of_flow(flow);
    ASSERT_EQ(tic_host.rfind(node.dir.path + "/TICS/BRDX", 0), 0u) << flow;
    EXPECT_EQ(flow, node.flow_lines_for(tic_host));
  }
}

TEST(ForwardByOutbound, ALinkWhoseFlowFileCannotBeWrittenLosesItsTicAndTheSysopIsTold) {
  OutboundNode node;
  // The second link can be served, and shows that one link's failure does not stop the others.
  node.area.rw_links = {"2:5020/4", "2:5020/5"};
  node.area.nomail_links = {"2:5020/4", "2:5020/5"};
  make_dirs(node.outb("139c0004.dlo"));  // a directory where the flow file should be
  node.forward();

  EXPECT_FALSE(file_exists(node.outb("139c0004.bsy")));
  const std::string flow = read_file(node.outb("139c0005.dlo"));
  const std::string tic_host = OutboundNode::tic_of_flow(flow);
  // Only the second link's TIC may remain. The failed link's TIC was written before its flow
  // lines, and with no line naming it no mailer would ever delete it.
  EXPECT_EQ(list_dir(node.dir / "TICS"),
            (std::vector<std::string>{tic_host.substr(tic_host.rfind('/') + 1)}));
  const std::string problem =
      "Error writing " + dos_from_host(node.dir.path) + "\\outb\\139c0004.dlo !";
  EXPECT_TRUE(node.logged(problem)) << node.log();
  EXPECT_TRUE(node.logged("Error sending FILE.ZIP to 2:5020/4 !")) << node.log();
  std::vector<StoredMessage> msgs = node.messages();
  // Both links are in NoMail, so the single message is the sysop's note, with the cause and the
  // failed send one after the other.
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].header.subject, program_name + " " + program_version + " note");
  EXPECT_NE(msgs[0].raw.substr(netmail_header_size).find(crlf(problem + "\nError sending FILE.ZIP to 2:5020/4 !")),
            std::string::npos);
}

TEST(ForwardByOutbound, ABusyLinkKeepsItsTicAndGetsItsNoteWhileTheOthersAreServed) {
  OutboundNode node;
  node.run.base.env.busy_wait_seconds = 0;
  node.area.rw_links = {"2:5020/4", "2:5020/5"};
  node.area.nomail_links = {"2:5020/5"};
  write_file(node.outb("139c0004.bsy"), "binkd");
  node.forward();

  const std::string queued = read_file(node.dir / "TICS/002-139c0004.dlo.bxq");
  const std::string tic_host = OutboundNode::tic_of_flow(queued);
  EXPECT_EQ(queued, node.flow_lines_for(tic_host));
  // The TIC must outlive the run, because the waiting lines name it and will be moved into the
  // flow file as they are.
  EXPECT_TRUE(file_exists(tic_host));
  EXPECT_FALSE(file_exists(node.outb("139c0004.dlo")));
  EXPECT_TRUE(file_exists(node.outb("139c0005.dlo")));
  // Two TICs and one queue file.
  EXPECT_EQ(list_dir(node.dir / "TICS").size(), 3u);
  std::vector<StoredMessage> msgs = node.messages();
  // A queued file counts as sent, so link 2:5020/4 gets its note now and not when the queue is
  // delivered. The other link is in NoMail.
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].header.destNode, 4u);
  EXPECT_EQ(msgs[0].header.subject, "SOFTDOS FILE.ZIP");
}

TEST(ForwardByOutbound, ANoteThatCannotBeWrittenIsLoggedAndTheFileStillGoes) {
  OutboundNode node;
  node.area.rw_links = {"2:5020/4"};
  // The netmail directory is an ordinary file: no message can be written.
  const std::string netmail = node.dir / "NETFILE";
  // Only the netmail directory is spoilt. The journal lies in TICS and can still be written, so
  // the send itself succeeds and the failure comes at the end of the run, when the notes are made.
  write_file(netmail, "not a directory");
  node.run.base.settings.netmail_dir = dos_from_host(netmail) + "\\";
  node.forward();
  const std::string flow = read_file(node.outb("139c0004.dlo"));
  const std::string tic_host = OutboundNode::tic_of_flow(flow);
  EXPECT_EQ(flow, node.flow_lines_for(tic_host));
  EXPECT_TRUE(file_exists(tic_host));
  // The note stays owed in the journal, for a run that can write it.
  const std::string journal = node.dir / "TICS/notes.bxn";
  EXPECT_TRUE(node.logged("Covering notes to 1 link not sent: they stay owed in " +
                          dos_from_host(journal) + " for the next run !"))
      << node.log();
  // The entry names the sender first and then the link, both with their points, which is what a
  // later run needs to write the note.
  EXPECT_NE(read_file(journal).find("Link 1 2:5020/1.0 2:5020/4.0\n"), std::string::npos)
      << read_file(journal);
}

TEST(ForwardByOutbound, ControlBytesInAPathNeverReachTheFlowFile) {
  OutboundNode node;
  // A line end is legal in a host directory name, but in a flow file it would split the path into
  // two lines, ".../AREA/odd" and "dir/FILE.ZIP", neither of which names the file.
  const std::string odd = "AREA/odd\ndir";
  make_dirs(node.dir / odd);
  write_file(node.dir / (odd + "/FILE.ZIP"), "zip");
  node.area_dir = dos_from_host(node.dir / odd) + "\\";
  node.area.rw_links = {"2:5020/4"};
  node.forward();
  EXPECT_FALSE(file_exists(node.outb("139c0004.dlo")));
  // The file's path is checked before a TIC is written, so a refused send leaves nothing in TICS.
  EXPECT_TRUE(list_dir(node.dir / "TICS").empty());
  EXPECT_TRUE(node.logged("Error sending FILE.ZIP to 2:5020/4 !")) << node.log();
}

}  // namespace
