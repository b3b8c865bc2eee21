// Forwarding a stored file to the area's links, and what SeenBy and Path say of them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "robot/core/address.h"
#include "robot/core/address_list.h"
#include "robot/core/settings.h"
#include "robot/core/text.h"
#include "robot/echo/file_crc.h"
#include "robot/echo/left_sends.h"
#include "robot/echo/tic.h"
#include "robot/echo/toss_record.h"

struct EchoRun;
struct Run;

/// The addresses that SeenBy lines name: every blank-separated word of every line, a partial
/// one completed from `base` (the own address that received the TIC).
std::vector<FidoAddress> seenby_addresses(const TextList& seenby, const FidoAddress& base);

/// True when a Path line of the TIC names one of `own` (its first word, completed from `base`):
/// the file has been here before.
bool path_holds_own_address(const TextList& path, const std::vector<FidoAddress>& own,
                            const FidoAddress& base);

/// Logs a failure for one link (`problem`, when not empty, says why) and tells the sysop.
void report_link_failure(EchoRun& run, const std::string& problem, const std::string& line);

/// How sending to one link ended.
enum class LinkSend {
  sent,     ///< its TIC and messages (or flow lines) are written
  refused,  ///< it can never be sent this way (a path too long or not fit for a flow line)
  failed,   ///< a write failed (a full disk): the link is still owed the file
};

/// What the toss keeps of a file going out, so that the next run can finish a killed one. Links
/// are named by their full address ("2:5020/3.0").
struct ForwardJournal {
  /// True for a link that needs nothing more: it is passed over.
  std::function<bool(const std::string& link)> settled;
  /// The link's TIC is about to be made under `path`; false when that cannot be noted (nothing
  /// is made then, and the link stays owed).
  std::function<bool(const std::string& link, const std::string& path)> wrote;
  /// What a killed run left of the link's send; only what is missing is done.
  std::function<LeftSend(const std::string& link)> left;
  /// The link's send ended so.
  std::function<void(const std::string& link, LinkSend result)> finished;
};

/// A journal that keeps the sends in `record`: a link's TIC is noted before it is made, a link
/// served or dropped goes out with the next step, a failed one is counted in `owed` and logged,
/// but once no message number is free only counted in `waiting` too (for one line of the
/// caller's). The caller sets `settled` and `left`.
ForwardJournal record_journal(EchoRun& run, TossRecord& record, int& owed, int& waiting);

/// Sends the file that lies in `area_dir` under tic.file to every link of the area's rw_links and
/// ro_links except `came_from` and those the incoming SeenBy names: a TIC of its own in tics_dir
/// and the messages that carry both. Changes SeenBy (every receiver and our own address, in
/// full, once), From, Path and Areadesc of `tic` once, To and Pw per link. With a journal, links
/// it calls settled are passed over and every step is told to it. `crcs`, when given, are those
/// of the stored file as the caller knows them; otherwise the file is read for them.
void forward_to_links(EchoRun& run, TicRecord& tic, const std::string& area_dir, AreaRecord& area,
                      const FidoAddress& base, const FidoAddress& came_from,
                      const ForwardJournal* journal = nullptr, const FileCrcs* crcs = nullptr);

/// Sends the file that lies in `area_dir` under tic.file to the one link `link` (a full
/// address), whatever its standing in the area, as forward_to_links sends it to each link.
void forward_to_link(EchoRun& run, TicRecord& tic, const std::string& area_dir, AreaRecord& area,
                     const FidoAddress& base, const std::string& link,
                     const ForwardJournal* journal);
