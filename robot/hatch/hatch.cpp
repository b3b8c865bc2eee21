#include "robot/hatch/hatch.h"

#include <string>
#include <utility>
#include <vector>

#include "robot/core/address.h"
#include "robot/core/catalogue.h"
#include "robot/core/log.h"
#include "robot/echo/announce.h"
#include "robot/echo/echo_run.h"
#include "robot/core/text.h"
#include "robot/echo/area_dir.h"
#include "robot/echo/covering_notes.h"
#include "robot/echo/describe.h"
#include "robot/echo/file_crc.h"
#include "robot/echo/forward.h"
#include "robot/echo/hatch_proof.h"
#include "robot/echo/tic.h"
#include "robot/echo/tics_dir.h"
#include "robot/echo/tic_file_name.h"
#include "robot/echo/toss_record.h"
#include "robot/core/durable.h"
#include "robot/platform/dos.h"

namespace {

/// How a hatch that stops early ends the run.
constexpr RunStep hatch_refused = RunStep::end_error;

const std::string hatch_tic_name = "HATCH.TIC";

const char* const input_ended_text =
    "\nInput ended while an answer was awaited: the hatch stops here, nothing more is done.\n";
const char* const too_long_text =
    "That answer is longer than 79 characters; please give a shorter one (nothing is cut).\n";
const char* const replaces_path_text =
    "Replaces names files in the area directory: wildcards are fine, a drive or directory is "
    "not.\n";

/// Logs the handle's text (its final line end dropped: the log gives each line its own).
void log_message(EchoRun& run, const std::string& handle, const std::vector<FormatArg>& args) {
  std::string text = message_text(run.base, handle, args);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  log_text(run.base, text);
}

/// Logs why the hatch cannot go on; nothing has been moved or sent.
RunStep refuse(EchoRun& run, const std::string& given_name, const std::string& problem) {
  log_text(run.base, "Cannot hatch " + log_safe(given_name) + ": " + problem +
                         ". Nothing is moved or sent.");
  return hatch_refused;
}

/// Ends the dialogue when standard input has run dry.
RunStep input_ended() {
  dos_print(input_ended_text);
  return hatch_refused;
}

/// Prints the handle's prompt and reads a line answer of at most 79 characters, asking again
/// for a longer one. False at end of input.
bool read_answer(EchoRun& run, const std::string& handle, std::string& answer) {
  for (;;) {
    dos_print(message_text(run.base, handle));
    if (!dos_read_line(answer)) return false;
    if (answer.size() <= field_capacity) return true;
    dos_print(too_long_text);
  }
}

/// Reads one key and echoes it (a printable one; Enter and control keys show nothing). False at
/// end of input.
bool read_key_answer(int& key) {
  key = dos_read_key();
  if (key < 0) return false;
  if (key >= 32 && key < 127) dos_print(std::string(1, static_cast<char>(key)));
  return true;
}

/// Asks the handle's question and reads its key, then ends the line. False at end of input.
bool ask_key(EchoRun& run, const std::string& handle, const std::vector<FormatArg>& args,
             int& key) {
  dos_print(message_text(run.base, handle, args));
  if (!read_key_answer(key)) return false;
  dos_print("\n");
  return true;
}

bool is_no(int key) { return key == 'n' || key == 'N'; }
bool is_delete_yes(int key) { return key == 'y' || key == 'Y' || key == 'a' || key == 'A'; }

bool has_wildcard(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

/// Directory texts compared the way DOS sees them: letter case, the kind of separator and a
/// final separator do not count.
bool same_directory_text(std::string a, std::string b) {
  for (std::string* t : {&a, &b}) {
    *t = dos_without_final_separator(*t);
    for (char& c : *t)
      if (c == '/') c = '\\';
  }
  return equal_ignore_case(a, b);
}

/// The first own address, the base for every address text of the hatch.
FidoAddress main_address(const EchoRun& run) {
  return run.base.aka_list.empty() ? FidoAddress{} : run.base.aka_list.front();
}

/// Leaves the filled TIC as HATCH.TIC in the current directory for a later toss. It carries the
/// main address's password, which is how the toss knows it as our own.
RunStep deferred_hatch(EchoRun& run, TicRecord& tic, const std::string& given_name,
                   const TakeNodeLock& take_node_lock) {
  if (!take_node_lock()) return hatch_refused;
  const GlobalSettings& s = run.base.settings;
  const std::string password = main_address_password(run);
  if (!password.empty()) tic.pw = password;

  if (!write_tic(run, tic, dos_made_name(hatch_tic_name))) {
    log_text(run.base, "Error writing " + hatch_tic_name +
                           " into the current directory: nothing is hatched !");
    return hatch_refused;
  }
  log_text(run.base, message_text(run.base, "HATCHTIC", {log_safe(given_name), s.inbound_dir}));
  if (password.empty())
    log_text(run.base, s.warning_text +
                           " The password file gives no password for the main address " +
                           format_address(main_address(run)) + ": the toss refuses this " +
                           hatch_tic_name + " until it does.");
  return RunStep::end_ok;
}

/// Deletes what Replaces matches in the area directory, on request. The file being hatched is
/// never among them, even when the pattern matches it.
bool delete_replaced(EchoRun& run, const TicRecord& tic, const std::string& area_dir,
                     const std::string& given_name) {
  if (tic.replaces.empty()) return true;
  const std::string pattern = area_dir + tic.replaces;

  std::vector<std::string> others;
  bool own_matched = false;
  for (const std::string& found : dos_find_files(pattern)) {
    if (dos_same_file(area_dir + found, given_name))
      own_matched = true;
    else
      others.push_back(found);
  }
  if (others.empty()) return true;

  if (others.size() > 1)
    log_text(run.base, message_text(run.base, "MATCH>1!",
                                    {run.base.settings.warning_text, log_safe(tic.replaces)}));
  if (own_matched) dos_print(tic.file + " matches too; it is kept.\n");

  int key = 0;
  if (!ask_key(run, "DELETE?", {pattern}, key)) return false;
  if (!is_delete_yes(key)) return true;

  if (!own_matched) {
    dos_run({{"DEL", false}, {pattern, true}});
    return true;
  }
  for (const std::string& name : others) {
    // A name holding a wildcard would take other files with it as a DEL pattern.
    if (has_wildcard(name))
      dos_delete(area_dir + name);
    else
      dos_run({{"DEL", false}, {area_dir + name, true}});
  }
  return true;
}

/// What the dialogue found so far.
struct Hatching {
  const HatchOptions* options = nullptr;  ///< the command line's; scripted: nothing is asked
  TakeNodeLock take_node_lock;  ///< called before the first write
  std::string given_name;  ///< the file, as given (upper-cased)
  DosPathParts parts;      ///< of given_name
  AreaRecord* area = nullptr;
  std::string area_dir;
  FileCrcs crcs;           ///< of the file, read once for its TIC and its record
};

/// Asks for the file (or takes the command line's) and checks that it can travel.
RunStep ask_file(EchoRun& run, TicRecord& tic, Hatching& h) {
  const HatchOptions& o = *h.options;
  if (o.file.empty()) {
    if (!read_answer(run, "NAME", h.given_name)) return input_ended();
    h.given_name = upper_ascii(h.given_name);
  } else {
    h.given_name = upper_ascii(o.file);
    if (!o.scripted) dos_print(message_text(run.base, "NAME") + h.given_name + "\n");
  }
  // A wildcard is no one file: it is not found.
  if (has_wildcard(h.given_name) || dos_find_files(h.given_name).empty()) {
    log_message(run, "FNOTFOUND", {log_safe(h.given_name)});
    return hatch_refused;
  }
  h.parts = dos_split_path(h.given_name);
  tic.file = h.parts.name + h.parts.ext;
  // The links' tossers would refuse its TIC; the toss reads every *.TIC as a TIC.
  const std::string problem = tic_file_name_problem(tic.file);
  if (!problem.empty()) {
    log_text(run.base, "The file name " + log_safe(tic.file) + " cannot be hatched: " + problem +
                           ".");
    return hatch_refused;
  }
  if (!dos_read_chunks(h.given_name, 1, [](const char*, std::size_t) { return false; }))
    return refuse(run, h.given_name, log_safe(h.given_name) + " cannot be read");
  return RunStep::go_on;
}

/// Asks for the area and shows its directory and description.
RunStep ask_area(EchoRun& run, TicRecord& tic, Hatching& h) {
  std::string area_answer = h.options->area;
  if (!h.options->scripted && !read_answer(run, "AREA", area_answer)) return input_ended();
  tic.area = upper_ascii(area_answer);
  h.area = find_area(run.base.settings, tic.area);
  if (h.area == nullptr) {
    log_message(run, "ANOTFOUND", {log_safe(tic.area)});
    return hatch_refused;
  }
  store_area_path(run.base.settings, *h.area);
  h.area_dir = area_directory(run.base.settings, *h.area);
  dos_print(message_text(run.base, "APATH", {h.area_dir}));
  dos_print(message_text(run.base, "ADESC", {h.area->description}));
  return RunStep::go_on;
}

/// Takes the description and what the file replaces from the options, checked as the dialogue
/// checks its answers.
RunStep take_option_texts(EchoRun& run, TicRecord& tic, const Hatching& h) {
  const HatchOptions& o = *h.options;
  const std::pair<const char*, const std::string*> texts[] = {{"--desc", &o.desc},
                                                              {"--replaces", &o.replaces}};
  for (const auto& [option, text] : texts)
    if (text->size() > field_capacity)
      return refuse(run, h.given_name,
                    std::string("the text of ") + option + " is longer than 79 characters");
  for (const std::string& line : o.ldesc)
    if (line.size() > field_capacity)
      return refuse(run, h.given_name, "a text of --ldesc is longer than 79 characters");
  if (!o.replaces.empty() && !plain_replaces_pattern(o.replaces))
    return refuse(run, h.given_name,
                  "--replaces " + log_safe(o.replaces) +
                      " must name files of the area directory (wildcards are fine, a drive or "
                      "directory is not)");
  tic.desc = o.desc;
  tic.replaces = o.replaces;
  return RunStep::go_on;
}

/// The long description of a scripted hatch: FILE_ID.DIZ unless --ldesc gives it (as the
/// dialogue's default answer takes it); with --desc @DIZ its first line is the description too.
RunStep take_option_diz(EchoRun& run, TicRecord& tic, const Hatching& h) {
  const HatchOptions& o = *h.options;
  if (o.desc_from_diz || !o.ldesc_given) {
    std::string archive = h.given_name;
    extract_file_id_diz(run, "HATCH", archive, tic.ldesc);
  }
  if (o.desc_from_diz) {
    if (tic.ldesc.empty())
      return refuse(run, h.given_name, "--desc @DIZ found no FILE_ID.DIZ in it");
    tic.desc = cut_text(tic.ldesc.front(), field_capacity);
  }
  tic.ldesc.insert(tic.ldesc.end(), o.ldesc.begin(), o.ldesc.end());
  return RunStep::go_on;
}

/// Asks for the description and what the file replaces, then fills in the CRC, the origin and
/// the area's description, and offers FILE_ID.DIZ.
RunStep ask_texts(EchoRun& run, TicRecord& tic, Hatching& h) {
  const GlobalSettings& s = run.base.settings;
  const HatchOptions& o = *h.options;
  if (o.scripted) {
    if (const RunStep end = take_option_texts(run, tic, h); end != RunStep::go_on) return end;
  } else {
    if (!read_answer(run, "DESC", tic.desc)) return input_ended();
    for (;;) {
      if (!read_answer(run, "RPLC", tic.replaces)) return input_ended();
      if (tic.replaces.empty() || plain_replaces_pattern(tic.replaces)) break;
      dos_print(replaces_path_text);
    }
  }

  dos_print(message_text(run.base, "CRC") + "\n");
  h.crcs = file_crcs(h.given_name);
  tic.crc = tic_crc_of(run, h.crcs);
  log_text(run.base, format_checked("%s: Crc=%lX",
                                    {log_safe(h.given_name), static_cast<unsigned long>(tic.crc)}));

  if (!h.area->use_aka.empty())
    tic.origin = h.area->use_aka;
  else if (!s.aka_texts.empty())
    tic.origin = s.aka_texts.front();
  tic.areadesc = h.area->description;

  if (o.scripted) return take_option_diz(run, tic, h);
  int key = 0;
  dos_print(message_text(run.base, "EXDIZ?"));
  if (!read_key_answer(key)) return input_ended();
  if (!is_no(key)) {
    std::string archive = h.given_name;
    extract_file_id_diz(run, "HATCH", archive, tic.ldesc);
  }
  dos_print("\n");
  return RunStep::go_on;
}

/// How the file gets into the area directory, as the sysop answers: "move", "copy", or "" when
/// it lies there already. Any other end of the dialogue comes back as its step.
RunStep choose_placement(EchoRun& run, TicRecord& tic, const Hatching& h, std::string& command) {
  command.clear();
  // A name without drive and directory never counts as lying in the area directory.
  const std::string given_dir = h.parts.drive + h.parts.dir;
  if (!given_dir.empty() && same_directory_text(given_dir, h.area_dir)) return RunStep::go_on;
  if (h.options->scripted) {
    command = h.options->keep ? "copy" : "move";
    return RunStep::go_on;
  }
  int key = 0;
  if (!ask_key(run, "MOVEDEST?", {h.given_name, h.area_dir}, key)) return input_ended();
  if (!is_no(key)) {
    command = "move";
    return RunStep::go_on;
  }
  if (!ask_key(run, "COPYDEST?", {h.given_name, h.area_dir}, key)) return input_ended();
  if (is_no(key)) {
    dos_print(message_text(run.base, "NOTDEST!") + "\n");
    return deferred_hatch(run, tic, h.given_name, h.take_node_lock);
  }
  command = "copy";
  return RunStep::go_on;
}

/// Puts the file into the area directory by `command` (nothing when it is "").
RunStep place_file(EchoRun& run, const TicRecord& tic, const Hatching& h,
                   const std::string& command) {
  if (command.empty()) return RunStep::go_on;
  make_area_directory(run.base.settings, h.area_dir);
  const int status =
      dos_run({{command, false}, {h.given_name, true}, {h.area_dir + tic.file, true}});
  // Links must never be sent a TIC for a file that is not there.
  if (status != 0 || !dos_file_exists(h.area_dir + tic.file)) {
    log_text(run.base, "Error " + std::string(command == "move" ? "moving" : "copying") + " " +
                           h.given_name + " to " + h.area_dir + " ! Nothing is sent.");
    return RunStep::end_error;
  }
  return RunStep::go_on;
}

/// Why the hatch cannot go on before anything is moved, or "": the area directory and every
/// directory the sends write into must map through the drive map, and the area directory must
/// exist or be made.
std::string hatch_problem(EchoRun& run, const Hatching& h) {
  const GlobalSettings& s = run.base.settings;
  const std::pair<std::string, std::string> dirs[] = {
      {"the directory of area " + h.area->name, h.area_dir},
      {"the TICS directory", tics_directory(s)},
      {s.outbound_dir.empty() ? "the netmail directory" : "the outbound",
       s.outbound_dir.empty() ? s.netmail_dir : s.outbound_dir},
  };
  for (const auto& [what, dir] : dirs)
    if (dos_to_host(dir.empty() ? std::string(".") : dir).empty())
      return what + " " + log_safe(dir) + " is on a drive that BRINDLEX_DRIVES does not map";
  make_area_directory(s, h.area_dir);
  if (!dos_is_directory(dos_without_final_separator(h.area_dir)))
    return "the directory of area " + h.area->name + " " + log_safe(h.area_dir) +
           " cannot be made";
  // A move or copy would put the file into that directory, where no link is sent it.
  const std::string file = h.parts.name + h.parts.ext;
  if (dos_is_directory(h.area_dir + file))
    return "its name " + log_safe(file) + " is taken by a directory in the directory of area " +
           h.area->name;
  return "";
}

/// The record that keeps the links owed the hatched file until every one is served: the toss
/// of a later run takes it up as it takes up a killed toss's.
struct HatchRecord {
  TossRecord record;
  TossRecordFile file;
  int owed = 0;
};

/// Writes the record of a hatch before its file moves, with the file's length and CRC, so that
/// a hatch killed on the way is finished by the next run (which knows by them whether the file
/// is in the area); false (logged) when it cannot be written.
bool begin_hatch_record(EchoRun& run, const TicRecord& tic, const Hatching& h,
                        const FidoAddress& origin, HatchRecord& hr) {
  TossRecord& r = hr.record;
  r.hatched = true;
  r.tic_path = h.given_name;
  r.area = h.area->name;
  r.receiving = r.sender = format_address(origin);
  r.area_dir = h.area_dir;
  r.target = tic.file;
  r.file_size = dos_file_length(h.given_name);
  r.file_crc = h.crcs.zip;
  r.tic = tic;
  if (!write_toss_record(r, hr.file, tics_directory(run.base.settings))) {
    log_text(run.base, "Error writing the record of the hatch into " +
                           log_safe(tics_directory(run.base.settings)) +
                           " ! Nothing is moved or sent.");
    return false;
  }
  // Before the file moves: a killed hatch leaves a record that the next run takes up.
  return flush_before_deleting(run.base);
}

/// The file lies in the area; its description is the hatch's own question.
void hatch_file_placed(HatchRecord& hr) {
  TossRecord& r = hr.record;
  r.moved = r.described = true;
  defer_toss_step(r, "Moved ");
  add_toss_step(r, "Described");
}

/// A hatch that ended before its file moved: its record goes, nothing was sent.
void drop_hatch_record(HatchRecord& hr) {
  if (hr.record.record_path.empty()) return;
  dos_append_done(hr.record.record_path);
  dos_delete(hr.record.record_path);
}

/// Once the sends are done: the record goes when every link is served, else it stays for the
/// next run, which sends what is owed.
void end_hatch_record(EchoRun& run, const TicRecord& tic, HatchRecord& hr) {
  TossRecord& r = hr.record;
  end_toss_steps(r);
  if (hr.owed == 0 && r.announced) {
    if (flush_before_deleting(run.base)) dos_delete(r.record_path);
  } else if (hr.owed > 0) {
    log_text(run.base, log_safe(tic.file) + " stays owed to " + std::to_string(hr.owed) +
                           " links: the next run (brindlex E or F) sends it.");
  }
  dos_append_done(r.record_path);
}

/// Sends the file to the area's links and, on request, describes it. A link whose send fails
/// stays owed in the hatch's record.
RunStep send_and_describe(EchoRun& run, TicRecord& tic, const Hatching& h,
                          const FidoAddress& origin, HatchRecord& hr) {
  log_text(run.base, message_text(run.base, "HATCHING", {tic.file, log_safe(tic.desc)}));
  TossRecord& r = hr.record;
  int waiting = 0;  // counted in hr.owed too, which end_hatch_record logs
  ForwardJournal journal = record_journal(run, r, hr.owed, waiting);
  journal.settled = [](const std::string&) { return false; };
  forward_to_links(run, tic, h.area_dir, *h.area, origin, origin, &journal);
  owe_announcement(run, r, *h.area);
  end_hatch_record(run, tic, hr);
  // The journals stay for the next toss, which knows the records that may still need them.
  write_covering_notes(run, false);
  write_announcements(run, false);

  if (h.area->kind == AreaKind::Transit) return RunStep::go_on;
  if (h.options->scripted) {
    if (!h.options->no_files_bbs) add_description(run, tic, h.area_dir, *h.area);
    return RunStep::go_on;
  }
  int key = 0;
  if (!ask_key(run, "FILESBBS?", {h.area_dir, description_list_name(*h.area)}, key))
    return input_ended();
  if (!is_no(key)) add_description(run, tic, h.area_dir, *h.area);
  return RunStep::go_on;
}

/// The dialogue, step by step; how it ends when it ends early.
RunStep hatch_dialogue(EchoRun& run, TicRecord& tic, const HatchOptions& options,
                       const TakeNodeLock& take_node_lock) {
  Hatching h;
  h.options = &options;
  h.take_node_lock = take_node_lock;
  if (const RunStep end = ask_file(run, tic, h); end != RunStep::go_on) return end;
  if (const RunStep end = ask_area(run, tic, h); end != RunStep::go_on) return end;
  if (const RunStep end = ask_texts(run, tic, h); end != RunStep::go_on) return end;

  bool deferred = true;
  if (!h.area->rw_links.empty() || !h.area->ro_links.empty()) {
    int key = 0;
    if (options.scripted)
      key = options.later ? 'n' : 'y';
    else if (!ask_key(run, "FIXNOW?", {}, key))
      return input_ended();
    deferred = is_no(key);
  } else {
    dos_print(message_text(run.base, "NONODES", {h.area->name}));
  }
  if (deferred) return deferred_hatch(run, tic, h.given_name, h.take_node_lock);

  // The immediate hatch: from here on it writes, so it holds the node's lock.
  if (!h.take_node_lock()) return hatch_refused;
  if (const std::string problem = hatch_problem(run, h); !problem.empty())
    return refuse(run, h.given_name, problem);
  // Deleting asks first, and its default answer is no: a scripted hatch deletes nothing.
  if (!options.scripted && !delete_replaced(run, tic, h.area_dir, h.given_name))
    return input_ended();
  std::string command;
  if (const RunStep end = choose_placement(run, tic, h, command); end != RunStep::go_on)
    return end;
  make_tics_dir(run.base.settings);
  const FidoAddress origin = parse_address(tic.origin, main_address(run));
  HatchRecord hr;
  if (!begin_hatch_record(run, tic, h, origin, hr)) return RunStep::end_error;
  if (const RunStep end = place_file(run, tic, h, command); end != RunStep::go_on) {
    drop_hatch_record(hr);
    return end;
  }
  hatch_file_placed(hr);
  return send_and_describe(run, tic, h, origin, hr);
}

}  // namespace

RunStep run_hatch(EchoRun& run, const HatchOptions& options,
                  const TakeNodeLock& take_node_lock) {
  TicRecord tic;
  return run_hatch(run, options, take_node_lock, tic);
}

RunStep run_hatch(EchoRun& run, const HatchOptions& options,
                  const TakeNodeLock& take_node_lock, TicRecord& tic) {
  clear_tic(tic, run.base.settings);
  return hatch_dialogue(run, tic, options, take_node_lock);
}
