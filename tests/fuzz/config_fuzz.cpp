// brindlex.ctl: any bytes give one of the reader's results, texts within their capacities, and a
// configuration read whole is written back to one that reads as the same areas.
#include "robot/core/catalogue.h"
#include "robot/core/config.h"
#include "robot/core/config_write.h"
#include "robot/core/run.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Called before the result is acted on, so the capacities must hold for a refused configuration as
// well as for one read whole.
void check_lists(const Run& run) {
  const GlobalSettings& s = run.settings;
  for (const TextList* list : {&s.aka_texts, &s.uplinks, &s.friends, &s.free_patterns,
                               &s.echo_patterns, &s.transit_patterns, &s.private_patterns})
    for (const std::string& line : *list) FUZZ_CHECK(line.size() <= text_line_capacity);
  for (const AreaRecord& a : s.areas)
    for (const TextList* list : {&a.rw_links, &a.ro_links, &a.sleeping_links,
                                 &a.inactive_links, &a.guest_links, &a.nomail_links})
      for (const std::string& line : *list) FUZZ_CHECK(line.size() <= text_line_capacity);
  FUZZ_CHECK(run.diagnostics.config_error_line.size() <= field_capacity);
  // The head is a leading part of the text kept from the file, at most all of it.
  FUZZ_CHECK(run.source.config_head_length <= run.source.config_text.size());
}

// Each reading gets a Run of its own, so nothing from the first can hide a loss in the second.
// Home is the copied data directory, apart from the scratch directory where the inputs are
// written.
Run fresh_run() {
  Run run;
  run.settings.home_dir = fuzz_data_dir();
  run.settings.log_file = fuzz_path("brindlex.log");
  load_catalogue(run, "brindlex.msg");
  return run;
}

}  // namespace

int fuzz_config(const std::uint8_t* data, std::size_t size) {
  fuzz_dir();  // the reader looks in the current directory
  fuzz_write("brindlex.ctl", data, size);
  Run run = fresh_run();
  const FileRead result = read_configuration(run);
  FUZZ_CHECK(result == FileRead::read || result == FileRead::unreadable ||
             result == FileRead::too_long || result == FileRead::global_among_areas ||
             result == FileRead::area_before_areas);
  check_lists(run);
  // The round trip is asked only of a configuration read whole that has at least one area.
  if (result != FileRead::read || run.settings.areas.empty()) return 0;

  FUZZ_CHECK(rewrite_configuration(run));
  Run again = fresh_run();
  FUZZ_CHECK(read_configuration(again) == FileRead::read);
  FUZZ_CHECK(again.settings.areas.size() == run.settings.areas.size());
  // Areas are compared by position, so their order must survive too. Both sizes bound the loop
  // because a failure handler may return, as the corpus replay's does, and the size check above
  // then does not stop the run.
  for (std::size_t i = 0; i < again.settings.areas.size() && i < run.settings.areas.size();
       ++i) {
    const AreaRecord& a = run.settings.areas[i];
    const AreaRecord& b = again.settings.areas[i];
    FUZZ_CHECK(a.name == b.name);
    FUZZ_CHECK(a.kind == b.kind);
    FUZZ_CHECK(a.rw_links == b.rw_links);
    FUZZ_CHECK(a.ro_links == b.ro_links);
    FUZZ_CHECK(a.sleeping_links == b.sleeping_links);
    FUZZ_CHECK(a.inactive_links == b.inactive_links);
    FUZZ_CHECK(a.guest_links == b.guest_links);
    FUZZ_CHECK(a.nomail_links == b.nomail_links);
  }
  // Of the global settings only these texts are compared.
  FUZZ_CHECK(again.settings.aka_texts == run.settings.aka_texts);
  return 0;
}

FUZZ_TARGET(fuzz_config)
