// Stored messages and robot requests: any file gives one of read_netmail_header's results, and
// any text after a header runs through the request scan against a few areas without harm.
#include <cstdio>

#include "robot/core/catalogue.h"
#include "robot/core/config.h"
#include "robot/netmail/netmail_run.h"
#include "robot/netmail/commands.h"
#include "robot/netmail/netmail.h"
#include "robot/netmail/robot_pass.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Zone is fixed at 2, so addr(5020, 100, 1) is 2:5020/100.1; the numbers are narrowed to 16 bits,
// and callers must stay within 32767.
FidoAddress addr(int net, int node, int point = 0) {
  FidoAddress a;
  a.zone = 2;
  a.net = static_cast<std::int16_t>(net);
  a.node = static_cast<std::int16_t>(node);
  a.point = static_cast<std::int16_t>(point);
  return a;
}

// Fills in place the record that new_area_record returns by reference, so nothing has to be stored
// back. `ro` may be left out, which gives an area without read-only links.
void add_area(NetmailRun& run, AreaKind kind, const std::string& name, TextList rw, TextList ro = {}) {
  AreaRecord& area = new_area_record(run.base.settings);
  area.kind = kind;
  area.name = name;
  area.description = name + " files";
  area.path = fuzz_path(name) + "\\";
  area.rw_links = std::move(rw);
  area.ro_links = std::move(ro);
}

// A node of three addresses, four areas and two known links.
void set_up_fuzz_run(NetmailRun& run) {
  GlobalSettings& s = run.base.settings;
  s.home_dir = fuzz_data_dir();
  s.log_file = fuzz_path("brindlex.log");
  s.netmail_dir = fuzz_path("NETMAIL") + "\\";
  // The same three addresses stand in aka_list as numbers and in aka_texts as text, in the same
  // order; change both together.
  run.base.aka_list = {addr(5020, 100), addr(5020, 100, 1), addr(5030, 7)};
  s.aka_texts = {"2:5020/100", "2:5020/100.1", "2:5030/7"};
  s.uplinks = {"2:5020/1"};
  s.friends = {"2:5020/201"};
  // Each known link has its own password. Of the three, only 2:5020/201 is also a friend and only
  // 2:5020/1 an uplink, so the sender's address decides which rights a request meets.
  s.passwords = {{addr(5020, 200), "pw"}, {addr(5020, 201), "friend"}, {addr(5020, 1), "up"}};
  add_area(run, AreaKind::Free, "FREE.FILES", {"2:5020/1"});
  add_area(run, AreaKind::Echo, "ECHO.FILES", {"2:5020/1"}, {"2:5020/200"});
  add_area(run, AreaKind::Private, "PRIVATE.FILES", {"2:5020/201"});
  add_area(run, AreaKind::Transit, "TRANSIT", {"2:5020/1", "2:5020/200"});
  load_catalogue(run.base, "brindlex.msg");
}

// Runs after the scan, since a request may have changed the link lists; every line in the six
// lists of each area must still fit text_line_capacity.
void check_areas(const NetmailRun& run) {
  for (const AreaRecord& a : run.base.settings.areas)
    for (const TextList* list : {&a.rw_links, &a.ro_links, &a.sleeping_links,
                                 &a.inactive_links, &a.guest_links, &a.nomail_links})
      for (const std::string& line : *list) FUZZ_CHECK(line.size() <= text_line_capacity);
}

}  // namespace

int fuzz_netmail(const std::uint8_t* data, std::size_t size) {
  // The message directory and the log outlive one call in the same process, so both are cleared
  // first; otherwise a result could depend on earlier inputs.
  fuzz_empty_dir("NETMAIL");
  std::remove(fuzz_path("brindlex.log").c_str());
  fuzz_write("NETMAIL/2.MSG", data, size);
  NetmailRecords run_records;
  NetmailRun& run = run_records.netmail;
  set_up_fuzz_run(run);

  NetmailRead read =
      read_netmail_header(fuzz_path("NETMAIL\\2.MSG"), run.base.aka_list, run.robot_names);
  FidoAddress destination = read.destination, origin = read.origin;
  NetmailHeader header = read.header;
  const std::string buffer = read.buffer;
  const std::size_t count = buffer.size();
  const NetmailVerdict result = read.verdict;
  FUZZ_CHECK(result == NetmailVerdict::not_for_robot || result == NetmailVerdict::request ||
             result == NetmailVerdict::unreadable || result == NetmailVerdict::foreign_robot);
  FUZZ_CHECK(count == buffer.size());
  FUZZ_CHECK(count <= netmail_read_limit);
  // A file shorter than the header must be unreadable, and the call ends here, so the decoding
  // further down only happens for files of at least netmail_header_size bytes.
  if (size < netmail_header_size) {
    FUZZ_CHECK(result == NetmailVerdict::unreadable);
    return 0;
  }
  // A stored message keeps names in 36 bytes and the subject in 72, each with room for a closing
  // NUL, hence 35 and 71.
  FUZZ_CHECK(header.fromUserName.size() <= 35 && header.toUserName.size() <= 35);
  FUZZ_CHECK(header.subject.size() <= 71);
  // A request must be addressed to one of this node's own addresses: 2:5030/7 passes, 2:5020/200
  // would not.
  if (result == NetmailVerdict::request) {
    bool own = false;
    for (const FidoAddress& aka : run.base.aka_list) own = own || aka == destination;
    FUZZ_CHECK(own);
  } else {
    // The scan sees every text, whatever its header says.
    header = decode_netmail_header(buffer);
    destination = run.base.aka_list.front();
    origin = addr(5020, 200);
  }

  RobotRequest request = make_request(destination, origin, header.fromUserName,
                                      header.toUserName, header.subject);
  RobotPass pass;
  bool answered = scan_request(run, pass, request, buffer, count);
  // Reply lines may exist only when the scan reports an answer.
  if (!answered) FUZZ_CHECK(request.reply_lines.empty());
  check_areas(run);
  return 0;
}

FUZZ_TARGET(fuzz_netmail)
