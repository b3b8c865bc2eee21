// The order of a traced run's operations: nothing that a run's work replaces (an inbound TIC, a
// robot request) is deleted before everything the run wrote so far has been flushed, and every
// record of an accepted TIC is on the disk before its file moves.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/e2e/crash_node.h"

namespace {

using namespace crash_e2e;

struct Op {
  long long n = 0;
  std::string kind;
  std::string path;  ///< relative to the node directory
};

std::vector<Op> parse_trace(const std::string& trace, const std::string& node_dir) {
  std::vector<Op> ops;
  for (const std::string& line : lines_of(trace)) {
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos) continue;
    Op op;
    op.n = std::atoll(line.c_str());
    op.kind = line.substr(first + 1, second - first - 1);
    op.path = line.substr(second + 1);
    if (op.path.compare(0, node_dir.size() + 1, node_dir + "/") == 0)
      op.path = op.path.substr(node_dir.size() + 1);
    else if (op.path == node_dir)
      op.path = ".";
    ops.push_back(op);
  }
  return ops;
}

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

/// True for the flushes of a whole file system (the batch flush). The atomic replace also
/// flushes the one temporary file it wrote and then the directory it renamed it into; those
/// cover only that file and name, so they do not count here.
bool whole_flush(const std::vector<Op>& ops, std::size_t i) {
  if (ops[i].kind != "flush") return false;
  if (i == 0) return true;
  const Op& before = ops[i - 1];
  if (before.kind == "write" && before.path == ops[i].path) return false;  // fsync of a file
  if (before.kind == "rename" && parent_of(before.path) == ops[i].path) return false;
  return true;
}

/// Operations whose result must be on disk before what it replaces goes. Left out: the log,
/// appended line by line, and the lock file, which only names the run holding it.
bool guarded_change(const Op& op) {
  if (op.kind != "create" && op.kind != "write" && op.kind != "rename" && op.kind != "mkdir" &&
      op.kind != "truncate")
    return false;
  return op.path != "brindlex.log" && op.path != ".brindlex.lock";
}

/// The problems of the delete at index `d`: every guarded change before it has a whole flush
/// between it and the delete.
std::vector<std::string> unflushed_before(const std::vector<Op>& ops, std::size_t d) {
  std::size_t last_flush = ops.size();
  for (std::size_t i = 0; i < d; ++i)
    if (whole_flush(ops, i)) last_flush = i;
  std::vector<std::string> problems;
  for (std::size_t i = 0; i < d; ++i)
    if (guarded_change(ops[i]) && (last_flush == ops.size() || i > last_flush))
      problems.push_back("delete " + ops[d].path + " (op " + std::to_string(ops[d].n) +
                         ") before the " + ops[i].kind + " of " + ops[i].path + " (op " +
                         std::to_string(ops[i].n) + ") was flushed");
  return problems;
}

bool inbound_tic(const std::string& path) {
  const std::string u = upper(path);
  return u.compare(0, 3, "IN/") == 0 && u.find('/', 3) == std::string::npos && u.size() > 7 &&
         u.compare(u.size() - 4, 4, ".TIC") == 0;
}

std::string road_name(const testing::TestParamInfo<Road>& row) {
  return row.param == Road::attach ? "FileAttach" : "Outbound";
}

class FlushOrder : public testing::TestWithParam<Road> {
 protected:
  std::vector<Op> traced_run() {
    const std::string trace = node.dir / "trace";
    const ProgramResult r = node.run({{"BRINDLEX_FAULT_TRACE", trace}});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(broken_guarantees(node), std::vector<std::string>{}) << r.out;
    return parse_trace(read_file(trace), node.dir.path);
  }

  CrashNode node{GetParam()};
};

TEST_P(FlushOrder, InboundTicsAndRequestsAreDeletedOnlyAfterAFlush) {
  const std::vector<Op> ops = traced_run();
  std::set<std::string> deleted_tics;
  bool request_deleted = false;
  std::vector<std::string> problems;
  for (std::size_t d = 0; d < ops.size(); ++d) {
    if (ops[d].kind != "delete") continue;
    const bool tic = inbound_tic(ops[d].path);
    const bool request = ops[d].path == "NETMAIL/2.MSG";
    if (!tic && !request) continue;
    if (tic) deleted_tics.insert(upper(ops[d].path));
    if (request) request_deleted = true;
    for (const std::string& p : unflushed_before(ops, d)) problems.push_back(p);
  }
  EXPECT_EQ(problems, std::vector<std::string>{});
  EXPECT_EQ(deleted_tics, (std::set<std::string>{"IN/T1.TIC", "IN/T2.TIC", "IN/T3.TIC"}));
  EXPECT_TRUE(request_deleted) << "the request NETMAIL/2.MSG was never deleted";
}

TEST_P(FlushOrder, TheRecordOfEachTicIsFlushedBeforeItsFileMoves) {
  const std::vector<Op> ops = traced_run();
  // The TICs of the batch share the record file named after the first; the record of each is
  // the write that puts it there, in the order they are taken in.
  const std::string record_file = "TICS/T1.TIC.bxr";
  const struct {
    int write;  // the how-manieth write to the record file
    std::string file;
  } rows[] = {{1, "NODE.ZIP"}, {2, "SOFT.ZIP"}, {3, "NEW.ZIP"}};
  for (const auto& row : rows) {
    std::size_t recorded = ops.size(), moved = ops.size();
    int writes = 0;
    for (std::size_t i = 0; i < ops.size(); ++i) {
      const Op& op = ops[i];
      if (op.kind == "write" && op.path == record_file && ++writes == row.write) recorded = i;
      if (op.kind != "rename") continue;
      const std::string& p = op.path;
      if (moved == ops.size() && p.size() > row.file.size() + 1 &&
          p.compare(p.size() - row.file.size() - 1, std::string::npos, "/" + row.file) == 0 &&
          p.compare(0, 3, "IN/") != 0)
        moved = i;
    }
    ASSERT_LT(recorded, ops.size()) << "no record of " << row.file << " was made";
    ASSERT_LT(moved, ops.size()) << row.file << " never moved out of the inbound";
    bool flushed = false;
    for (std::size_t i = recorded + 1; i < moved; ++i) flushed = flushed || whole_flush(ops, i);
    EXPECT_LT(recorded, moved) << row.file << " moved before its record was made";
    EXPECT_TRUE(flushed) << row.file << " (op " << ops[moved].n << ") moved before its record "
                         << "(op " << ops[recorded].n << ") was flushed";
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, FlushOrder, testing::Values(Road::attach, Road::outbound),
                         road_name);

}  // namespace
