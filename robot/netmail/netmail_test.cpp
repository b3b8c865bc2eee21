// Writing stored messages (header, kludges, text, refusals) and reading requests for the robot.
#include "robot/netmail/netmail.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "robot/netmail/netmail_run.h"
#include "robot/core/text.h"
#include "tests/support/netmail_node.h"
#include "tests/support/robot_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// Reads the word without the header code, so that an expected attribute does not depend on the
// decoder being tested along with it.
unsigned word_at(const std::string& bytes, std::size_t offset) {
  return static_cast<unsigned char>(bytes[offset]) |
         (static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// A stored message as another program writes it: 190 bytes of header, then the text.
std::string foreign_message(const std::string& to, unsigned dest_net, unsigned dest_node,
                            unsigned orig_net, unsigned orig_node, const std::string& text,
                            const std::string& from = "Link Sysop") {
  // All bytes start as NUL, so a text shorter than its field is ended without further work. Each
  // replace puts in as many bytes as it takes out, which keeps the header at 190 bytes; names must
  // therefore stay below 36 characters.
  std::string h(190, '\0');
  h.replace(0, from.size(), from);
  h.replace(36, to.size(), to);
  h.replace(72, 6, "s3cret");
  auto put = [&h](std::size_t off, unsigned v) {
    h[off] = static_cast<char>(v & 0xFF);
    h[off + 1] = static_cast<char>(v >> 8);
  };
  put(166, dest_node);
  put(168, orig_node);
  put(172, orig_net);
  put(174, dest_net);
  put(176, 9);  // zones and points of the header are not used
  put(178, 9);
  // The tests expect points taken from TOPT and FMPT, or 0, and zone 2. A reader that used the
  // header's 77 or 9 would fail them.
  put(180, 77);
  put(182, 77);
  return h + text;
}

struct Read {
  NetmailVerdict result = NetmailVerdict::unreadable;
  FidoAddress destination, origin;
  NetmailHeader header;
  std::string buffer;
  std::size_t count = 0;
};

// Runs the reader and copies its result into a Read. `count` is the size of the returned buffer,
// so a check on it tells how many bytes of the file were taken in.
Read read_message(const std::string& path, const std::vector<FidoAddress>& akas,
                  const std::string& robot_names = "brindlex/zodidi/filemgr") {
  const NetmailRead read = read_netmail_header(path, akas, robot_names);
  Read r;
  r.result = read.verdict;
  r.destination = read.destination;
  r.origin = read.origin;
  r.header = read.header;
  r.buffer = read.buffer;
  r.count = read.buffer.size();
  return r;
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(WriteNetmail, WritesHeaderKludgesTextAndTearLineByteForByte) {
  NetmailNode node;
  // Seeds the MSGID serial, written in hex, so that the whole text can be compared exactly: the
  // message takes the number after 7ffffffa, which is 7ffffffb.
  write_file(node.dir / "BRINDLEX.SID", "7ffffffa\n");
  ASSERT_TRUE(write_netmail(node.run, "Brindlex", addr(2, 5020, 100, 5), "Link Sysop",
                            addr(2, 5020, 200, 3), "Brindlex reply", "Line one\nLine two\n", NetmailKind::plain));
  // Numbering starts at 2, so the first message of an empty netmail directory is 2.MSG.
  ASSERT_TRUE(file_exists(node.netmail("2.MSG")));
  std::string bytes = read_file(node.netmail("2.MSG"));
  ASSERT_GT(bytes.size(), 190u);

  std::string expected(190, '\0');
  // The explicit length keeps the closing NUL, which a string built from the literal alone would
  // drop: 8 letters and the NUL make 9 bytes.
  expected.replace(0, 9, std::string("Brindlex\0", 9));
  expected.replace(36, 11, std::string("Link Sysop\0", 11));
  // The blanks go in first and the subject over them, in the same order as in the encoder. They
  // cover 71 of the field's 72 bytes, so byte 143 keeps its NUL.
  expected.replace(72, 71, std::string(71, ' '));
  expected.replace(72, 15, std::string("Brindlex reply\0", 15));
  auto put = [&expected](std::size_t off, unsigned v) {
    expected[off] = static_cast<char>(v & 0xFF);
    expected[off + 1] = static_cast<char>(v >> 8);
  };
  put(166, 200);     // destNode
  put(168, 100);     // origNode
  put(172, 5020);    // origNet
  put(174, 5020);    // destNet
  put(176, 2);       // destZone
  put(178, 2);       // origZone
  put(180, 3);       // destPoint
  put(182, 5);       // origPoint
  // 0x0100 for local and 0x0080 for kill when sent make 0x0180.
  put(186, 0x0180);  // local, kill when sent
  // The date comes from the clock, so it is copied from the message for the comparison of the
  // header and has its form checked on its own below.
  std::string date = bytes.substr(144, 20);
  expected.replace(144, 20, date);
  EXPECT_EQ(bytes.substr(0, 190), expected);
  EXPECT_EQ(bytes[143], '\0');  // byte 71 of the subject field
  EXPECT_EQ(bytes[142], ' ');

  // The pattern covers all 20 characters, with two blanks between date and time and one at the
  // end; regex_match accepts nothing before or after it.
  static const std::regex date_form(
      "[0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9][0-9]  "
      "[0-2][0-9]:[0-5][0-9]:[0-5][0-9] ");
  EXPECT_TRUE(std::regex_match(date, date_form)) << date;

  // INTL names the destination first and leaves out the points, which follow in FMPT (origin, 5)
  // and TOPT (destination, 3). The LF line ends of the given text are stored as CR LF.
  EXPECT_EQ(bytes.substr(190),
            "\1INTL 2:5020/200 2:5020/100\r\n"
            "\1FMPT 5\r\n"
            "\1TOPT 3\r\n"
            "\1MSGID 2:5020/100.5 7ffffffb\r\n"
            "\1PID Brindlex 1.11\r\n"
            "Line one\r\n"
            "Line two\r\n"
            "--- Brindlex 1.11\r\n");
  EXPECT_NE(node.log().find("Sending mail to 2:5020/200.3\r\n"), std::string::npos);
}

TEST(WriteNetmail, KindSetsAttributeFlagsAndLogLine) {
  struct Row {
    NetmailKind kind;
    unsigned attribute;
    const char* flags;
    bool logged;
  };
  // Both attaching kinds carry the same bits, 0x0180 with 0x0010 for the file, which makes 0x0190.
  // Only the FLAGS line tells the mailer whether to delete the file once sent.
  const Row rows[] = {
      {NetmailKind::plain, 0x0180, "", true},
      {NetmailKind::file_attach, 0x0190, "\1FLAGS DIR\n", false},
      {NetmailKind::attach_kill_sent, 0x0190, "\1FLAGS DIR KFS\n", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.kind));
    NetmailNode node;
    ASSERT_TRUE(write_netmail(node.run, "Brindlex", addr(2, 5020, 100, 0), "Link",
                              addr(2, 5020, 200, 0), "/srv/fido/files/X.ZIP", "", row.kind));
    std::string bytes = read_file(node.netmail("2.MSG"));
    EXPECT_EQ(word_at(bytes, 186), row.attribute);
    std::string text = stored_text_lf(bytes);
    // The serial is not seeded here, so it is read back from the message and put into the expected
    // text.
    std::string serial = msgid_serial(bytes);
    // With both points 0 there is no FMPT and no TOPT line, though the MSGID still spells out
    // ".0". The text is empty, so the tear line follows the PID line at once.
    EXPECT_EQ(text, "\1INTL 2:5020/200 2:5020/100\n\1MSGID 2:5020/100.0 " + serial + "\n" +
                        row.flags + "\1PID Brindlex 1.11\n--- Brindlex 1.11\n");
    // Only the plain message is announced in the log; the two attaching kinds are written without
    // that line.
    EXPECT_EQ(node.log().find("Sending mail to") != std::string::npos, row.logged);
  }
}

TEST(WriteNetmail, TearLineAlwaysStartsItsOwnLine) {
  struct Row {
    const char* text;
    const char* stored;  // what follows the PID line
  };
  // A line end is added only where the text lacks one. An empty text needs none, a closing blank
  // line is kept, and a CR alone already counts as a line end, so no LF is put after it.
  const Row rows[] = {
      {"", "--- Brindlex 1.11\r\n"},
      {"Done.\n", "Done.\r\n--- Brindlex 1.11\r\n"},
      {"No line end", "No line end\r\n--- Brindlex 1.11\r\n"},
      {"Two\n\n", "Two\r\n\r\n--- Brindlex 1.11\r\n"},
      {"Ends in CR\r", "Ends in CR\r--- Brindlex 1.11\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    NetmailNode node;
    ASSERT_TRUE(node.write(row.text));
    std::string bytes = read_file(node.netmail("2.MSG"));
    std::string pid = "\1PID Brindlex 1.11\r\n";
    // Compares from the end of the PID line on, since the kludges before it hold a serial that
    // differs from run to run.
    std::size_t at = bytes.find(pid);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.substr(at + pid.size()), row.stored);
    EXPECT_NE(bytes.back(), '\0');
  }
}

TEST(WriteNetmail, EveryLineEndIsCrLf) {
  NetmailNode node;
  // The empty line matters: its two LFs stand side by side and each needs a CR of its own.
  ASSERT_TRUE(node.write("a\nb\n\nc\n"));
  std::string body = read_file(node.netmail("2.MSG")).substr(190);
  for (std::size_t i = 0; i < body.size(); ++i)
    if (body[i] == '\n') {
      // The test of `i` comes first, so that an LF at the very start fails the check instead of
      // reading before the string.
      EXPECT_TRUE(i > 0 && body[i - 1] == '\r') << "LF alone at " << i;
    }
  EXPECT_EQ(body.substr(body.size() - 2), "\r\n");
  EXPECT_EQ(body.find('\0'), std::string::npos);
}

TEST(WriteNetmail, UnwritableNetmailDirectoryIsReportedAndLeavesNothing) {
  struct Row {
    const char* what;
    bool file_in_the_way;
  };
  for (const Row& row : {Row{"missing", false}, Row{"a file where the directory belongs", true}}) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    // Bare run records are used here so that each row decides what stands at the netmail path:
    // nothing at all, or a plain file.
    NetmailRecords run_records;
    ::NetmailRun& run = run_records.netmail;
    run.base.settings.log_file = dir / "brindlex.log";
    run.base.settings.netmail_dir = dir.path + "/NETMAIL/";
    if (row.file_in_the_way) write_file(dir / "NETMAIL", "plain file");
    EXPECT_FALSE(write_netmail(run, "Brindlex", addr(2, 5020, 100, 0), "Link",
                               addr(2, 5020, 200, 0), "Brindlex reply", "x\n", NetmailKind::plain));
    EXPECT_NE(read_file(dir / "brindlex.log").find("Error writing netmail message !\r\n"),
              std::string::npos);
    if (row.file_in_the_way) {
      // The file in the way must come through unchanged, and in the other row the missing
      // directory must not be created.
      EXPECT_EQ(read_file(dir / "NETMAIL"), "plain file");
    } else {
      EXPECT_FALSE(dir_exists(dir / "NETMAIL"));
    }
    // Looks beside the netmail directory too: apart from the log, the serial's state file and the
    // row's own obstacle, nothing may remain, such as a temporary file.
    for (const std::string& name : list_dir(dir.path))
      EXPECT_TRUE(name == "brindlex.log" || name == "BRINDLEX.SID" || name == "NETMAIL") << name;
  }
}

TEST(WriteNetmail, FullDiskLeavesNoPartialMessage) {
  // A file-size limit below the message's size stands for a full disk: the write fails
  // half-way, and the mailer must find neither a header without its text nor a stray file.
  NetmailNode node;
  // 20,000 bytes against a limit of 4,096: the header and kludges fit, so the write breaks off
  // inside the text.
  const std::string text(20000, 'x');
  // The limit is set in a child process because it holds for the whole process, and a lowered hard
  // limit cannot be raised again without privileges. The child works on its own copy of `node`,
  // but on the same files.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct rlimit rl;
    rl.rlim_cur = rl.rlim_max = 4096;
    setrlimit(RLIMIT_FSIZE, &rl);
    // Going past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write call returns an error instead, as it does on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    // _exit leaves at once, so the child runs neither the destructors of the objects it shares
    // with the parent nor the test framework's exit handlers. Status 0 means that the write was
    // refused, as it should be.
    _exit(node.write(text + "\n") ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child ended by a signal stops the test here, before its status is read as an answer.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(list_dir(node.dir / "NETMAIL").empty());
  EXPECT_NE(node.log().find("Error writing netmail message !\r\n"), std::string::npos);

  // With room again the same message goes out whole as the first number.
  ASSERT_TRUE(node.write(text + "\n"));
  // The child counted only in its own memory, so the parent's run still scans an empty directory
  // and gives number 2. The exact list also rules out a leftover file beside the message.
  EXPECT_EQ(list_dir(node.dir / "NETMAIL"), std::vector<std::string>{"2.MSG"});
  EXPECT_NE(read_file(node.netmail("2.MSG")).find(text + "\r\n--- Brindlex 1.11\r\n"),
            std::string::npos);
}

TEST(WriteNetmail, TextsTooLongForTheirFieldsAreRefusedNotCut) {
  struct Row {
    std::string from, to, subject;
    bool written;
  };
  // Each field is tried at its limit and one past it: 35 and 36 characters for the names, 71 and
  // 72 for the subject. The encoder would cut the longer ones without a word, so write_netmail has
  // to refuse them before encoding.
  const std::vector<Row> rows = {
      {std::string(35, 'f'), std::string(35, 't'), std::string(71, 's'), true},
      {std::string(36, 'f'), "Link", "Brindlex reply", false},
      {"Brindlex", std::string(36, 't'), "Brindlex reply", false},
      {"Brindlex", "Link", std::string(72, 's'), false},
  };
  for (const Row& row : rows) {
    // The sum of the lengths is enough to tell the rows apart: 141, 54, 58 and 84.
    SCOPED_TRACE(row.from.size() + row.to.size() + row.subject.size());
    NetmailNode node;
    // An attaching kind shows why cutting will not do: the subject is the path of the file, and a
    // shortened path would name another one.
    EXPECT_EQ(write_netmail(node.run, row.from, addr(2, 5020, 100, 0), row.to,
                            addr(2, 5020, 200, 0), row.subject, "x\n", NetmailKind::file_attach),
              row.written);
    if (row.written) {
      std::string bytes = read_file(node.netmail("2.MSG"));
      NetmailHeader h = decode_netmail_header(bytes);
      EXPECT_EQ(h.fromUserName, row.from);
      EXPECT_EQ(h.toUserName, row.to);
      EXPECT_EQ(h.subject, row.subject);
      // Bytes 35, 71 and 143 close the From, To and subject fields, and hold NUL even when the
      // text fills its field.
      EXPECT_EQ(bytes[35], '\0');
      EXPECT_EQ(bytes[71], '\0');
      EXPECT_EQ(bytes[143], '\0');
    } else {
      EXPECT_TRUE(list_dir(node.dir / "NETMAIL").empty());
      EXPECT_NE(node.log().find("not written"), std::string::npos);
    }
  }
}

TEST(WriteNetmail, NothingIsAddressedToARobotName) {
  struct Row {
    std::string to;
    bool written;
  };
  // Only a whole name counts, in any case. A name that merely contains a robot name is written,
  // and so is " zodidi", as the leading blank is part of the name and is not trimmed.
  const std::vector<Row> rows = {
      {"Brindlex", false}, {"ZODIDI", false}, {"filemgr", false}, {"FileMgr", false},
      {"Brindlex Sysop", true}, {"FileMgr2", true}, {" zodidi", true}, {"Sysop", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.to);
    // A new node for each row, so that a written message is 2.MSG every time and the log holds
    // only this row's lines.
    NetmailNode node;
    EXPECT_EQ(write_netmail(node.run, "Brindlex", addr(2, 5020, 100, 0), row.to,
                            addr(2, 5020, 200, 0), "Brindlex reply", "Hello\n", NetmailKind::plain),
              row.written);
    const std::string line = "Netmail to 2:5020/200.0 not written: it is addressed to the robot "
                             "name " + row.to + " !";
    if (row.written) {
      EXPECT_TRUE(file_exists(node.netmail("2.MSG")));
      EXPECT_EQ(node.log().find("not written"), std::string::npos);
    } else {
      EXPECT_TRUE(list_dir(node.dir / "NETMAIL").empty());
      EXPECT_NE(node.log().find(line), std::string::npos) << node.log();
    }
  }
  // The names are the run's: another set refuses others.
  NetmailNode node;
  node.run.robot_names = "AreaFix/Robot";
  EXPECT_FALSE(write_netmail(node.run, "Brindlex", addr(2, 5020, 100, 0), "robot",
                             addr(2, 5020, 200, 0), "Brindlex reply", "Hello\n", NetmailKind::plain));
  // "FileMgr" was refused above under the default names and is written now, so the check follows
  // the run's own list.
  EXPECT_TRUE(write_netmail(node.run, "Brindlex", addr(2, 5020, 100, 0), "FileMgr",
                            addr(2, 5020, 200, 0), "Brindlex reply", "Hello\n", NetmailKind::plain));
}

TEST(WriteNetmail, LowerCaseNamesWhenAsked) {
  NetmailNode node;
  bool written = false;
  {
    // The block ends the life of the ScopedEnv object before the checks, which is why `written` is
    // declared outside it.
    ScopedEnv lower_case("BRINDLEX_LOWERCASE", "1");
    written = node.write();
  }
  ASSERT_TRUE(written);
  // The names are compared exactly, so "2.MSG" would fail here.
  EXPECT_EQ(list_dir(node.dir / "NETMAIL"), std::vector<std::string>{"2.msg"});
}

// ---------------------------------------------------------------------------------------------
// Reading

const std::vector<FidoAddress> own_addresses = {addr(2, 5020, 100, 0), addr(2, 5020, 100, 5),
                                                addr(2, 463, 7, 0)};

TEST(ReadNetmailHeader, ToNameMustBeOneOfTheRobotNamesWhole) {
  struct Row {
    const char* to;
    NetmailVerdict result;
  };
  using enum NetmailVerdict;
  // "I" and "LEX" are parts of robot names, "ZODIDI/FILE" runs across a separator, and the last of
  // the odd ones is the entire list. None may match, and neither may an empty To name.
  const Row rows[] = {
      {"ZodIdi", request},          {"filemgr", request},
      {"BRINDLEX", request},        {"", not_for_robot},
      {"Fix/All", not_for_robot},   {"ZodIdi2", not_for_robot},
      {"I", not_for_robot},         {"LEX", not_for_robot},
      {"ZODIDI/FILE", not_for_robot}, {"brindlex/zodidi/filemgr", not_for_robot},
      {"Sysop", not_for_robot},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.to);
    TempDir dir;
    write_file(dir / "2.MSG", foreign_message(row.to, 5020, 100, 5020, 1, "%LIST\r\n"));
    Read r = read_message(dir / "2.MSG", own_addresses);
    EXPECT_EQ(r.result, row.result);
    // The To name comes back in upper case whatever the verdict, also for a message to somebody
    // else.
    EXPECT_EQ(r.header.toUserName, upper_ascii(row.to));
  }
}


TEST(ReadNetmailHeader, DestinationAndOriginFromKludgesAndOwnAddresses) {
  struct Row {
    const char* what;
    unsigned dest_net, dest_node;
    std::string text;
    NetmailVerdict result;
    FidoAddress destination;  // the parts that are valid for the result
    FidoAddress origin;
  };
  using enum NetmailVerdict;
  // The header gives net and node, TOPT the point, and the two together must be one of our
  // addresses. At our node 100 a foreign point 6 is reported, but for the foreign node 999 the
  // point stays 0 in spite of its TOPT 5. A TOPT without digits means point 0, and one cut off by
  // the end of the file still counts.
  const std::vector<Row> rows = {
      {"node to node", 5020, 100, "\1INTL 2:5020/100 2:5020/1\r\n%LIST\r\n", request,
       addr(2, 5020, 100, 0), addr(2, 5020, 1, 0)},
      {"TOPT 5 picks the point address", 5020, 100, "\1TOPT 5\r\n\1FMPT 3\r\n%LIST\r\n", request,
       addr(2, 5020, 100, 5), addr(2, 5020, 1, 3)},
      {"second own node", 463, 7, "%LIST\r\n", request, addr(2, 463, 7, 0), addr(2, 5020, 1, 0)},
      {"TOPT of a point that is not ours", 5020, 100, "\1TOPT 6\r\n%LIST\r\n", foreign_robot,
       addr(0, 5020, 100, 6), {}},
      {"foreign node", 5020, 999, "\1TOPT 5\r\n%LIST\r\n", foreign_robot,
       addr(0, 5020, 999, 0), {}},
      {"CR-only line ends", 5020, 100, "\1TOPT 5\r\1FMPT 12\r%QUERY\r", request,
       addr(2, 5020, 100, 5), addr(2, 5020, 1, 12)},
      {"TOPT without digits", 5020, 100, "\1TOPT x\r\n", request, addr(2, 5020, 100, 0),
       addr(2, 5020, 1, 0)},
      {"TOPT at the very end", 5020, 100, "\1TOPT ", request, addr(2, 5020, 100, 0),
       addr(2, 5020, 1, 0)},
      {"TOPT 5 cut by the end of the file", 5020, 100, "\1TOPT 5", request, addr(2, 5020, 100, 5),
       addr(2, 5020, 1, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    std::string bytes = foreign_message("FileMgr", row.dest_net, row.dest_node, 5020, 1, row.text);
    write_file(dir / "2.MSG", bytes);
    Read r = read_message(dir / "2.MSG", own_addresses);
    ASSERT_EQ(r.result, row.result);
    // Line ends near a kludge may be changed in the buffer, but its length must remain that of the
    // file.
    EXPECT_EQ(r.count, bytes.size());
    EXPECT_EQ(r.buffer.size(), bytes.size());
    // The parts are compared one by one because a foreign_robot result has no known zone. The
    // whole address, and the origin, are checked for requests only.
    EXPECT_EQ(r.destination.net, row.destination.net);
    EXPECT_EQ(r.destination.node, row.destination.node);
    EXPECT_EQ(r.destination.point, row.destination.point);
    if (row.result == NetmailVerdict::request) {
      EXPECT_EQ(r.destination, row.destination);
      EXPECT_EQ(r.origin, row.origin);
    }
    EXPECT_EQ(r.header.fromUserName, "Link Sysop");
    EXPECT_EQ(r.header.subject, "s3cret");
  }
}

TEST(ReadNetmailHeader, LineFeedsAfterTheKludgeNumberBecomeNul) {
  TempDir dir;
  // Positions 2 to 6 after the blank of TOPT are "\n\nXY\r"; the LF at position 7 stays.
  std::string text = "\1FMPT 7\r\n\1TOPT 5\n\nXY\r\nZ";
  write_file(dir / "2.MSG", foreign_message("zodidi", 5020, 100, 5020, 1, text));
  Read r = read_message(dir / "2.MSG", own_addresses);
  ASSERT_EQ(r.result, NetmailVerdict::request);
  EXPECT_EQ(r.origin.point, 7);
  EXPECT_EQ(r.destination.point, 5);
  // The same range applies after FMPT: position 1 is the 7, 2 the CR and 3 the LF, so that LF
  // becomes NUL while the CR stays. The NULs are built by count, as a literal would end at its
  // first one.
  std::string expected = "\1FMPT 7\r" + std::string(1, '\0') + "\1TOPT 5" +
                         std::string(2, '\0') + "XY\r\nZ";
  EXPECT_EQ(r.buffer.substr(190), expected);
}

TEST(ReadNetmailHeader, HeaderTextsEndAtTheirNul) {
  TempDir dir;
  std::string bytes = foreign_message("", 5020, 100, 5020, 1, "%LIST\r\n", "");
  // The lengths carry the bytes behind the NUL into the field: 9 letters, the NUL and 13 more make
  // 23.
  const std::string from("Old Sysop\0junk after it", 23);
  const std::string to("brindlex\0ZZZ", 12);
  const std::string subject("pw\0more bytes", 13);
  bytes.replace(0, from.size(), from);
  bytes.replace(36, to.size(), to);
  bytes.replace(72, subject.size(), subject);
  write_file(dir / "2.MSG", bytes);
  Read r = read_message(dir / "2.MSG", own_addresses);
  // The verdict depends on the NUL as well: with the bytes after it the To name would be no robot
  // name.
  EXPECT_EQ(r.result, NetmailVerdict::request);
  EXPECT_EQ(r.header.fromUserName, "Old Sysop");
  EXPECT_EQ(r.header.toUserName, "BRINDLEX");
  EXPECT_EQ(r.header.subject, "pw");
}

TEST(ReadNetmailHeader, ShortMissingAndOddFiles) {
  TempDir dir;
  std::string message = foreign_message("FileMgr", 5020, 100, 5020, 1, "");
  // One byte short of a header, next to the smallest readable message: 190 bytes, a header with no
  // text.
  write_file(dir / "189.MSG", message.substr(0, 189));
  write_file(dir / "190.MSG", message);
  write_file(dir / "0.MSG", "");
  // A directory that bears a message's name has to end as unreadable, like a missing file.
  make_dirs(dir / "DIR.MSG");

  Read r = read_message(dir / "189.MSG", own_addresses);
  EXPECT_EQ(r.result, NetmailVerdict::unreadable);
  // Even an unreadable short file hands back the bytes that were read.
  EXPECT_EQ(r.count, 189u);
  r = read_message(dir / "0.MSG", own_addresses);
  EXPECT_EQ(r.result, NetmailVerdict::unreadable);
  EXPECT_EQ(r.count, 0u);
  r = read_message(dir / "190.MSG", own_addresses);
  EXPECT_EQ(r.result, NetmailVerdict::request);
  EXPECT_EQ(r.count, 190u);
  EXPECT_EQ(r.destination, addr(2, 5020, 100, 0));
  EXPECT_EQ(read_message(dir / "MISSING.MSG", own_addresses).result, NetmailVerdict::unreadable);
  EXPECT_EQ(read_message(dir / "DIR.MSG", own_addresses).result, NetmailVerdict::unreadable);
}

TEST(ReadNetmailHeader, ReadsOnlyTheFirst16000Bytes) {
  TempDir dir;
  // The header's 190 bytes, the 7 of the command line and the filler put TOPT at byte 17,000, a
  // thousand bytes past the limit.
  std::string text = "%LIST\r\n" + std::string(17000 - 190 - 7, 'x') + "\1TOPT 5\r\n";
  text += std::string(20000 - 190 - text.size(), 'y');
  std::string bytes = foreign_message("FileMgr", 5020, 100, 5020, 1, text);
  ASSERT_EQ(bytes.size(), 20000u);
  write_file(dir / "2.MSG", bytes);
  Read r = read_message(dir / "2.MSG", own_addresses);
  ASSERT_EQ(r.result, NetmailVerdict::request);
  EXPECT_EQ(r.count, 16000u);
  EXPECT_EQ(r.buffer, bytes.substr(0, 16000));
  // The point is 0 and not 5, so the TOPT beyond the limit had no effect.
  EXPECT_EQ(r.destination, addr(2, 5020, 100, 0));
}

TEST(ReadNetmailHeader, FindsLowerCaseFileNamesThroughTheirDosName) {
  TempDir dir;
  make_dirs(dir / "netmail");
  write_file(dir / "netmail/17.msg", foreign_message("FILEMGR", 5020, 100, 5020, 1, "%LIST\r\n"));
  // The path has DOS form, with backslashes and upper case, while the directory and file on disk
  // are in lower case.
  Read r = read_message(dir.path + "\\NETMAIL\\17.MSG", own_addresses);
  EXPECT_EQ(r.result, NetmailVerdict::request);
  EXPECT_EQ(r.origin, addr(2, 5020, 1, 0));
}

TEST(ReadNetmailHeader, ReadsWhatWriteNetmailWrote) {
  NetmailNode node;
  // Written as another program writes a request: this writer's robot goes by another name.
  node.run.robot_names = "areafix";
  ASSERT_TRUE(write_netmail(node.run, "Link Sysop", addr(2, 5020, 1, 4), "FileMgr",
                            addr(2, 5020, 100, 5), "pw", "%QUERY\n", NetmailKind::plain));
  // The reader ignores the points in the header, so 4 and 5 come back only because the writer put
  // them into the FMPT and TOPT lines.
  Read r = read_message(node.netmail("2.MSG"), own_addresses);
  ASSERT_EQ(r.result, NetmailVerdict::request);
  EXPECT_EQ(r.destination, addr(2, 5020, 100, 5));
  EXPECT_EQ(r.origin, addr(2, 5020, 1, 4));
  EXPECT_EQ(r.header.fromUserName, "Link Sysop");
  EXPECT_EQ(r.header.toUserName, "FILEMGR");
  EXPECT_EQ(r.header.subject, "pw");
  EXPECT_EQ(r.header.Attribute, attribute_local | attribute_kill_sent);
  // All 20 characters return, the closing blank among them.
  EXPECT_EQ(r.header.DateTime.size(), 20u);
}

}  // namespace
