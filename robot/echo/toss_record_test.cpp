#include "robot/echo/toss_record.h"

#include <gtest/gtest.h>

#include <string>

#include "robot/platform/dos.h"
#include "tests/support/test_support.h"

namespace {

TossRecord sample_record(const TempDir& dir) {
  TossRecord r;
  r.tic_path = dir.path + "/IN/TK000001.TIC";
  r.area = "PERF.AREA01";
  r.receiving = "2:5020/1.0";
  r.sender = "2:5020/2.0";
  r.area_dir = dir.path + "/FILES/";
  r.target = "F0000001.ZIP";
  r.tic.file = "F0000001.ZIP";
  r.tic.area = "PERF.AREA01";
  return r;
}

// What a run killed right now would leave for the next one to read.
TossRecord as_read_back(const TossRecord& written) {
  TossRecord back;
  EXPECT_TRUE(read_toss_record(written.record_path, GlobalSettings{}, back));
  return back;
}

TEST(TossRecordSteps, ADeferredStepGoesOutWithTheNextStepOrAtTheEnd) {
  TempDir dir;
  TossRecord r = sample_record(dir);
  ASSERT_TRUE(write_toss_record(r, dir.path + "/"));

  defer_toss_step(r, "Moved ");
  EXPECT_FALSE(as_read_back(r).moved);  // a killed run finds the file in the area instead

  ASSERT_TRUE(add_toss_step(r, "Wrote 2:5020/3.0 TICS\\BRDX1.TIC"));
  TossRecord back = as_read_back(r);
  EXPECT_TRUE(back.moved);
  ASSERT_EQ(back.link_files.size(), 1u);
  EXPECT_EQ(back.link_files[0].second, "TICS\\BRDX1.TIC");

  defer_toss_step(r, "Served 2:5020/3.0");
  EXPECT_TRUE(as_read_back(r).done_links.empty());  // a killed run serves the link once more

  ASSERT_TRUE(add_toss_step(r, "Described"));
  defer_toss_step(r, "Dropped 2:5020/4.0");
  end_toss_steps(r);
  back = as_read_back(r);
  EXPECT_TRUE(back.described);
  EXPECT_EQ(back.done_links, (std::set<std::string>{"2:5020/3.0", "2:5020/4.0"}));
  EXPECT_TRUE(r.pending_steps.empty());
}

}  // namespace
