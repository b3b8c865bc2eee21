// Sending through a binkley-style outbound: the links' flow files, the mailer's busy flags,
// and a queue of our own for links whose flag does not go away.
#pragma once

#include <functional>
#include <string>

#include "robot/core/address.h"
#include "robot/core/settings.h"
#include "robot/echo/forward.h"
#include "robot/echo/tic.h"

struct EchoRun;

/// Where one link's lines go. All paths are DOS texts for the DOS services layer.
struct OutboundPlace {
  std::string zone_dir;    ///< the outbound of the link's zone, without a trailing separator
  std::string point_dir;   ///< "%04x%04x.pnt" inside zone_dir for a point, else ""
  std::string flow_file;   ///< the direct flow file ".dlo"
  std::string busy_flag;   ///< the ".bsy" beside the flow file
  std::string queue_file;  ///< our queue in tics_dir, matched by no search for TICs or messages
};

enum class OutboundResult { appended, queued, failed };

/// The place of `link`'s flow file below OUTBOUND; false when OUTBOUND is empty or has no host
/// path. The zone directory of another zone is OUTBOUND's host path as on disk plus ".%03x".
bool outbound_place(const EchoRun& run, const FidoAddress& link, OutboundPlace& place);

/// The name of a link's queue file in tics_dir ("002-13a40004.dlo.bxq", a point
/// "002-13a40004-00000007.dlo.bxq").
std::string outbound_queue_name(const FidoAddress& link);

/// The link whose queue file is `name`; false for a name of another form.
bool outbound_queue_link(const std::string& name, FidoAddress& link);

/// The two flow lines for a file (sent and kept) and its TIC (sent, then deleted by the mailer).
std::string outbound_flow_lines(const std::string& file_host, const std::string& tic_host);

/// Appends `lines` to the link's flow file in one write, the link's queued lines first, under
/// its busy flag. A flag that stays (waited for only when nothing is queued for the link) puts
/// the lines into the queue instead: `queued`, logged with `file_text`. A write that fails
/// cuts the flow file back and leaves the queue as it was: `failed`, `problem` says why.
OutboundResult outbound_append(EchoRun& run, const FidoAddress& link, const std::string& link_text,
                               const std::string& file_text, const std::string& lines,
                               std::string& problem);

/// At the start of a run: moves every queue's lines into its link's flow file.
void deliver_queued_lines(EchoRun& run);

/// Sends the file at `file_path` and a TIC of its own (`tic_text`, the record's text for this
/// link) to one link through the outbound: the TIC in tics_dir, the two flow lines, then (unless `nomail`) the file's line in the journal of
/// covering notes, which the run's end turns into the link's note. When the link could not be
/// served its TIC is gone and the sysop has been told (failed with the flow lines written when
/// only the journal could not be written). `before` is told the TIC's name before it is made (false:
/// nothing is made, the link is not served). `left`: what a killed run wrote for the link
/// already (its TIC, its flow lines, its note), which is used and not made again.
LinkSend send_by_outbound(EchoRun& run, const TicRecord& tic, const std::string& tic_text,
                          const std::string& file_path,
                          const FidoAddress& sender, const FidoAddress& link,
                          const std::string& link_text, bool nomail,
                          const std::function<bool(const std::string&)>& before = {},
                          const LeftSend& left = {});
