// Which inbound TICs name each file: one look at every inbound TIC, taken once per run when a
// TIC is about to take or delete a file that another TIC might name.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

struct EchoRun;

/// The inbound TICs (upper case) naming each File (upper case).
struct InboundNames {
  const std::vector<std::string>* tics = nullptr;  ///< the run's listing of inbound TICs
  bool built = false;
  std::map<std::string, std::set<std::string>> tics_of;
};

/// True when an inbound TIC other than `tic_name` names `file` (built on the first call).
bool named_by_other_tic(EchoRun& run, InboundNames& names, const std::string& file,
                        const std::string& tic_name);

/// Forgets a TIC that left the inbound (refused or taken), once built.
void forget_inbound_tic(InboundNames& names, const std::string& file, const std::string& tic_name);
