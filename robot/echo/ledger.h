// The ledger in TICS: one line for every send of a file to a link and for every decision not to
// send it, kept LedgerDays days; `brindlex W` reads it.
#pragma once

#include <string>
#include <vector>

struct EchoRun;

/// The ledger lines of a run that are not on the disk yet.
struct Ledger {
  std::vector<std::string> pending;
  bool end_looked_at = false;  ///< the file's last byte was looked at (a line cut by a kill)
  bool cut = false;            ///< its last line is cut: the next append closes it first
  bool compacted = false;      ///< the old lines were looked for in this run
};

/// Notes one decision about `file` of `area` for `link` (a full address): `what` is one word
/// (sent, queued, from, seenby, passive, sleeping, refused, loop, dupe, unsendable, owed) and
/// `detail` the road and TIC of a send or the reason. Every text is made log-safe and cut.
void ledger_line(EchoRun& run, const std::string& what, const std::string& area,
                 const std::string& file, const std::string& link, const std::string& detail);

/// Appends the lines noted since the last call in one write, before the batch is flushed.
/// False (logged) when that failed; they are tried again with the next call.
bool ledger_append(EchoRun& run);

/// Once a run: when the oldest line is older than LedgerDays, rewrites the ledger without the
/// old lines (through a temporary file and a rename).
void ledger_compact(EchoRun& run);

/// `brindlex W <file>|<address>`: prints who got the file (and why the others of its area did
/// not), or what the link got in the last LedgerDays days. Changes nothing; the exit code.
int ledger_verb(EchoRun& run, const std::vector<std::string>& args);
