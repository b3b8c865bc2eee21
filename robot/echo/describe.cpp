/*
 * Builds the entry of a received file for its area's description list and appends it. The text
 * comes from the first source in a configured order of letters that yields one: the TIC's short or
 * long description, or a FILE_ID.DIZ that an external script takes out of the archive. Text from
 * outside has its control bytes masked before it gets into an entry. Two further functions check a
 * listed name and split a list line into name and description.
 */
#include "robot/echo/describe.h"

#include <set>
#include <vector>

#include "robot/core/catalogue.h"
#include "robot/core/log.h"
#include "robot/echo/echo_run.h"
#include "robot/platform/dos.h"

namespace {

/// Bytes of FILE_ID.DIZ that are used.
constexpr std::size_t file_id_limit = 2500;
/// A FILE_ID.DIZ larger than this is no description.
constexpr long long file_id_largest = 64 * 1024;
/// Letters of a description order that are looked at.
constexpr std::size_t order_letters = 9;

const char* const file_id_name = "FILE_ID.DIZ";

/// Appends the lines to the entry: the first behind the head, each further one behind "\n+";
/// each keeps to the 127 characters of a text line.
void append_lines(std::string& entry, const TextList& lines) {
  // {"A", "B"} becomes "A\n+B"; the line end behind the last line is left to the caller.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) entry += "\n+";
    entry += shown_description(cut_text(lines[i], text_line_capacity));
  }
}

/// Why a script's run gives no description, or "" when it may give one.
std::string stopped_script_reason(const DosRunOutcome& outcome, const DosRunLimits& limits) {
  std::string why;
  switch (outcome.end) {
    case DosRunEnd::timed_out:
      why = "it ran for more than ";
      append_decimal(why, limits.seconds);
      why += " s and was stopped";
      break;
    case DosRunEnd::file_too_large:
      why = "it was stopped by a file size limit";
      break;
    case DosRunEnd::killed:
      why = "it was ended by signal ";
      // A status above 128 carries the signal number on top of 128: 137 is reported as signal 9.
      append_decimal(why, outcome.status - 128);
      break;
    case DosRunEnd::exited:
      break;
  }
  return why;
}

/// "%-12s [00] " for the file name; a longer name is written whole.
std::string entry_head(const std::string& file) {
  // "FILE1.ZIP" has 9 characters and gets 3 blanks, so the "[00]" of names up to 12 characters
  // stands in one column.
  std::string head = file;
  if (head.size() < 12) head.append(12 - head.size(), ' ');
  return head + " [00] ";
}

}  // namespace

// Appends to `lines` and reports no failure: a caller sees by an empty list that nothing was
// taken. `archive_path` is changed as well, its extension going to upper case, and a path without
// a dot runs no script.
void extract_file_id_diz(EchoRun& run, const std::string& prefix, std::string& archive_path,
                         TextList& lines) {
  std::size_t dot = archive_path.find('.');
  if (dot == std::string::npos) return;
  archive_path = archive_path.substr(0, dot + 1) + upper_ascii(archive_path.substr(dot + 1));
  const std::string extension = archive_path.substr(dot + 1);

  const std::string script = run.base.settings.home_dir + prefix + "_ID.BAT";
  // A missing unpack script is said once per run, not once a file.
  if (!dos_file_exists(script) && run.unpack_scripts_missing.insert(script).second)
    log_text(run.base, prefix + "_ID.BAT is missing in " + run.base.settings.home_dir +
                           ": no FILE_ID.DIZ is taken from archives");

  std::vector<DosWord> words;
  words.push_back({script, true});
  words.push_back({archive_path, true});
  words.push_back({extension, false});
  flush_log(run.base);  // the script may write to the log as well
  const DosRunLimits& limits = run.base.env.unpack_limits;
  const DosRunOutcome outcome = dos_run_limited(words, false, limits);

  std::string refused = stopped_script_reason(outcome, limits);
  if (!refused.empty()) {
    // A script that was stopped may have left half a FILE_ID.DIZ, so its output is not read even
    // when it exists.
    refused = prefix + "_ID.BAT gave no description of " + archive_path + ": " + refused;
  } else if (dos_file_length(file_id_name) > file_id_largest) {
    refused = "FILE_ID.DIZ of " + archive_path + " is larger than ";
    append_decimal(refused, file_id_largest);
    refused += " bytes: not taken";
  }
  std::string text;
  if (!refused.empty()) {
    log_text(run.base, log_safe(refused));
  } else if (dos_read_file(file_id_name, true, file_id_limit, text)) {
    // The loop takes only lines that end in '\n'. Text cut at the byte limit, or a last line
    // without its end, would lose its tail without this.
    if (text.empty() || text.back() != '\n') text += '\n';
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
      append_text_line(lines, shown_description(text.substr(start, end - start)));
      start = end + 1;
    }
  }
  // Done after refusals too: a file left here would be read as the description of the next archive
  // whose script produces none.
  dos_delete(file_id_name);
}

std::string shown_description(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Where char is signed, bytes from 128 up would be negative and count as below 32; the cast
    // keeps national letters from turning into '?'.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 32 && c != '\t') || byte == 127) c = '?';
  }
  return out;
}

std::string description_list_name(const AreaRecord& area) {
  return area.files_bbs.empty() ? std::string("FILES.BBS") : area.files_bbs;
}

// Refuses names that could point outside the directory they are joined to: parent steps,
// separators and drive colons. "A..B" is refused as well, while blanks are allowed.
bool plain_listed_name(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
  return true;
}

// "FILE1.ZIP    [00] Text" gives the name "FILE1.ZIP" and the description "[00] Text". On false,
// `name` and `description` keep what they held; a line with a name alone gives true and an empty
// description.
bool description_entry(const std::string& line, std::string& name, std::string& description) {
  if (line.empty() || line[0] == ' ' || line[0] == '\t' || line[0] == ';' || line[0] == '-' ||
      line[0] == '>' || line[0] == '|')
    return false;
  const std::size_t end = line.find_first_of(" \t");
  name = line.substr(0, end);
  description.clear();
  if (end != std::string::npos) {
    const std::size_t begin = line.find_first_not_of(" \t", end);
    if (begin != std::string::npos) description = line.substr(begin);
  }
  return true;
}

// False means only that the list could not be written; an order that asks for no entry gives true.
bool add_description(EchoRun& run, const TicRecord& tic, const std::string& area_dir,
                     const AreaRecord& area) {
  const std::string archive_path = area_dir + tic.file;
  std::string entry = entry_head(tic.file);
  const std::string list_path =
      area_dir + description_list_name(area);
  // The area's own order replaces the general one entirely. With "LFD" the long description is
  // tried first, then the archive, then the short description.
  const std::string order = upper_ascii(
      cut_text(area.add_comment.empty() ? run.base.settings.comment_sources : area.add_comment,
               order_letters));

  bool found = false;
  for (std::size_t i = 0; i < order.size() && !found; ++i) {
    switch (order[i]) {
      case 'D':
        // Ends the search even when the TIC's description is empty, so letters behind a D are
        // never reached.
        entry += shown_description(tic.desc);
        found = true;
        break;
      case 'L':
        if (!tic.ldesc.empty()) {
          append_lines(entry, tic.ldesc);
          found = true;
        }
        break;
      case 'F': {
        TextList file_id;
        // A copy, because the extraction rewrites the extension in the path it is given.
        std::string path = archive_path;
        extract_file_id_diz(run, "FIX", path, file_id);
        if (!file_id.empty()) {
          append_lines(entry, file_id);
          found = true;
        }
        break;
      }
      case 'N':
        // Leaves without an entry, but only if no earlier letter gave a text: "LN" lists just the
        // files that have a long description.
        return true;
      default:
        break;
    }
  }
  // Also reached when no letter gave a text; the file is then listed with its name and "[00]"
  // alone.
  entry += '\n';

  if (!dos_append_file(list_path, entry, true)) {
    log_text(run.base, "Error writing description list " + list_path + " !");
    return false;
  }
  log_text(run.base, message_text(run.base, "ADDINGDESC", {list_path}));
  return true;
}
