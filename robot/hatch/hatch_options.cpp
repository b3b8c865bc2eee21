#include "robot/hatch/hatch_options.h"

#include "robot/core/text.h"

namespace {

/// True for a word that is meant as an option ("-" alone is a name).
bool is_option_word(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

}  // namespace

std::string parse_hatch_options(const std::vector<std::string>& args, HatchOptions& options) {
  options = HatchOptions{};
  std::vector<std::string> words;     // the words that are no option
  std::vector<std::string> answered;  // options that only a scripted hatch takes
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (!is_option_word(word)) {
      words.push_back(word);
      continue;
    }
    std::string name = word;
    std::string value;
    bool has_value = false;
    if (const std::size_t eq = word.find('='); eq != std::string::npos) {
      name = word.substr(0, eq);
      value = word.substr(eq + 1);
      has_value = true;
    }
    const bool takes_value =
        name == "--area" || name == "--desc" || name == "--ldesc" || name == "--replaces";
    const bool is_flag = name == "--later" || name == "--keep" || name == "--no-files-bbs";
    if (!takes_value && !is_flag) return "Unknown hatch option " + log_safe(word) + ".";
    if (is_flag && has_value) return "The hatch option " + log_safe(name) + " takes no value.";
    if (takes_value && !has_value) {
      // The next word is the value, unless it is missing or is itself an option.
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0)
        return "The hatch option " + name + " needs a value.";
      value = args[++i];
    }
    if (name != "--area") answered.push_back(name);
    if (name == "--area") {
      options.area = value;
      options.scripted = true;
    } else if (name == "--desc") {
      options.desc_from_diz = equal_ignore_case(value, "@DIZ");
      options.desc = options.desc_from_diz ? std::string() : value;
    } else if (name == "--ldesc") {
      options.ldesc.push_back(value);
      options.ldesc_given = true;
    } else if (name == "--replaces") {
      options.replaces = value;
    } else if (name == "--later") {
      options.later = true;
    } else if (name == "--keep") {
      options.keep = true;
    } else {
      options.no_files_bbs = true;
    }
  }
  if (!words.empty()) options.file = words.front();
  if (!options.scripted) {
    // The dialogue asks every question itself; further words are ignored as they always were.
    if (!answered.empty()) return "The hatch option " + answered.front() + " needs --area.";
    return "";
  }
  if (options.area.empty()) return "The hatch option --area needs a value.";
  if (options.file.empty()) return "A hatch with --area needs the file to hatch.";
  // A text given without quotes falls apart into words; one of them would be lost.
  if (words.size() > 1)
    return "Unexpected word " + log_safe(words[1]) + " after the file to hatch.";
  return "";
}
