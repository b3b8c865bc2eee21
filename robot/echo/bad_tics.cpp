#include "robot/echo/ledger.h"
#include "robot/echo/bad_tics.h"

#include <map>
#include <utility>

#include "robot/core/catalogue.h"
#include "robot/core/log.h"
#include "robot/core/text.h"
#include "robot/echo/tic.h"
#include "robot/echo/tic_names.h"
#include "robot/platform/dos.h"

namespace {

/// The name of the BADTICS directory, for making it.
const std::string bad_tics_name = "BADTICS";

void make_bad_tics_dir() { dos_make_dir(dos_made_name(bad_tics_name)); }

/// Moves a refused TIC into BADTICS under a new name; false (and a log line) when it stays in
/// the inbound. After one failure the run tries no more.
bool move_to_bad_tics(EchoRun& run, TossState& state, const TossItem& item) {
  if (!state.bad_tics_failed) {
    make_bad_tics_dir();
    std::string name;
    if (move_to_unique_tic_name(run, item.tic_path, bad_tics_dir, name)) {
      forget_inbound_tic(state.inbound, item.file, item.tic_name);
      return true;
    }
    // A TIC gone meanwhile says nothing about BADTICS.
    if (dos_file_exists(item.tic_path)) state.bad_tics_failed = true;
  }
  log_text(run.base, "Error moving " + log_safe(item.tic_path) + " to " + bad_tics_dir + " !");
  return false;
}

/// The note about refusals stops short of this many bytes; the log has every one of them.
constexpr std::size_t refusal_note_limit = 32000;

}  // namespace

void reject_tic(EchoRun& run, TossState& state, TossItem& item) {
  item.report += message_text(run.base, "BADTIC");
  log_text(run.base, item.report);
  if (!move_to_bad_tics(run, state, item)) return;
  state.refusals.push_back(item.report);
  ledger_line(run, "refused", item.area != nullptr ? item.area->name : "", item.file,
              full_address_text(item.sender), item.report);
}

void tell_sysop_of_refusals(EchoRun& run, TossState& state) {
  if (state.refusals.empty()) return;
  std::string text;
  std::size_t told = 0;
  for (const std::string& report : state.refusals) {
    if (told > 0 && text.size() + 1 + report.size() > refusal_note_limit) break;
    if (told > 0) text += "\n";
    text += report;
    ++told;
  }
  if (told < state.refusals.size())
    text += "\n" + std::to_string(state.refusals.size() - told) +
            " further TICs were refused into BADTICS; the log names each.";
  tell_sysop(run, text);
  state.refusals.clear();
}

bool refuse_repeat(EchoRun& run, TossState& state, TossItem& item, const std::string& source,
                   const std::string& line) {
  log_text(run.base, line);
  if (!move_to_bad_tics(run, state, item)) return false;
  if (named_by_other_tic(run, state.inbound, item.file, item.tic_name)) {
    log_text(run.base, log_safe(item.file) + " stays in the inbound: another TIC names it.");
    return true;
  }
  if (!dos_delete(source)) log_text(run.base, "Error deleting " + log_safe(source) + " !");
  return true;
}

void tell_sysop_of_repeats(EchoRun& run, TossState& state) {
  if (state.loops_from.empty() && state.dupes_from.empty()) return;
  std::string text = "Files that had been here before were refused in this run; their TICs "
                     "are in BADTICS and the files were deleted.\n";
  for (const auto& [what, counts] :
       {std::pair<const char*, const std::map<std::string, int>*>{"Loops", &state.loops_from},
        {"Dupes", &state.dupes_from}}) {
    for (const auto& [sender, count] : *counts)
      text += std::string(what) + " from " + sender + ": " + std::to_string(count) + "\n";
  }
  tell_sysop(run, text);
  state.loops_from.clear();
  state.dupes_from.clear();
}

void save_tic_copy(EchoRun& run, TossState& state, const TicRecord& tic, std::string text) {
  make_bad_tics_dir();
  std::string name;
  if (write_unique_tic(run, tic, bad_tics_dir, name))
    text += message_text(run.base, "SAVING") + name;
  else
    text += "The TIC copy could not be written into " + bad_tics_dir + " !";
  log_text(run.base, text);
  // With the run's other refusals in one note: a link could send any number of these.
  state.refusals.push_back(text);
}
