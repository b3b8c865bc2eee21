#include "robot/app/driver.h"

#include <algorithm>
#include <utility>
#include <new>

#include "robot/core/catalogue.h"
#include "robot/core/config.h"
#include "robot/core/config_write.h"
#include "robot/core/constants.h"
#include "robot/app/node_check.h"
#include "robot/app/node_lock.h"
#include "robot/app/stale_temps.h"
#include "robot/core/durable.h"
#include "robot/core/lists.h"
#include "robot/core/log.h"
#include "robot/core/run_step.h"
#include "robot/core/text.h"
#include "robot/app/app_run.h"
#include "robot/echo/echo_run.h"
#include "robot/echo/area_dir.h"
#include "robot/echo/auto_sleep.h"
#include "robot/echo/covering_notes.h"
#include "robot/echo/ledger.h"
#include "robot/echo/file_lists.h"
#include "robot/echo/link_status.h"
#include "robot/echo/outbound.h"
#include "robot/echo/resend.h"
#include "robot/echo/toss.h"
#include "robot/echo/transit.h"
#include "robot/hatch/hatch.h"
#include "robot/netmail/config_full.h"
#include "robot/netmail/message_numbers.h"
#include "robot/netmail/robot_pass.h"
#include "robot/netmail/shell_request.h"
#include "robot/netmail/sysop_note.h"
#include "robot/netmail/violation_reports.h"
#include "robot/platform/dos.h"

namespace {

/// Capacity of warning_text.
constexpr std::size_t warning_capacity = 39;

void print_banner() {
  dos_print("\n");
  dos_print(format_checked("%8s V%-4s FidoNet ROBOT, fileecho processor, ",
                           {program_name, program_version}) +
            "for Linux nodes behind a mailer\n");
  dos_print(std::string(8, '\xC4') + "\n");
  dos_print("Free software; tosses TICs, answers robot mail, hatches files.\n");
}

/// True for "--version": the name, version and edition are printed, nothing else is done.
bool asks_version(const std::vector<std::string>& argv) {
  return argv.size() >= 2 && argv[1] == "--version";
}

/// The verb letter of the command line, upper case, or 0 when the help is to be given (no
/// argument, "?", "--help" and every other word that is no verb).
char verb_letter(const std::vector<std::string>& argv) {
  if (argv.size() < 2) return 0;
  const std::string& word = argv[1];
  if (word.empty()) return 0;
  if (word[0] == '?' || (word.size() > 1 && word[1] == '?')) return 0;
  char c = word[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c == 'W') return c;
  if (c == 'C' || c == 'E' || c == 'F' || c == 'H' || c == 'M' || c == 'R') return c;
  if (c == 'L' || c == 'S') return c;
  return 0;
}

int give_help(EchoRun& run) {
  dos_print(
      message_text(run.base, "HELP", {program_name, program_name, program_name, program_name}));
  // One catalogue text holds 1,023 characters: the hatch's options come in a second one.
  dos_print(message_text(run.base, "HELPLISTS"));
  dos_print(message_text(run.base, "HELPHATCH"));
  dos_print(message_text(run.base, "HELPLEDGER"));
  return 0;
}

/// Logs the handle's text formatted with `args`.
void log_message(EchoRun& run, const std::string& handle, const std::vector<FormatArg>& args = {}) {
  log_text(run.base, message_text(run.base, handle, args));
}

/// Reads the configuration; false (the error logged) when the run cannot go on.
bool configure(EchoRun& run) {
  run.base.source.config_limit = dos_read_limit(config_file_limit);
  switch (read_configuration(run.base)) {
    case FileRead::read:
      return true;
    case FileRead::unreadable:
      log_message(run, "ERRCTL");
      return false;
    case FileRead::too_long:
      log_message(run, "ERRCTLLONG", {config_limit_text(run.base.source.config_limit)});
      return false;
    case FileRead::global_among_areas:
      log_failure(run.base, message_text(run.base, "ERRCTLSETUP",
                                         {run.base.diagnostics.config_error_line}));
      log_failure(run.base, message_text(run.base, "ERRKEYWORD"));
      return false;
    default:
      log_failure(run.base, message_text(run.base, "ERRCTLAREAS",
                                         {run.base.diagnostics.config_error_line}));
      log_failure(run.base, message_text(run.base, "ERRKEYWORD"));
      return false;
  }
}

/// Reads the password file and the directory list named in the configuration; false (the
/// error logged) when one of them cannot be read.
bool read_side_lists(EchoRun& run) {
  GlobalSettings& s = run.base.settings;
  dos_print(message_text(run.base, "READING", {s.passwords_file}));
  if (!s.passwords_file.empty()) {
    const FileRead r = read_password_list(s, s.passwords_file, run.base.aka_list.front());
    if (r == FileRead::unreadable) {
      log_message(run, "ERRREAD", {s.passwords_file});
      return false;
    }
    if (r == FileRead::too_long) {
      log_message(run, "ERRPWDLONG");
      return false;
    }
  }
  dos_print(message_text(run.base, "READING", {s.directories_file}));
  if (!s.directories_file.empty()) {
    const FileRead r = read_list_file(s.directories_file, s.directory_list, true);
    if (r == FileRead::unreadable) {
      log_message(run, "ERRREAD", {s.directories_file});
      return false;
    }
    if (r == FileRead::too_long) {
      log_message(run, "ERRDIRLONG");
      return false;
    }
  }
  return true;
}

/// What a verb does once the run is set up, and whether the run goes on to its end step.
using VerbWork = RunStep (*)(EchoRun& run, AppRun& app, const std::vector<std::string>& args);

/// The robot pass, and then the files its replies promised sent: noted first, then the
/// requests that asked for them deleted, then sent (a killed run leaves the notes to the toss).
void robot_pass_and_resends(EchoRun& run, AppRun& app) {
  app.robot.area_listing = area_listing_lookup(run);
  run_robot_pass(run.netmail, app.robot);
  NotedResends noted;
  const bool all_noted = note_resends(run, app.robot.area_listing, app.robot.resends, noted);
  app.robot.resends.clear();
  settle_resend_requests(run.netmail, app.robot, all_noted);
  send_noted_resends(run, noted);
}

RunStep event_verb(EchoRun& run, AppRun& app, const std::vector<std::string>&) {
  // Before the robot's mail, so that a %ACTIVE among it wakes a link this run puts to sleep.
  sleep_idle_links(run);
  robot_pass_and_resends(run, app);
  toss_inbound(run);
  if (!dos_stop_requested()) transit_cleanup(run);
  return RunStep::go_on;
}

RunStep robot_verb(EchoRun& run, AppRun& app, const std::vector<std::string>&) {
  robot_pass_and_resends(run, app);
  // No toss follows to write the notes of the files sent again.
  write_covering_notes(run, false);
  return RunStep::go_on;
}

RunStep toss_verb(EchoRun& run, AppRun&, const std::vector<std::string>&) {
  sleep_idle_links(run);
  toss_inbound(run);
  if (!dos_stop_requested()) transit_cleanup(run);
  return RunStep::go_on;
}

RunStep hatch_verb(EchoRun& run, AppRun& app, const std::vector<std::string>& args) {
  HatchOptions options;
  parse_hatch_options(args, options);  // found fine by hatch_args_problem
  return run_hatch(run, options, [&run, &app] { return hold_node_lock(run.base, app); });
}

/// The file lists, for the days the one word names (else the default).
RunStep lists_verb(EchoRun& run, AppRun& app, const std::vector<std::string>& args) {
  int days = new_files_days_default;
  std::string problem;
  if (!args.empty()) parse_list_days(args[0], days, problem);  // found fine by lists_args_problem
  if (!write_file_lists(run, days)) app.verb_failed = true;
  return RunStep::go_on;
}

/// The sysop's robot commands for a link: args holds its address, then one line per argument.
RunStep shell_verb(EchoRun& run, AppRun& app, const std::vector<std::string>& args) {
  FidoAddress link;
  if (!parse_shell_address(args[0], run.base.aka_list.front(), link)) {
    const std::string line = "brindlex R: " + log_safe(args[0]) +
                             " is not the address of a link (zone:net/node, or net/node in the "
                             "main address's zone, with .point for a point): nothing is done.";
    log_text(run.base, line);
    dos_print_error(line);
    app.verb_failed = true;
    return RunStep::go_on;
  }
  app.shell = run_shell_request(run.netmail, app.robot, link,
                                std::vector<std::string>(args.begin() + 1, args.end()));
  return RunStep::go_on;
}

/// Prints the replies of the sysop's commands once the end step (`code`) is over, and says
/// what kept them from being done or saved; the exit code of the run.
int show_shell_replies(EchoRun& run, AppRun& app, int code) {
  if (app.verb_failed) return 2;
  dos_print(shell_replies_text(app.shell));
  std::string error;
  if (app.shell.refused)
    error = "brindlex R: " + app.shell.link_text +
            " has no entry in the password file: the robot answers it %HELP only, and the "
            "command that needed a password and those after it were not run.";
  else if (app.shell.changed && !app.areas_written)
    error = "brindlex R: brindlex.ctl could not be rewritten: the changes of these commands "
            "are not saved.";
  if (error.empty()) return code;
  log_text(run.base, error);
  dos_print_error(error);
  return 2;
}

/// A usage error of the verb (the text for the error output), or "" when its arguments do.
std::string usage_error(char letter, const std::vector<std::string>& args) {
  if (letter != 'R') return "";
  const std::string usage =
      "Usage: brindlex R <address> <command>...\n"
      "  runs robot commands for the link at <address> as if it had sent them with its\n"
      "  password, each argument one line of a request (brindlex R 2:5020/3 +ALL %QUERY).\n";
  if (args.size() < 2)
    return "brindlex R needs the address of a link and at least one command.\n" + usage;
  for (std::size_t n = 1; n < args.size(); ++n)
    if (args[n].find_first_of("\r\n") != std::string::npos)
      return "brindlex R: a command holds a line end; each argument is one line.\n" + usage;
  return "";
}

/// What is wrong with the hatch's words after the verb, or "".
std::string hatch_args_problem(const std::vector<std::string>& args) {
  HatchOptions options;
  return parse_hatch_options(args, options);
}

/// What is wrong with the words after L, or "".
std::string lists_args_problem(const std::vector<std::string>& args) {
  if (args.size() > 1) return "brindlex L takes one word, the days (brindlex L [<days>]).";
  int days = 0;
  std::string problem;
  if (!args.empty()) parse_list_days(args[0], days, problem);
  return problem;
}

/// What is wrong with a verb's words, or "".
using ArgsProblem = std::string (*)(const std::vector<std::string>& args);

/// One verb of the command line.
struct Verb {
  char letter;
  const char* handle;  ///< the catalogue text logged when it starts
  bool asks_first;     ///< the hatch asks before it writes: it takes the lock itself
  VerbWork work;
  ArgsProblem args_problem;  ///< nullptr: the verb takes any words
};

const Verb verbs[] = {
    {'E', "EVENT", false, event_verb, nullptr},
    {'M', "MGR", false, robot_verb, nullptr},
    {'F', "FIX", false, toss_verb, nullptr},
    {'H', "HATCH", true, hatch_verb, hatch_args_problem},
    {'R', "SHELL", false, shell_verb, nullptr},
    {'L', "LISTS", false, lists_verb, lists_args_problem},
};

/// The verb the command line names, or nullptr when the help is to be given.
const Verb* verb_of(const std::vector<std::string>& argv) {
  const char letter = verb_letter(argv);
  for (const Verb& verb : verbs)
    if (verb.letter == letter) return &verb;
  return nullptr;
}

/// False (the fatal error logged) when a global path of brindlex.ctl lies on a drive that the
/// drive map does not hold: found now, before anything is read or changed, not when a file is
/// about to be sent.
bool global_paths_mapped(EchoRun& run) {
  const GlobalSettings& s = run.base.settings;
  const std::pair<const char*, const std::string*> paths[] = {
      {"Inbound", &s.inbound_dir},        {"Netmail", &s.netmail_dir},
      {"Outbound", &s.outbound_dir},      {"New", &s.new_areas_dir},
      {"LogFile", &s.log_file},           {"Passwords", &s.passwords_file},
      {"Directories", &s.directories_file}, {"UpdateFrq", &s.update_frq_file},
      {"FileLists", &s.file_lists_dir},
  };
  bool mapped = true;
  for (const auto& [keyword, path] : paths) {
    if (path->empty() || !dos_to_host(*path).empty()) continue;
    log_failure(run.base, std::string(keyword) + " " + log_safe(*path) +
                           " of brindlex.ctl is on a drive that BRINDLEX_DRIVES does not map; "
                           "nothing is done.");
    mapped = false;
  }
  return mapped;
}

/// One warning line per run for each area whose directory the drive map does not hold.
void warn_of_unmapped_areas(EchoRun& run) {
  for (const AreaRecord& area : run.base.settings.areas) {
    const std::string dir = area_directory(run.base.settings, area);
    if (!dos_to_host(dir).empty()) continue;
    log_text(run.base, run.base.settings.warning_text + " The directory " + log_safe(dir) +
                           " of area " + log_safe(area.name) +
                           " is on a drive that BRINDLEX_DRIVES does not map: its TICs wait in the "
                           "inbound.");
  }
}

/// Reads the configuration, the own addresses and the side lists, and logs the session line;
/// false (the error logged) when the run cannot go on.
bool set_up(EchoRun& run) {
  GlobalSettings& s = run.base.settings;
  dos_print(message_text(run.base, "CTL") + "\n");
  if (!configure(run)) return false;

  if (!dos_ends_in_separator(s.inbound_dir)) s.inbound_dir += '\\';
  if (!dos_ends_in_separator(s.netmail_dir)) s.netmail_dir += '\\';
  if (!global_paths_mapped(run)) return false;

  const FidoAddress fixed_base{2, 0, 0, 0};
  for (const std::string& text : s.aka_texts)
    run.base.aka_list.push_back(parse_address(text, fixed_base));
  if (run.base.aka_list.empty()) {
    log_message(run, "ERRADR");
    return false;
  }
  if (!read_side_lists(run)) return false;

  log_text(run.base,
           "\n\xFE " + format_checked("%s %s %s session, %s",
                                      {program_name, program_version, edition_tag, time_stamp()}));
  // Lines of brindlex.ctl that were not understood, each said once.
  for (const std::string& warning : run.base.diagnostics.config_warnings)
    log_text(run.base, warning);
  warn_of_unmapped_areas(run);
  return true;
}

/// The end step: the collected security-violation reports sent, brindlex.ctl written back when
/// a list changed, the run's one note to the sysop sent, the last MSGID serial kept, everything
/// flushed, then the requests whose changes it holds deleted.
int end_run(EchoRun& run, AppRun& app) {
  // A run killed before this point loses only these reports: what they are about is done.
  send_violation_reports(run.netmail);
  const bool written = write_back_areas(run.netmail);
  send_sysop_note(run.netmail);
  finish_msgid_serials(run.netmail);
  ledger_append(run);
  ledger_compact(run);
  app.areas_written = written;
  if (flush_before_deleting(run.base)) settle_pending_requests(run.netmail, app.robot, written);
  if (dos_stop_requested()) {
    log_text(run.base, "The run was interrupted by a signal; the next run finishes what it began.");
    return 2;
  }
  return 0;
}

/// brindlex S [<address>]: reads brindlex.ctl and prints the links' status; takes no lock and
/// writes nothing, not even the log. The exit code.
int show_status(EchoRun& run, const std::vector<std::string>& argv) {
  const std::string usage = "Usage: brindlex S [<address>]\n";
  if (argv.size() > 3) {
    dos_print_error("brindlex S takes at most one word, the address of a link.\n" + usage);
    return 2;
  }
  run.base.source.config_limit = dos_read_limit(config_file_limit);
  if (read_configuration(run.base) != FileRead::read) {
    dos_print_failure("brindlex S: brindlex.ctl cannot be read (brindlex C tells why) !\n");
    return 2;
  }
  for (const std::string& text : run.base.settings.aka_texts)
    run.base.aka_list.push_back(parse_address(text, FidoAddress{2, 0, 0, 0}));
  if (run.base.aka_list.empty()) {
    dos_print_failure("brindlex S: brindlex.ctl gives no own address !\n");
    return 2;
  }
  FidoAddress link;
  if (argv.size() == 3 && !parse_shell_address(argv[2], run.base.aka_list.front(), link)) {
    dos_print_error("brindlex S: " + log_safe(argv[2]) +
                    " is not the address of a link (zone:net/node, or net/node in the main "
                    "address's zone, with .point for a point).\n" + usage);
    return 2;
  }
  dos_print("\n");
  print_link_status(run, argv.size() == 3 ? &link : nullptr);
  return 0;
}

/// The options before the verb, taken off the command line.
struct CommandLine {
  std::vector<std::string> argv;  ///< the program's path, then the verb and its arguments
  std::string node_dir;           ///< -d DIR, --node DIR, --node=DIR ("" : the current one)
  bool any_user = false;          ///< --any-user: runs as a user who does not own the node
  std::string error;              ///< what is wrong with the options, "" when nothing
};

CommandLine parse_options(const std::vector<std::string>& argv) {
  CommandLine line;
  std::size_t i = 1;
  for (; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    if (word == "--any-user") {
      line.any_user = true;
    } else if (word == "-d" || word == "--node") {
      if (i + 1 >= argv.size() || argv[i + 1].empty()) {
        line.error = "The option " + word + " needs the node directory !";
        break;
      }
      line.node_dir = argv[++i];
    } else if (word.rfind("--node=", 0) == 0 && word.size() > 7) {
      line.node_dir = word.substr(7);
    } else {
      break;
    }
  }
  if (!argv.empty()) line.argv.push_back(argv.front());
  line.argv.insert(line.argv.end(), argv.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min(i, argv.size())),
                   argv.end());
  return line;
}

/// The command line as written after the program, each word quoted when it needs it.
std::string shown_arguments(const std::vector<std::string>& argv) {
  std::string text;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] == "--any-user") continue;
    const bool plain = !argv[i].empty() &&
                       argv[i].find_first_of(" \t'\"\\$`") == std::string::npos;
    text += " " + (plain ? log_safe(argv[i]) : "'" + log_safe(argv[i]) + "'");
  }
  return text;
}

/// False (the reason shown, nothing written) when this run's user does not own the node
/// directory: files it made would lock the owner's runs out.
bool run_by_owner(const std::vector<std::string>& argv) {
  DosUser owner;
  if (!dos_current_directory_owner(owner)) {
    dos_print_failure("The node directory cannot be looked at (" + dos_error_text() + ") !\n");
    return false;
  }
  const DosUser me = dos_effective_user();
  if (me.id == owner.id) return true;
  dos_print_failure("The node directory belongs to " + log_safe(owner.name) + ", this run is " +
                    log_safe(me.name) + "'s: every brindlex of a node runs as its owner, "
                    "for example runuser -u " + log_safe(owner.name) + " -- brindlex" +
                    shown_arguments(argv) + " (or give --any-user) !\n");
  return false;
}

int run_verbs(EchoRun& run, AppRun& app, const std::vector<std::string>& full_argv) {
  const CommandLine line = parse_options(full_argv);
  if (!line.error.empty()) {
    dos_print_failure(line.error + "\n");
    return 2;
  }
  // Before anything is read: the lock, the log and every relative path follow.
  if (!line.node_dir.empty() && !dos_enter_directory(line.node_dir)) {
    dos_print_failure("The node directory " + log_safe(line.node_dir) + " cannot be entered (" +
                      dos_error_text() + ") !\n");
    return 2;
  }
  const std::vector<std::string>& argv = line.argv;
  if (asks_version(argv)) {
    dos_print("brindlex " + program_version + " " + edition_tag + "\n");
    return 0;
  }
  // Before the first file is written; the check writes nothing, the help looks at no node.
  if (const char letter = verb_letter(argv);
      letter != 0 && letter != 'C' && letter != 'S' && !line.any_user && !run_by_owner(full_argv))
    return 2;
  run.netmail.robot_names = "brindlex/zodidi/filemgr";
  run.base.aka_list.clear();
  GlobalSettings& s = run.base.settings;
  s.home_dir = dos_home_dir("brindlex.msg");
  run.base.env = read_run_settings();

  print_banner();
  dos_print("\nReading 'Brindlex.Msg'...\n");
  if (!load_catalogue(run.base, "brindlex.msg")) {
    // The check and the status write nothing, not even the log.
    if (verb_letter(argv) == 'C' || verb_letter(argv) == 'S')
      dos_print_failure("Error reading 'Brindlex.Msg' !\n");
    else
      log_text(run.base, "Error reading 'Brindlex.Msg' !");
    return 2;
  }
  s.warning_text = cut_text(message_text(run.base, "WARNING"), warning_capacity);

  default_node_directories(s, true);
  if (verb_letter(argv) == 'C') return check_node(run, line.any_user);
  if (verb_letter(argv) == 'W') return ledger_verb(run, {argv.begin() + 2, argv.end()});
  if (verb_letter(argv) == 'S') return show_status(run, argv);
  const Verb* verb = verb_of(argv);
  if (verb == nullptr) return give_help(run);

  const std::vector<std::string> args(argv.begin() + std::min<std::size_t>(argv.size(), 2),
                                      argv.end());
  if (const std::string error = usage_error(verb->letter, args); !error.empty()) {
    dos_print_error(error);
    return 2;
  }
  // A wrong word ends the run before anything is done; it is logged once the log is known.
  const std::string args_problem = verb->args_problem ? verb->args_problem(args) : "";

  // One run per node: the hatch takes the lock once it begins to write, the others now.
  if (!verb->asks_first && !hold_node_lock(run.base, app)) return 2;
  if (!set_up(run)) return 2;
  if (!args_problem.empty()) {
    log_text(run.base, args_problem + " Nothing is done.");
    return 2;
  }

  // A run that was killed left temporary files; with the lock held, every one is stale.
  if (app.last_run_unfinished) remove_stale_temps(run);
  // Lines left queued for a busy link go out before anything new is sent.
  if (!verb->asks_first) {
    deliver_queued_lines(run);
    dos_print("\n");
  }
  log_message(run, verb->handle);
  if (const RunStep step = verb->work(run, app, args); step != RunStep::go_on) {
    ledger_append(run);
    send_sysop_note(run.netmail);
    return exit_code(step);
  }
  const int code = end_run(run, app);
  if (verb->letter == 'R') return show_shell_replies(run, app, code);
  return app.verb_failed ? 2 : code;
}

}  // namespace

int run_brindlex(EchoRun& run, const std::vector<std::string>& argv) {
  try {
    AppRun app;
    const int code = run_verbs(run, app, argv);
    release_node_lock(app);
    return code;
  } catch (const std::bad_alloc&) {
    fatal_out_of_memory(run.base);
  }
}

int run_brindlex(const std::vector<std::string>& argv) {
  RunRecords records;
  return run_brindlex(records.echo, argv);
}
