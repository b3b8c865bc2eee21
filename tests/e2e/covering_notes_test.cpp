// Covering notes through OUTBOUND: one netmail per link and run listing every file sent to it,
// split only where one would pass the size of a message, and owed in TICS until written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "robot/core/constants.h"
#include "robot/netmail/reply.h"
#include "tests/e2e/crash_node.h"
#include "tests/e2e/toss_node.h"

using namespace toss_e2e;

namespace {

// Every note must begin with this text; the tests strip it by its length before they compare the
// file blocks.
const std::string head = "Template line\n\n";

// A toss node on the OUTBOUND road. A test assigns `areas`, calls setup(), delivers its TICs and
// runs, then compares the netmail from notes_to() with the log order from sent_to().
struct NotesNode : TossNode {
  NotesNode() {
    globals = "Outbound OUTB\\\n";
    make_dirs(dir / "OUTB");
  }
  /// The ordinary messages to "Sysop" at 2:5020/<node>: its covering notes.
  std::vector<Mail> notes_to(unsigned node) const {
    std::vector<Mail> out;
    // A message that carries a file attach is left out, so only plain text counts as a note.
    for (const Mail& m : mails())
      if (m.header.toUserName == "Sysop" && m.header.destNode == node &&
          m.header.destNet == 5020 && (m.header.Attribute & attribute_file_attached) == 0)
        out.push_back(m);
    return out;
  }
  /// The files in the order the log says they were sent to `link`.
  std::vector<std::string> sent_to(const std::string& link) const {
    std::vector<std::string> files;
    for (const std::string& line : log()) {
      const std::size_t of = line.find(" of ");
      // The link must end the line, so 2:5020/1 does not match a line ending in 2:5020/11. The
      // size test comes first because the subtraction would wrap on a shorter line. From "Sending
      // NODE.ZIP of " the name NODE.ZIP is kept, 8 being the length of "Sending ".
      if (line.find("Sending ") != std::string::npos && of != std::string::npos &&
          line.size() > link.size() && line.compare(line.size() - link.size(), link.size(), link) == 0)
        files.push_back(line.substr(line.find("Sending ") + 8, of - line.find("Sending ") - 8));
    }
    return files;
  }
};

/// One file of a run: its TIC and bytes.
struct FileRow {
  std::string area;
  std::string file;
  std::string desc;
  // Only the length shows in a note: "0123456789" is listed as "Size: 10 bytes".
  std::string bytes;
  // Each entry goes into the TIC as an LDesc line and comes back in the note as a line of its own,
  // after the size.
  std::vector<std::string> ldesc;
};

/// What a note says of one file.
std::string block_of(const FileRow& f) {
  std::string block = msg("MAILTEXT", {f.file, f.area, f.desc, separator_line}) + "Size: " +
                      std::to_string(f.bytes.size()) + " bytes\n";
  for (const std::string& line : f.ldesc) block += line + "\n";
  return block;
}

void deliver_all(NotesNode& node, const std::vector<FileRow>& files) {
  int n = 0;
  for (const FileRow& f : files) {
    TicSpec t;
    t.area = f.area;
    t.file = f.file;
    t.desc = f.desc;
    for (const std::string& line : f.ldesc) t.extra.push_back("LDesc " + line);
    // The counter gives each TIC its own name, T1.TIC, T2.TIC and so on, so none overwrites
    // another in the same run.
    node.deliver("T" + std::to_string(++n) + ".TIC", t, &f.bytes);
  }
}

TEST(CoveringNotes, ThreeFilesToThreeLinksGiveOneNoteEachListingItsFilesInOrder) {
  NotesNode node;
  // Both areas get the same subscribers, so each link in the table below expects all three files.
  const std::string links = "Rw 2:5020/1\nRw 2:5020/2\nRo 2:5020/3\nRo 2:5020/4\nRo 2:5020/5\n"
                            "NoMail 2:5020/5\n";
  node.areas = "Echo NODELIST\nPath FILES\\NODELIST\\\n" + links +
               "Echo SOFT\nPath FILES\\SOFT\\\n" + links;
  node.setup();
  const std::vector<FileRow> files = {
      {"NODELIST", "NODE.ZIP", "Nodelist of this week", "0123456789", {"Day 307", "Zone 2"}},
      {"SOFT", "SOFT.ZIP", "Some software", std::string(20, 's'), {}},
      {"SOFT", "TOOL.ZIP", "A tool", std::string(33, 't'), {"Needs DOS 3.3"}},
  };
  deliver_all(node, files);
  const ProgramResult r = node.run();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  struct Row {
    unsigned node;
    bool noted;
  };
  for (const Row& row : {Row{1, true}, Row{3, true}, Row{4, true}, Row{5, false}}) {
    const std::string link = "2:5020/" + std::to_string(row.node);
    SCOPED_TRACE(link);
    const std::vector<std::string> order = node.sent_to(link);
    // This holds for 2:5020/5 as well: NoMail stops its notes, not its files.
    ASSERT_EQ(order.size(), 3u);
    const std::vector<Mail> notes = node.notes_to(row.node);
    if (!row.noted) {
      EXPECT_TRUE(notes.empty());
      continue;
    }
    ASSERT_EQ(notes.size(), 1u);
    std::string expected = head;
    // The blocks follow the logged order, not that of `files`, so the test does not depend on the
    // order in which the toss takes the TICs.
    for (const std::string& name : order)
      for (const FileRow& f : files)
        if (f.file == name) expected += block_of(f);
    EXPECT_EQ(notes[0].text, expected);
    // One file in NODELIST and two in SOFT.
    EXPECT_EQ(notes[0].header.subject, "3 files in 2 areas");
    EXPECT_EQ(notes[0].header.Attribute, attribute_local | attribute_kill_sent);
  }
  // The journal of owed notes must be gone once they are all written.
  EXPECT_FALSE(file_exists(node.dir / "TICS/notes.bxn"));
}

TEST(CoveringNotes, ManyFilesToOneLinkAreSplitOnlyPastTheSizeOfAMessage) {
  struct Row {
    const char* what;
    int files;
    std::size_t ldesc_lines;
    bool split;
  };
  const Row rows[] = {
      {"twelve short entries fit one note", 12, 0, false},
      {"twelve entries of 64 long lines pass it", 12, 64, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    NotesNode node;
    node.areas = "Echo SOFT\nPath FILES\\SOFT\\\nRw 2:5020/2\nRo 2:5020/4\n";
    node.setup();
    std::vector<FileRow> files;
    for (int i = 0; i < row.files; ++i) {
      FileRow f{"SOFT", "F" + std::to_string(i) + ".ZIP", "Entry " + std::to_string(i),
                std::string(static_cast<std::size_t>(i + 1), 'x'), {}};
      // With 64 lines a file brings 10 * 102 + 54 * 103 = 6582 bytes of long description, line
      // ends included, so twelve files bring 78984. The leading number keeps the lines distinct.
      for (std::size_t l = 0; l < row.ldesc_lines; ++l)
        f.ldesc.push_back(std::to_string(l) + std::string(100, 'd'));
      files.push_back(f);
    }
    deliver_all(node, files);
    ASSERT_EQ(node.run().exit_code, 0);

    const std::vector<Mail> notes = node.notes_to(4);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.size() > 1, row.split) << notes.size();
    // Every file once, in the order sent; no part passes the limit, and none would have
    // taken the next part's first file.
    std::string listed;
    for (std::size_t i = 0; i < notes.size(); ++i) {
      const std::string& text = notes[i].text;
      // An assertion, because the substr() below cuts off the length of `head` without looking at
      // it.
      ASSERT_EQ(text.rfind(head, 0), 0u);
      EXPECT_LE(text.size(), reply_buffer_size);
      listed += text.substr(head.size());
      if (i + 1 < notes.size()) {
        const std::string& next = notes[i + 1].text;
        // The search starts inside the first block, so it finds the start of the second one, or
        // nothing when the part lists a single file.
        const std::size_t second = next.find("\nFile ", head.size() + 1);
        const std::size_t first_block =
            (second == std::string::npos ? next.size() : second) - head.size();
        // A part may end only where the next block would not have fitted; splitting earlier fails
        // here.
        EXPECT_GT(text.size() + first_block, reply_buffer_size);
      }
    }
    std::string expected;
    for (const std::string& name : node.sent_to("2:5020/4"))
      for (const FileRow& f : files)
        if (f.file == name) expected += block_of(f);
    // Joined without their heads, the parts must give each block once and uncut, so a file lost,
    // repeated or torn between two notes shows up.
    EXPECT_EQ(listed, expected);
  }
}

// A traced run first finds the number of the operation that writes the first note. Each row then
// breaks a fresh node at that number, checks what is owed, and lets an ordinary run finish the
// work.
TEST(CoveringNotes, NotesARunCouldNotWriteStayOwedAndTheNextRunWritesThem) {
  using namespace crash_e2e;
  // The first message made once the toss has deleted its inbound TICs is its first note (the
  // file that the robot pass sends again has its note written at the toss's start).
  long long first_note = 0;
  {
    CrashNode traced(Road::outbound);
    const std::string trace = traced.dir / "trace";
    ASSERT_EQ(traced.run({{"BRINDLEX_FAULT_TRACE", trace}}).exit_code, 0);
    bool tossed = false;
    for (const std::string& line : lines_of(read_file(trace))) {
      if (line.find(" delete ") != std::string::npos && line.find("/IN/") != std::string::npos)
        tossed = true;
      if (tossed && line.find("/NETMAIL/") != std::string::npos) {
        // A trace line opens with its operation number, and atoll() stops at the blank after it.
        first_note = std::atoll(line.c_str());
        break;
      }
    }
  }
  // At 0 no such operation was found, and the faults below would have no place to strike.
  ASSERT_GT(first_note, 0);

  struct Row {
    const char* what;
    const char* fault;
    int exit_code;
    const char* said;  // what the run says once, "" when it is killed
  };
  // The 4 links are 1, 2, 4 and 5: NODE.ZIP goes to 2, 4 and 5, SOFT.ZIP to 1 and 4. A killed run
  // ends with 128 plus signal 9 and has no message to check.
  const Row rows[] = {
      {"killed after the sends, before the notes", "BRINDLEX_FAULT_KILL_AT", 128 + 9, ""},
      {"no message can be written from the first note on", "BRINDLEX_FAULT_FAIL_FROM", 0,
       "Covering notes to 4 links not sent: they stay owed in "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CrashNode node(Road::outbound);
    // The traced number fits this run because every CrashNode on the same road is built from the
    // same files and requests.
    const ProgramResult first = node.run({{row.fault, std::to_string(first_note)}});
    ASSERT_EQ(first.exit_code, row.exit_code) << first.out << first.err;
    if (*row.said != '\0') {
      const std::string said = first.out;
      const std::size_t at = said.find(row.said);
      EXPECT_NE(at, std::string::npos) << said;
      EXPECT_EQ(said.find(row.said, at + 1), std::string::npos) << "said more than once";
      EXPECT_NE(said.find("\\TICS\\notes.bxn for the next run !", at), std::string::npos) << said;
    }
    // Only the note of the file sent again at the robot's request, written before the toss.
    EXPECT_EQ(note_mentions(node), (std::map<std::pair<unsigned, std::string>, int>{
                                       {{4, resent_file}, 1}}));
    // Even the killed run must leave the journal, so it has to be on disk before the first note is
    // written.
    const std::string journal = read_file(node.dir / "TICS/notes.bxn");
    EXPECT_NE(journal.find("Link "), std::string::npos) << journal;

    const ProgramResult next = node.run();
    ASSERT_EQ(next.exit_code, 0) << next.out << next.err;
    // Six pairs, each listed exactly once. This is stricter than broken_guarantees(), which
    // accepts two mentions, and it also shows that the note for KEEP.ZIP is not written again.
    std::map<std::pair<unsigned, std::string>, int> expected;
    for (const Expected& e : expected_files)
      for (unsigned link : e.links) expected[{link, e.file}] = 1;
    EXPECT_EQ(note_mentions(node), expected);
    EXPECT_EQ(broken_guarantees(node), std::vector<std::string>{}) << next.out;
  }
}

}  // namespace
