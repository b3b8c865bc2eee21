/*
 * Runs whole hatches against a scratch node and checks how each ends, what the TIC holds and which
 * files appear. HatchRun builds the settings, one area with one link, and the file to hatch; its
 * hatch() swaps standard input and output for files, parses the words, calls run_hatch and puts
 * everything back. The expected CRCs are worked out here bit by bit, apart from the code under
 * test.
 */
#include "robot/hatch/hatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "robot/echo/echo_run.h"
#include "robot/echo/tic.h"
#include "robot/platform/dos.h"
#include "tests/support/test_support.h"

namespace {

/// The robot's CRC bit by bit: register from 0, reflected polynomial, no final inversion.
std::uint32_t own_crc(const std::string& bytes) {
  // Starting from 0 means leading zero bytes leave the register at 0, so they do not change the
  // result; the all-ones start in zip_crc does not have this property.
  std::uint32_t reg = 0;
  for (unsigned char c : bytes) {
    reg ^= c;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return reg;
}

/// The standard CRC-32: the same register started at all ones and inverted at the end.
std::uint32_t zip_crc(const std::string& bytes) {
  // Both the start value and the final inversion differ from own_crc, while the polynomial and the
  // bit loop are the same. That is enough to tell in the tests which of the two forms was used.
  std::uint32_t reg = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    reg ^= c;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return ~reg;
}

/// A node in a scratch directory that is the current one while the dialogue runs, with the
/// answers on standard input and the console caught in a file.
struct HatchRun {
  TempDir dir;
  RunRecords run_records;
  // A reference into run_records, which is therefore declared before it.
  EchoRun& run = run_records.echo;
  TicRecord tic;
  AreaRecord* area = nullptr;

  HatchRun() {
    make_dirs(dir / "AREA");
    write_file(dir / "AREA/FILE.ZIP", "zip bytes");
    GlobalSettings& s = run.base.settings;
    s.netmail_dir = dos_from_host(dir / "NETMAIL") + "\\";
    s.tics_dir = dos_from_host(dir / "TICS") + "\\";
    s.home_dir = dos_from_host(dir.path) + "\\";
    s.log_file = dos_from_host(dir / "brindlex.log");
    s.inbound_dir = "IN\\";
    s.aka_texts = {"2:5020/1"};
    run.base.aka_list = {parse_address("2:5020/1", FidoAddress{})};
    // The password is keyed by the first own address, so aka_list has to be filled before this
    // line.
    s.passwords = {{run.base.aka_list.front(), "OWNPW"}};
    run.base.catalogue.loaded = true;
    run.base.catalogue.catalogue_text =
        "test catalogue\n" + read_file(source_dir() + "/tests/fixtures/hatch/hatch_texts.msg");
    s.areas.emplace_back();
    area = &s.areas.back();
    area->name = "SOFTDOS";
    area->description = "Software for DOS";
    area->path = dos_from_host(dir / "AREA") + "\\";
    area->use_aka = "2:5020/1.7";
    area->rw_links = {"2:5020/2"};
    make_dirs(dir / "NETMAIL");
  }

  /// Runs the dialogue with `answers` (one per line) on standard input; `console` gets what it
  /// printed.
  RunStep hatch(const std::vector<std::string>& args, const std::string& answers,
            std::string& console) {
    const std::string in_path = dir / "answers.txt";
    const std::string out_path = dir / "console.txt";
    write_file(in_path, answers);
    // Text that is already buffered has to leave before descriptor 1 is redirected, or it would
    // turn up in the caught console.
    std::fflush(stdout);
    dos_flush_console();
    // Copies of the real descriptors are kept so that the test program gets its own input and
    // output back after the run.
    const int saved_in = dup(0), saved_out = dup(1);
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    close(in);
    close(out);
    char saved_cwd[4096];
    const bool have_cwd = getcwd(saved_cwd, sizeof saved_cwd) != nullptr;
    const bool moved = chdir(dir.path.c_str()) == 0;
    dos_current_directory_changed();

    HatchOptions options;
    if (!parse_hatch_options(args, options).empty()) ADD_FAILURE() << "bad options";
    // The lock callback always grants the lock, so no row here ends because the lock was refused.
    const RunStep step = run_hatch(run, options, [] { return true; }, tic);

    if (moved && have_cwd && chdir(saved_cwd) != 0) ADD_FAILURE() << "cwd not restored";
    dos_current_directory_changed();
    // Flushed while descriptor 1 still points at console.txt, so that the last lines of the
    // dialogue are in the file when it is read below.
    dos_flush_console();
    dup2(saved_in, 0);
    dup2(saved_out, 1);
    close(saved_in);
    close(saved_out);
    console = read_file(out_path);
    return step;
  }
};

TEST(RunHatch, TellsTheRunHowToEnd) {
  struct Row {
    const char* what;
    std::string answers;
    RunStep step;
  };
  // The answers are read in order, one per line: area, description, the file replaced (empty for
  // none), then the yes/no questions. The first two rows part at the fifth answer: "y" sends now
  // and goes on, "n" defers and ends with end_ok. The last row runs out of input after the
  // description and must end as an error instead of waiting.
  for (const Row& row :
       {Row{"sent at once: on to the end step", "softdos\nA file\n\nn\ny\nn\n", RunStep::go_on},
        Row{"deferred", "SOFTDOS\nA file\n\nn\nn\n", RunStep::end_ok},
        Row{"unknown area", "OTHER\n", RunStep::end_error},
        Row{"input ended", "SOFTDOS\nA file\n", RunStep::end_error}}) {
    // A new HatchRun for each row gives it its own directory and settings, so a hatch cannot see
    // what an earlier one left behind.
    SCOPED_TRACE(row.what);
    HatchRun h;
    std::string console;
    const std::string name = dos_from_host(h.dir / "AREA/FILE.ZIP");
    EXPECT_EQ(h.hatch({name}, row.answers, console), row.step) << console;
  }
}

TEST(RunHatch, FillsTheTicFromTheAreaAndTheAnswers) {
  HatchRun h;
  std::string console;
  // The name is given in lower case although the file on disk is FILE.ZIP, and the area is
  // answered as "softdos"; the TIC must still carry both in upper case.
  const std::string name = dos_from_host(h.dir / "AREA/file.zip");
  ASSERT_EQ(h.hatch({name}, "softdos\nA file\nOLD.ZIP\nn\ny\nn\n", console), RunStep::go_on)
      << console;
  EXPECT_EQ(h.tic.area, "SOFTDOS");
  EXPECT_EQ(h.tic.areadesc, "Software for DOS");
  EXPECT_EQ(h.tic.origin, "2:5020/1.7");  // the area's own address
  EXPECT_EQ(h.tic.file, "FILE.ZIP");
  EXPECT_EQ(h.tic.desc, "A file");
  EXPECT_EQ(h.tic.replaces, "OLD.ZIP");
  // The fixture does not set tic_crc_zip, so this also pins the default setting to the standard
  // CRC-32.
  EXPECT_EQ(h.tic.crc, zip_crc("zip bytes"));
  EXPECT_TRUE(h.tic.ldesc.empty());
  // The TICS directory is made and ends in exactly one backslash.
  EXPECT_TRUE(dir_exists(h.dir / "TICS"));
  EXPECT_EQ(h.run.base.settings.tics_dir, dos_from_host(h.dir / "TICS") + "\\");
  // The link's TIC, and the ledger line of its send.
  std::vector<std::string> in_tics = list_dir(h.dir / "TICS");
  // The ledger is taken out by name before counting, which leaves one TIC for the area's single
  // link.
  std::erase(in_tics, std::string("ledger.bxl"));
  EXPECT_EQ(in_tics.size(), 1u);
}

TEST(RunHatch, CrcFollowsTheTicCrcSetting) {
  for (bool zip : {false, true}) {
    SCOPED_TRACE(zip ? "TICCRC ZIP" : "TICCRC BRINDLEX");
    HatchRun h;
    h.run.base.settings.tic_crc_zip = zip;
    std::string console;
    const std::string name = dos_from_host(h.dir / "AREA/FILE.ZIP");
    // These answers defer the hatch, so the TIC is written to HATCH.TIC and the CRC can be checked
    // both in memory and as read back from disk.
    ASSERT_EQ(h.hatch({name}, "SOFTDOS\nA file\n\nn\nn\n", console), RunStep::end_ok) << console;
    const std::uint32_t expected = zip ? zip_crc("zip bytes") : own_crc("zip bytes");
    EXPECT_EQ(h.tic.crc, expected);
    TicRecord written;
    ASSERT_EQ(read_tic(written, h.dir / "HATCH.TIC"), TicRead::read);
    EXPECT_EQ(written.crc, expected);
  }
}

}  // namespace
