// The outbound files that brindlex reads back: any flow file, queue and busy flag give an
// append or a queued line, never a loss; the lines appended, to the flow file or to the queue,
// stand as lines of their own, and a queue's lines reach the flow file whole. Any queue name
// names a link or none.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "robot/core/text.h"
#include "robot/echo/echo_run.h"
#include "robot/echo/outbound.h"
#include "robot/platform/dos.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

FidoAddress address(int zone, int net, int node, int point = 0) {
  FidoAddress a;
  a.zone = static_cast<std::int16_t>(zone);
  a.net = static_cast<std::int16_t>(net);
  a.node = static_cast<std::int16_t>(node);
  a.point = static_cast<std::int16_t>(point);
  return a;
}

// A node, a point, and the same in another zone.
const FidoAddress links[] = {address(2, 5020, 4), address(2, 5020, 4, 7), address(1, 463, 58),
                             address(1, 463, 58, 3)};
// Made afresh by each input, so that their absence is tried too.
const char* const place_dirs[] = {"OUTB/139c0004.pnt", "OUTB.001/01cf003a.pnt", "OUTB.001"};
// A queue of a name that names no link: never touched.
const std::string odd_queue = "TICS\\002-139c004.dlo.bxq";

std::int16_t word(FuzzInput& in) {
  const int high = in.byte();
  const int low = in.byte();
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(high * 256 + low));
}

std::size_t length(FuzzInput& in, int most) {
  const int high = in.byte();
  const int low = in.byte();
  return static_cast<std::size_t>((high * 256 + low) % (most + 1));
}

/// A host path as a flow line may hold it: no control character.
std::string flow_path(FuzzInput& in) {
  std::string path = "/";
  for (std::size_t n = in.byte() % 40; n > 0; --n)
    path += static_cast<char>(32 + in.byte() % 95);
  return path;
}

/// The file's bytes, or "" when it is not there.
std::string bytes_of(const std::string& path) {
  std::string bytes;
  if (!dos_read_file(path, false, 1u << 24, bytes)) return "";
  return bytes;
}

/// A flow file after `queue` and `lines` went into it: a last line left without its line end
/// is ended first, a queued line cut short is left out.
std::string flow_after(const std::string& flow, const std::string& queue,
                       const std::string& lines) {
  std::string data;
  for (const std::string& line : complete_lines(queue)) data += line + "\n";
  data += lines;
  return flow + (!data.empty() && ends_mid_line(flow) ? "\n" : "") + data;
}

/// True when `file` ends in `lines`, the first of them on a line of its own.
bool ends_in_lines(const std::string& file, const std::string& lines) {
  if (file.size() < lines.size() || file.compare(file.size() - lines.size(), lines.size(), lines))
    return false;
  return file.size() == lines.size() || file[file.size() - lines.size() - 1] == '\n';
}

/// The queue names that name a link give it back from its own name.
void check_queue_name(FuzzInput& in) {
  const std::string name = in.text(in.byte() % 40);
  FidoAddress link;
  if (outbound_queue_link(name, link)) {
    FidoAddress again;
    FUZZ_CHECK(outbound_queue_link(outbound_queue_name(link), again) && again == link);
    FUZZ_CHECK(link.point != 0 || name.find('-') == name.rfind('-'));
  }
  const std::int16_t zone = word(in), net = word(in), node = word(in), point = word(in);
  const FidoAddress made = address(zone, net, node, point);
  FUZZ_CHECK(outbound_queue_link(outbound_queue_name(made), link) && link == made);
}

}  // namespace

int fuzz_flow(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  const std::uint8_t how = in.byte();
  const FidoAddress& link = links[how % 4];
  const bool present = (how & 4) == 0;

  RunRecords run_records;
  EchoRun& run = run_records.echo;
  run.base.env.busy_wait_seconds = 0;
  run.base.settings.outbound_dir = fuzz_path(present ? "OUTB" : "GONE") + "\\";
  run.base.settings.tics_dir = fuzz_path("TICS") + "\\";
  run.base.settings.log_file = fuzz_path("brindlex.log");
  run.base.aka_list = {address(2, 5020, 100)};
  OutboundPlace place;
  FUZZ_CHECK(outbound_place(run, link, place));
  for (const FidoAddress& other : links) {
    OutboundPlace p;
    outbound_place(run, other, p);
    dos_append_done(p.flow_file);
    dos_append_done(p.queue_file);
  }
  unlink(fuzz_path("brindlex.log").c_str());
  fuzz_empty_dir("TICS");
  fuzz_empty_dir("OUTB");
  for (const char* dir : place_dirs) {
    fuzz_empty_dir(dir);
    rmdir(fuzz_path(dir).c_str());
  }

  // What the mailer and an earlier run left: a flow file, a queue, a busy flag.
  const std::string flow = in.text(length(in, 2000));
  const std::string queue = in.text(length(in, 2000));
  const std::string flag = in.text(in.byte() % 32);
  const std::uint8_t what = in.byte();
  if (present && (what & 1) != 0) {
    FUZZ_CHECK(dos_make_dirs(place.point_dir.empty() ? place.zone_dir : place.point_dir));
    FUZZ_CHECK(dos_write_file(place.flow_file, flow, false));
  }
  const std::string queue_file = dos_made_name(place.queue_file);
  if ((what & 2) != 0) FUZZ_CHECK(dos_write_file(queue_file, queue, false));
  if (present && (what & 4) != 0) {
    FUZZ_CHECK(dos_make_dirs(place.point_dir.empty() ? place.zone_dir : place.point_dir));
    FUZZ_CHECK(dos_write_file(place.busy_flag, flag, false));
  }
  FUZZ_CHECK(dos_write_file(odd_queue, queue, false));
  const std::string old_flow = bytes_of(place.flow_file);
  const std::string old_queue = bytes_of(queue_file);
  const bool had_flag = dos_file_exists(place.busy_flag);

  const std::string file_host = flow_path(in);
  const std::string lines = outbound_flow_lines(file_host, flow_path(in));
  std::string problem;
  const OutboundResult result =
      outbound_append(run, link, "link", "FILE.ZIP", lines, problem);
  FUZZ_CHECK(result != OutboundResult::failed);
  if (result == OutboundResult::appended) {
    FUZZ_CHECK(present);
    const std::string now = bytes_of(place.flow_file);
    FUZZ_CHECK(now == flow_after(old_flow, old_queue, lines));
    FUZZ_CHECK(ends_in_lines(now, lines));
    FUZZ_CHECK(!dos_file_exists(queue_file));
    FUZZ_CHECK(!dos_file_exists(place.busy_flag));
    // Only a flag of a brindlex run is ever taken away.
    if (had_flag) FUZZ_CHECK(flag.compare(0, 9, "brindlex ") == 0);
  } else {
    FUZZ_CHECK(!present || had_flag);
    FUZZ_CHECK(bytes_of(place.flow_file) == old_flow);
    const std::string now = bytes_of(queue_file);
    FUZZ_CHECK(now == (ends_mid_line(old_queue) ? old_queue + cut_line_end : old_queue) + lines);
    FUZZ_CHECK(ends_in_lines(now, lines));
    if (had_flag) FUZZ_CHECK(bytes_of(place.busy_flag) == flag);
  }

  // The next run, once the mailer let the flag go or while it holds it still.
  if ((in.byte() & 1) != 0) dos_delete(place.busy_flag);
  const bool flag_left = dos_file_exists(place.busy_flag);
  const std::string flow_before = bytes_of(place.flow_file);
  const std::string queue_before = bytes_of(queue_file);
  const bool queued = dos_file_exists(queue_file);
  deliver_queued_lines(run);
  FUZZ_CHECK(bytes_of(odd_queue) == queue);
  if (queued && present && !dos_file_exists(queue_file)) {
    const std::string now = bytes_of(place.flow_file);
    FUZZ_CHECK(now == flow_after(flow_before, queue_before, ""));
    FUZZ_CHECK(ends_in_lines(now, lines));
    FUZZ_CHECK(!dos_file_exists(place.busy_flag));
  } else {
    FUZZ_CHECK(!queued || !present || flag_left);
    FUZZ_CHECK(bytes_of(place.flow_file) == flow_before);
    FUZZ_CHECK(bytes_of(queue_file) == queue_before);
  }

  check_queue_name(in);
  return 0;
}

FUZZ_TARGET(fuzz_flow)
