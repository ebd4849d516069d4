// What children inherit, through whole jobs: while the tool holds descriptors
// of every kind open without close-on-exec, each of the three children still
// gets standard input, output and error and nothing else.
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/unique_fd.h"
#include "engine/trial/outcome.h"
#include "tests/support/test_support.h"
#include "tests/support/timed_job.h"

namespace vesk {
namespace {

using test::Fixture;
using test::ReadFile;
using test::ScratchNamesIn;
using test::TempDir;
using test::TimedJob;

// The descriptors among 0, 1 and 2 that this process has open, one a line, as
// the list_fds fixture writes them.
std::string StandardDescriptors() {
  std::string list;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) list += std::to_string(fd) + "\n";
  }
  return list;
}

struct Row {
  const char* name;
  const char* gen;
  const char* prog1;
  const char* prog2;
  Outcome outcome;
  std::size_t listsLeft;  // renamed answers that hold a list
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class InheritedDescriptorsTest : public ::testing::TestWithParam<Row> {};

TEST_P(InheritedDescriptorsTest, ChildrenGetOnlyTheStandardThree) {
  const Row& row = GetParam();
  TempDir dir;
  // Open without close-on-exec: a file, a pipe, a socket pair, an event
  // counter, and a copy of standard output far up the table.
  std::vector<UniqueFd> held;
  held.emplace_back(::open((dir / "held.txt").c_str(), O_WRONLY | O_CREAT, 0600));
  int pipeFds[2], socketFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, socketFds), 0);
  for (const int fd : {pipeFds[0], pipeFds[1], socketFds[0], socketFds[1]}) held.emplace_back(fd);
  held.emplace_back(::eventfd(0, 0));
  held.emplace_back(::fcntl(1, F_DUPFD, 200));
  for (const UniqueFd& fd : held) ASSERT_TRUE(fd);

  TimedJob job(dir.path());
  JobRecord& record = job.Record();
  test::UseFixtures(record, row.gen, row.prog1, row.prog2);
  // The renamed answers are read as the next step is shown, while the
  // worker waits for it: program 1's as program 2 starts, both as they are
  // compared. Agreeing programs are halted then.
  std::vector<std::string> lists;
  job.onStatus = [&](const std::string& status, int) {
    if (status != "Running Program 2" && status != "Comparing Difference") return;
    lists.clear();
    for (const std::string& answer : ScratchNamesIn(dir.path()))
      lists.push_back(ReadFile(dir / answer));
    if (status == "Comparing Difference") job.Halt();
  };
  job.Start();
  ASSERT_TRUE(job.WaitForEnd());
  EXPECT_EQ(job.FinalOutcome(), row.outcome) << OutcomeMessage(job.FinalOutcome());

  ASSERT_EQ(lists.size(), row.listsLeft);
  for (const std::string& list : lists) EXPECT_EQ(list, StandardDescriptors());
}

INSTANTIATE_TEST_SUITE_P(
    Children, InheritedDescriptorsTest,
    ::testing::Values(
        // The generator's list is the input, which program 1 copies.
        Row{"Generator", "list_fds_gen", "copy", "silent", Outcome::kProg2NoOutput, 1},
        Row{"Program1", "gen", "list_fds", "silent", Outcome::kProg2NoOutput, 1},
        Row{"BothPrograms", "gen", "list_fds", "list_fds", Outcome::kAborted, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk
