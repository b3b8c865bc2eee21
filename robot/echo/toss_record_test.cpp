/*
 * Follows a record file from writer to reader: records, steps and done marks go to disk, then the
 * state is rebuilt from those bytes alone, as the next run would do it. A check on what read_back
 * returns therefore shows what reached the disk, not what the writer still holds in memory. Kills
 * are imitated by writing text that stops partway. A record has to be written before steps are
 * added, because that write sets the path and number the steps go out under.
 */
#include "robot/echo/toss_record.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "robot/platform/dos.h"
#include "tests/support/test_support.h"

namespace {

// Leaves record_path, entry, the file's size and the step flags at their defaults, so whatever a
// test finds there came from a write or a step. The TIC it names is not created on disk.
TossRecord sample_record(const TempDir& dir, const std::string& tic) {
  TossRecord r;
  r.tic_path = dir.path + "/IN/" + tic + ".TIC";
  r.tic_size = 265;
  r.tic_crc = 0xDEADBEEF;
  r.area = "PERF.AREA01";
  r.receiving = "2:5020/1.0";
  r.sender = "2:5020/2.0";
  r.area_dir = dir.path + "/FILES/";
  r.target = tic + ".ZIP";
  r.tic.file = tic + ".ZIP";
  r.tic.area = "PERF.AREA01";
  r.tic.desc = "a file";
  return r;
}

// What a run killed right now would leave for the next one to read.
std::vector<TossRecord> read_back(const std::string& path, int* not_whole = nullptr) {
  std::vector<TossRecord> records;
  int broken = 0;
  // Reads with `mend` at its default, so this call itself puts a line end on a file cut inside a
  // line.
  EXPECT_TRUE(read_toss_records(path, GlobalSettings{}, records, broken));
  if (not_whole) *not_whole = broken;
  return records;
}

TEST(TossRecords, ADeferredStepGoesOutWithTheNextStepOrAtTheEnd) {
  TempDir dir;
  TossRecordFile file;
  TossRecord r = sample_record(dir, "T1");
  ASSERT_TRUE(write_toss_record(r, file, dir.path + "/"));

  // The text after "Moved " is the name of the replaced file; with nothing after the space there
  // is none.
  defer_toss_step(r, "Moved ");
  EXPECT_FALSE(read_back(r.record_path)[0].moved);  // a killed run finds it in the area

  // One write carries both lines, the deferred one first, so the move shows up although it was not
  // flushed by itself.
  ASSERT_TRUE(add_toss_step(r, "Wrote 2:5020/3.0 TICS\\BRDX1.TIC"));
  TossRecord back = read_back(r.record_path)[0];
  EXPECT_TRUE(back.moved);
  ASSERT_EQ(back.link_files.size(), 1u);
  EXPECT_EQ(back.link_files[0].second, "TICS\\BRDX1.TIC");

  defer_toss_step(r, "Served 2:5020/3.0");
  EXPECT_TRUE(read_back(r.record_path)[0].done_links.empty());  // served once more at most

  ASSERT_TRUE(add_toss_step(r, "Described"));
  defer_toss_step(r, "Dropped 2:5020/4.0");
  // No step follows the "Dropped" line, so without this call it would stay in memory. Dropped and
  // served links both end up in done_links: neither is to be sent the file again.
  end_toss_steps(r);
  back = read_back(r.record_path)[0];
  EXPECT_TRUE(back.described);
  EXPECT_EQ(back.done_links, (std::set<std::string>{"2:5020/3.0", "2:5020/4.0"}));
  EXPECT_TRUE(r.pending_steps.empty());
}

TEST(TossRecords, TheRecordsOfABatchShareOneFileAndKeepTheirOwnSteps) {
  TempDir dir;
  TossRecordFile file;
  std::vector<TossRecord> written;
  for (const char* tic : {"T1", "T2", "T3"}) {
    // Stored before it is written, so the path and number are set in the vector's own element,
    // which the steps below use.
    written.push_back(sample_record(dir, tic));
    ASSERT_TRUE(write_toss_record(written.back(), file, dir.path + "/"));
  }
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"T1.TIC.bxr"});
  // Steps go in as 2, 1, 3, not in record order: the number on the line, not its place in the
  // file, ties a step to its record.
  ASSERT_TRUE(add_toss_step(written[1], "Moved OLD.ZIP"));
  ASSERT_TRUE(add_toss_step(written[0], "Wrote 2:5020/3.0 TICS\\BRDX1.TIC"));
  ASSERT_TRUE(add_toss_step(written[2], "Described"));
  ASSERT_TRUE(mark_toss_records_done(file.path, {1}));

  const std::vector<TossRecord> back = read_back(file.path);
  ASSERT_EQ(back.size(), 2u) << "the record marked done is left alone";
  // With record 1 done, index 0 holds entry 2: a position in the result is not a record number.
  EXPECT_EQ(back[0].tic_path, written[1].tic_path);
  EXPECT_EQ(back[0].entry, 2);
  EXPECT_TRUE(back[0].moved);
  EXPECT_EQ(back[0].old_file, "OLD.ZIP");
  EXPECT_FALSE(back[0].described);
  EXPECT_EQ(back[0].tic_size, 265);
  EXPECT_EQ(back[0].tic_crc, 0xDEADBEEFu);
  EXPECT_EQ(back[0].tic.desc, "a file");
  EXPECT_EQ(back[1].tic_path, written[2].tic_path);
  EXPECT_FALSE(back[1].moved);
  EXPECT_TRUE(back[1].described);
  // Record 1's "Wrote" line stands between the steps of records 2 and 3 and must not spill into
  // either.
  EXPECT_TRUE(back[1].link_files.empty());
}

TEST(TossRecords, ARecordNeverWrittenWholeIsToldApartFromTheWholeOnes) {
  TempDir dir;
  TossRecordFile file;
  TossRecord first = sample_record(dir, "T1");
  ASSERT_TRUE(write_toss_record(first, file, dir.path + "/"));
  ASSERT_TRUE(add_toss_step(first, "Moved "));
  const std::string path = dir.path + "/T1.TIC.bxr";
  // In the last row the step carries number 1, so it belongs to the first record although record 2
  // was begun just before it; record 2 still counts as not whole.
  const struct {
    const char* label;
    std::string tail;  // what a killed run left after the first record and its step
    std::size_t whole;
  } rows[] = {
      {"a second record cut short", "Record 2\nTic IN\\T2.TIC\nArea PERF\n", 1},
      {"cut inside a line", "Record 2\nTic IN\\T2.TI", 1},
      {"a record begun, a step after it", "Record 2\nTic IN\\T2.TIC\n1 Described\n", 1},
  };
  // Taken once, before the loop, because reading a cut file can change it; each row starts from
  // the same bytes.
  const std::string before = read_file(path);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    write_file(path, before + row.tail);
    int not_whole = 0;
    const std::vector<TossRecord> back = read_back(path, &not_whole);
    ASSERT_EQ(back.size(), row.whole);
    EXPECT_EQ(not_whole, 1);
    EXPECT_TRUE(back[0].moved);
  }
  // A file whose only record is cut still reads successfully: the result is an empty list and a
  // count of 1, not a failure.
  write_file(path, "BRINDLEX-TOSS 2\nRecord 1\nTic IN\\T1.TIC\n");
  int not_whole = 0;
  EXPECT_TRUE(read_back(path, &not_whole).empty());
  EXPECT_EQ(not_whole, 1);
}

TEST(TossRecords, AStepAfterALineAKilledRunCutStartsALineOfItsOwn) {
  // The next run resumes a record whose file ends inside a line: its first step must not be
  // taken as the rest of that line, nor the cut line as a step.
  const struct {
    const char* label;
    const char* cut;  // what the killed run left after record 1 and its "Moved" step
  } rows[] = {
      {"inside a step", "1 Served 2:5020/3"},
      {"inside a record", "Record 2\nTic IN\\T2.TI"},
      {"inside a done mark", "1 Do"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    TempDir dir;
    TossRecordFile file;
    TossRecord r = sample_record(dir, "T1");
    ASSERT_TRUE(write_toss_record(r, file, dir.path + "/"));
    ASSERT_TRUE(add_toss_step(r, "Moved "));
    // Ends without a line end, as a write stopped midway would.
    write_file(file.path, read_file(file.path) + row.cut);

    std::vector<TossRecord> back = read_back(file.path);
    // The cut "1 Do" is no done mark: the record must still come back, or its remaining work would
    // be lost.
    ASSERT_EQ(back.size(), 1u);
    // Continues from the record as read, not from `r`, so the path and number must have survived
    // the reading.
    ASSERT_TRUE(add_toss_step(back[0], "Served 2:5020/4.0"));
    ASSERT_TRUE(add_toss_step(back[0], "Described"));
    back = read_back(file.path);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0].moved);
    EXPECT_TRUE(back[0].described);
    // Taking the cut "Served 2:5020/3" as a step would add a second address here, and a link would
    // count as served on half a line.
    EXPECT_EQ(back[0].done_links, std::set<std::string>{"2:5020/4.0"});
    ASSERT_TRUE(mark_toss_records_done(file.path, {1}));
    EXPECT_TRUE(read_back(file.path).empty());
  }
}

TEST(TossRecords, AFileOfOneRecordAsWrittenBeforeIsStillRead) {
  TempDir dir;
  const std::string path = dir.path + "/OLD.TIC.bxr";
  // In this layout neither the record nor the steps after "Ready" carry a number.
  write_file(path,
             "BRINDLEX-TOSS 1\nTic IN\\OLD.TIC\nBytes 12 0000ABCD\nArea SOFT\n"
             "Receiving 2:5020/1.0\nSender 2:5020/2.0\nDir FILES\\SOFT\\\nTarget OLD.ZIP\n"
             "File 100 12345678\nT File OLD.ZIP\nReady\nMoved \nWrote 2:5020/3.0 TICS\\B1.TIC\n"
             "Served 2:5020/3.0\n");
  const std::vector<TossRecord> back = read_back(path);
  ASSERT_EQ(back.size(), 1u);
  // Entry 0 is what marks the record as one whose steps are written without a number.
  EXPECT_EQ(back[0].entry, 0);
  EXPECT_EQ(back[0].tic_path, "IN\\OLD.TIC");
  EXPECT_EQ(back[0].file_size, 100);
  EXPECT_EQ(back[0].tic.file, "OLD.ZIP");
  EXPECT_TRUE(back[0].moved);
  EXPECT_EQ(back[0].done_links, std::set<std::string>{"2:5020/3.0"});

  // Its steps go on without numbers.
  TossRecord r = back[0];
  ASSERT_TRUE(add_toss_step(r, "Described"));
  // The line end before the word matters: a numbered line such as "0 Described" would not match.
  EXPECT_NE(read_file(path).find("\nDescribed\n"), std::string::npos);
  EXPECT_TRUE(read_back(path)[0].described);
}

}  // namespace
