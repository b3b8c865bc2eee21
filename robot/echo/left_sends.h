// What a killed run left of its sends to one link: the TICs it meant to write for the link and
// the messages or flow lines that name them, so that the next run finishes only what is missing.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "robot/core/address.h"
#include "robot/echo/tic.h"

struct EchoRun;

/// What of one link's send is on the disk already.
struct LeftSend {
  std::string tic_path;     ///< a whole TIC of ours for the link and file, "" when none
  bool tic_sent = false;    ///< a TIC attach or a '^' line sends tic_path already
  bool file_sent = false;   ///< an attach or a flow line sends the stored file already
  bool note_sent = false;   ///< the covering note (OUTBOUND road) is owed in the journal or written
};

/// The sends that lie on the disk, looked up once per run and only after an unclean end: the
/// stored messages by subject, and the flow and queue lines of each link looked at.
struct LeftSendIndex {
  bool messages_read = false;
  /// Subject -> (destination, attributes) of every stored message.
  std::map<std::string, std::vector<std::pair<FidoAddress, unsigned>>> messages;
  /// Flow or queue file (DOS text) -> its lines without line ends.
  std::map<std::string, std::set<std::string>> flow_lines;
};

/// Looks at the TICs that the record says were meant for `link` (`tic_paths`, DOS texts in the
/// order noted) and at what sends them. A half-written TIC among them, and a whole one that
/// nothing sends when another one is sent or reused, is deleted; a file that is not a TIC of
/// ours for the link and `tic.file` is left alone. `file_path`: the stored file (DOS text).
LeftSend find_left_send(EchoRun& run, LeftSendIndex& index, const std::vector<std::string>& tic_paths,
                        const FidoAddress& link, const TicRecord& tic,
                        const std::string& file_path);

/// Deletes a TIC that find_left_send kept for reuse when nothing came to use it.
void drop_left_send(const LeftSend& left);
