/*
 * Builds, on the first question, a map from each file name to the TICs that name it, and answers
 * later questions from that map. Keys and values are in upper case, so callers may pass names in
 * any case.
 */
#include "robot/echo/inbound_names.h"

#include "robot/core/config.h"
#include "robot/core/text.h"
#include "robot/echo/echo_run.h"
#include "robot/echo/tic.h"

namespace {

void build(EchoRun& run, InboundNames& names) {
  if (names.built) return;
  // Set before the null check, so a run without a listing is not looked at again.
  names.built = true;
  if (names.tics == nullptr) return;
  const GlobalSettings& s = run.base.settings;
  // One record serves all reads; a TIC that cannot be read or names no file is left out.
  TicRecord tic;
  for (const std::string& name : *names.tics)
    if (read_tic(tic, s.inbound_dir + name, s) == TicRead::read && tic.has_file)
      names.tics_of[upper_ascii(tic.file)].insert(upper_ascii(name));
}

}  // namespace

bool named_by_other_tic(EchoRun& run, InboundNames& names, const std::string& file,
                        const std::string& tic_name) {
  build(run, names);
  const auto found = names.tics_of.find(upper_ascii(file));
  if (found == names.tics_of.end()) return false;
  const std::string own = upper_ascii(tic_name);
  for (const std::string& other : found->second)
    if (other != own) return true;
  return false;
}

void forget_inbound_tic(InboundNames& names, const std::string& file, const std::string& tic_name) {
  if (!names.built) return;
  const auto found = names.tics_of.find(upper_ascii(file));
  if (found != names.tics_of.end()) found->second.erase(upper_ascii(tic_name));
}
