// What the echo layer keeps through a run.
#pragma once

#include <map>
#include <set>
#include <string>

#include "robot/echo/announce.h"
#include "robot/echo/covering_notes.h"
#include "robot/echo/ledger.h"
#include "robot/echo/tic_names.h"
#include "robot/netmail/netmail_run.h"

/// What the echo layer keeps through a run; the layers below it hold theirs (`base`, `netmail`).
struct EchoRun {
  /// Takes the lower layers' records, which outlive it.
  EchoRun(Run& shared, NetmailRun& netmail_run) : base(shared), netmail(netmail_run) {}
  EchoRun(const EchoRun&) = delete;
  EchoRun& operator=(const EchoRun&) = delete;
  Run& base;
  NetmailRun& netmail;
  /// What the run knows of the TIC names of each directory (host path).
  std::map<std::string, TicNameSpace> tic_names;
  /// The missing OUTBOUND directory was logged once.
  bool outbound_missing_told = false;
  /// The OUTBOUND directory was found there once in this run.
  bool outbound_seen = false;
  /// Unpack scripts found missing, each said once a run.
  std::set<std::string> unpack_scripts_missing;
  /// Areas created in this run, for MaxNewAreas.
  int new_areas_made = 0;
  /// The covering notes owed to links served through the outbound.
  CoveringNotes covering_notes;
  /// The ledger lines not yet appended.
  Ledger ledger;
  /// The announcements of stored files owed by this run and killed ones.
  Announcements announcements;
};

/// A whole run's records, each layer's beside the others, as the driver holds them (not
/// copyable, as the upper records refer to the lower ones).
struct RunRecords {
  Run base;
  NetmailRun netmail{base};
  EchoRun echo{base, netmail};
  RunRecords() = default;
  RunRecords(const RunRecords&) = delete;
  RunRecords& operator=(const RunRecords&) = delete;
};
