// A temporary node for the hatch tests: drive C: is the node directory, the catalogue's hatch
// texts are their handles in brackets ("[MOVEDEST? %s %s]"), and the dialogue's answers are
// fed one per line.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/toss_node.h"

namespace hatch_e2e {


/// NODELIST sends to 2:5020/1, /2 and /4 (not to the sleeping /3); QUIET has links only in the
/// other lists; BIGFILES passes files on only.
inline const std::string hatch_areas =
    "Echo NODELIST\n"
    "Desc Nodelists of the zone\n"
    "Path C:\\Files\\Nodelist\\\n"
    "Rw 2:5020/1\n"
    "Rw 2:5020/2\n"
    "Ro 2:5020/4\n"
    "Sleeping 2:5020/3\n"
    "Echo QUIET\n"
    "Desc Only sleeping and guest links\n"
    "Path C:\\Files\\Quiet\\\n"
    "Sleeping 2:5020/3\n"
    "Guest 2:5020/5\n"
    "Inactive 2:5020/2\n"
    "Transit BIGFILES\n"
    "Desc Large files passed on\n"
    "Rw 2:5020/2\n"
    "Ro 2:5020/4\n";

/// The shipped catalogue with the hatch texts in front, so that they are found first.
inline std::string tagged_hatch_catalogue() {
  const std::string shipped = read_file(source_dir() + "/data/brindlex.msg");
  const std::size_t first_line_end = shipped.find('\n') + 1;
  return shipped.substr(0, first_line_end) +
         read_file(source_dir() + "/tests/fixtures/hatch/hatch_texts.msg") +
         shipped.substr(first_line_end);
}

/// The answers, one per line.
inline std::string answers(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

/// Every value of a TIC keyword, in order ("File" -> {"FOO.ZIP"}).
inline std::vector<std::string> tic_values(const std::string& tic_text, const std::string& key) {
  std::vector<std::string> values;
  for (const std::string& line : lines_of(tic_text))
    if (line.rfind(key + " ", 0) == 0) values.push_back(line.substr(key.size() + 1));
  return values;
}

/// The one value of a TIC keyword, "<none>" when it is missing.
inline std::string tic_value(const std::string& tic_text, const std::string& key) {
  std::vector<std::string> values = tic_values(tic_text, key);
  return values.empty() ? std::string("<none>") : values.front();
}

/// True when the parts appear in `text` in this order.
inline bool in_order(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t from = 0;
  for (const std::string& part : parts) {
    std::size_t at = text.find(part, from);
    if (at == std::string::npos) return false;
    from = at + part.size();
  }
  return true;
}

struct HatchNode : toss_e2e::TossNode {
  HatchNode() {
    areas = hatch_areas;
    env = {{"BRINDLEX_DRIVES", "C=" + dir.path}};
    write_file(dir / "home/brindlex.msg", tagged_hatch_catalogue());
    make_dirs(dir / "UP");
  }

  /// Runs "brindlex <args>" with the answers on standard input.
  ProgramResult hatch(const std::vector<std::string>& args, const std::string& input) const {
    ProgramRun r;
    r.program = brindlex_path();
    r.args = args;
    r.cwd = dir.path;
    r.input = input;
    r.env = {{"BRINDLEX_HOME", dir / "home"}};
    r.env.insert(r.env.end(), env.begin(), env.end());
    return run_program(r);
  }

  /// The TIC written for 2:5020/<node>, or "".
  std::string tic_for(const std::string& to) const {
    for (const std::string& name : list("TICS")) {
      std::string text = read_file(dir / ("TICS/" + name));
      if (tic_value(text, "To") == to) return text;
    }
    return "";
  }

  /// The node numbers of net 5020 that got a file attach, each once, in order.
  std::vector<int> attached_nodes() const {
    std::vector<int> nodes;
    for (const toss_e2e::Mail& m : mails())
      if ((m.header.Attribute & attribute_file_attached) != 0 &&
          (nodes.empty() || nodes.back() != m.header.destNode))
        nodes.push_back(m.header.destNode);
    return nodes;
  }
};

}  // namespace hatch_e2e
