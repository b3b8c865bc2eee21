/*
 * Puts hand-written journals into a test node's TICS directory, runs write_covering_notes on them
 * and checks the netmails stored in NETMAIL and what is left of the journal. `entry` builds the
 * journal text and `listed_to` reads back which files each note mentions. Both tests pass true for
 * `may_remove`, so the tidying after the pass is tested too.
 */
#include "robot/echo/covering_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robot/echo/echo_test_node.h"
#include "tests/support/stored_message.h"

namespace {

/// An entry of the journal for file `n` (FILE<n>.ZIP in SOFTDOS) and its first link.
std::string entry(int n, const std::string& link) {
  const std::string id = std::to_string(n);
  // The sender is 2:5020/1.0 throughout: a Done line settles a Link line only when file number,
  // sender and link match as text, so the rows must spell all three alike.
  return "File " + id + " 9\nArea " + id + " SOFTDOS\nName " + id + " FILE" + id +
         ".ZIP\nDesc " + id + " Desc " + id + "\nLink " + id + " 2:5020/1.0 " + link + "\n";
}

/// The file names the notes to `node` list, in order, one text per note.
std::vector<std::string> listed_to(const EchoNode& node, unsigned to) {
  std::vector<std::string> out;
  for (const StoredMessage& m : stored_messages(node.dir / "NETMAIL")) {
    if (m.header.destNode != to) continue;
    std::string files;
    // The name starts 8 characters on, behind "Here is ", and ends before the next blank: "Here is
    // FILE1.ZIP ..." adds "FILE1.ZIP ".
    for (std::size_t at = m.text.find("Here is "); at != std::string::npos;
         at = m.text.find("Here is ", at + 1))
      files += m.text.substr(at + 8, m.text.find(' ', at + 8) - at - 8) + " ";
    out.push_back(files);
  }
  return out;
}

TEST(CoveringNotesJournal, AJournalLeftByAnEarlierRunIsWrittenAsItsOwedNotes) {
  struct Row {
    const char* what;
    std::string journal;
    std::vector<std::string> to_4, to_5;
  };
  const Row rows[] = {
      {"two files to two links", entry(1, "2:5020/4.0") + "Link 1 2:5020/1.0 2:5020/5.0\n" +
           entry(2, "2:5020/4.0"),
       {"FILE1.ZIP FILE2.ZIP "}, {"FILE1.ZIP "}},
      {"a note written already is not written again",
       entry(1, "2:5020/4.0") + "Link 1 2:5020/1.0 2:5020/5.0\nDone 2:5020/1.0 2:5020/4.0 1\n",
       {}, {"FILE1.ZIP "}},
      {"a cut last line is no link", entry(1, "2:5020/4.0") + "Link 1 2:5020/1.0 2:5020/5", {"FILE1.ZIP "}, {}},
      {"a link line before its file's entry is no link",
       "Link 3 2:5020/1.0 2:5020/5.0\n" + entry(3, "2:5020/4.0"), {"FILE3.ZIP "}, {}},
      {"an entry begun again by a failed append counts once",
       "File 1 9\nArea 1 SOFTDOS\n" + entry(1, "2:5020/4.0"), {"FILE1.ZIP "}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EchoNode node;
    write_file(node.dir / "TICS/notes.bxn", row.journal);
    write_covering_notes(node.run, true);
    EXPECT_EQ(listed_to(node, 4), row.to_4);
    EXPECT_EQ(listed_to(node, 5), row.to_5);
    // Each row ends with at least one line done and none owed, the case in which the journal is
    // deleted and not rewritten.
    EXPECT_FALSE(file_exists(node.dir / "TICS/notes.bxn"));
  }
}

TEST(CoveringNotesJournal, NotesThatCannotBeWrittenStayAndOnlyTheyAreKept) {
  EchoNode node;
  write_file(node.dir / "TICS/notes.bxn",
             entry(1, "2:5020/4.0") + "Link 1 2:5020/1.0 2:5020/5.0\n" +
                 "Done 2:5020/1.0 2:5020/4.0 1\n");
  // No message can be written: the netmail directory is an ordinary file.
  write_file(node.dir / "NETFILE", "");
  node.run.base.settings.netmail_dir = dos_from_host(node.dir / "NETFILE") + "\\";
  write_covering_notes(node.run, true);
  // The Done line read from the journal is what makes the pass rewrite it; with nothing done it
  // would be left as it was.
  EXPECT_EQ(read_file(node.dir / "TICS/notes.bxn"),
            "File 1 9\nArea 1 SOFTDOS\nName 1 FILE1.ZIP\nDesc 1 Desc 1\n"
            "Link 1 2:5020/1.0 2:5020/5.0\n");
  // Link 4 is no longer in the file but still counts, since every Link line read stays in `noted`
  // for the run.
  EXPECT_TRUE(covering_note_noted(node.run, addr(2, 5020, 4), "SOFTDOS", "FILE1.ZIP"));
  EXPECT_TRUE(covering_note_noted(node.run, addr(2, 5020, 5), "SOFTDOS", "FILE1.ZIP"));
  EXPECT_FALSE(covering_note_noted(node.run, addr(2, 5020, 6), "SOFTDOS", "FILE1.ZIP"));
}

}  // namespace
