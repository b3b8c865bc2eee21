// Test scaffolding for sending files on: a node directory with a run set up to forward a TIC.
#pragma once

#include <string>

#include "robot/echo/echo_run.h"
#include "robot/echo/tic.h"
#include "robot/platform/dos.h"
#include "tests/support/robot_fixtures.h"
#include "tests/support/test_support.h"

/// The catalogue texts that forwarding shows.
inline const char* const test_catalogue =
    "test catalogue\n"
    "MAILTEXT \"Here is %s of area %s: %s\n%s\n\"\n"
    "DSTR \"Sending %s of %s to %s\"\n"
    "NOTIFYSYSOP \"%s %s note\"\n";

/// The reply template of the node.
inline const char* const test_template = "Hello from the robot.\n";

/// A node directory with NETMAIL, TICS, HOME (the reply template) and AREA holding FILE.ZIP;
/// the main address 2:5020/1 and a TIC of FILE.ZIP in area SOFTDOS from 2:1/2.
struct EchoNode {
  TempDir dir;
  RunRecords run_records;
  EchoRun& run = run_records.echo;
  TicRecord tic;
  AreaRecord area;
  std::string area_dir;

  EchoNode() {
    for (const char* sub : {"NETMAIL", "TICS", "HOME", "AREA"}) make_dirs(dir / sub);
    write_file(dir / "AREA/FILE.ZIP", "zip bytes");
    write_file(dir / "HOME/Brindlex.TPL", test_template);
    GlobalSettings& s = run.base.settings;
    s.netmail_dir = dos_from_host(dir / "NETMAIL") + "\\";
    s.tics_dir = dos_from_host(dir / "TICS") + "\\";
    s.home_dir = dos_from_host(dir / "HOME") + "\\";
    s.log_file = dos_from_host(dir / "brindlex.log");
    s.aka_texts = {"2:5020/1"};
    run.base.aka_list = {addr(2, 5020, 1)};
    run.base.catalogue.loaded = true;
    run.base.catalogue.catalogue_text = test_catalogue;
    area_dir = dos_from_host(dir / "AREA") + "\\";

    tic.area = "SOFTDOS";
    tic.origin = "2:1/2";
    tic.from = "2:1/2";
    tic.file = "FILE.ZIP";
    tic.desc = "A file";
    tic.crc = 0x1234ABCD;
    area.name = "SOFTDOS";
    area.description = "Software for DOS";
  }

  std::string log() const { return read_file(dir / "brindlex.log"); }
};
