/*
 * Reads the report files one by one, sums those that could be read, and prints the sum as lines of
 * plain text. Problems go to standard error, so standard output holds only the result, with the
 * headline as its last line.
 */
#include "cli/report_command.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "engine/setup/report_sum.h"

namespace vesk::cli {

int ReportCommand(const ReportOptions& options) {
  std::vector<ShardReport> reports;
  bool unreadable = false;
  for (const std::string& file : options.files) {
    std::string error;
    if (std::optional<ShardReport> report = ReadShardReport(file, error)) {
      reports.push_back(std::move(*report));
    } else {
      std::cerr << "Error:" << error << std::endl;
      // Remembered rather than returned at once, so the remaining files are still read and summed.
      unreadable = true;
    }
  }
  const ReportSum sum = SumReports(reports);
  for (const ReportSum::LeftOut& left : sum.leftOut)
    std::cerr << "Error:" << left.report->file << " is left out: " << left.why << std::endl;
  std::cout << "reports: " << sum.reports << '\n' << "trials: " << sum.trials << '\n';
  char rate[32];
  // Rounds to one decimal, so 12.34 prints as 12.3; snprintf cuts a longer text to fit the buffer.
  std::snprintf(rate, sizeof rate, "%.1f", sum.trialsPerSecond);
  std::cout << "trials per second: " << rate << '\n';
  for (const auto& [outcome, count] : sum.outcomes)
    std::cout << "outcome: " << count << ' ' << outcome << '\n';
  if (!sum.missingShards.empty()) {
    std::cout << "shards without a report:";
    for (const std::int64_t shard : sum.missingShards) std::cout << ' ' << shard;
    std::cout << '\n';
  }
  if (const ShardReport* failure = sum.firstFailure) {
    std::cout << "failing report: " << failure->file << '\n';
    if (!failure->caseSaved.empty())
      std::cout << "case saved: " << SavedCaseFromHere(*failure) << '\n';
    if (failure->failingSeed) {
      std::cout << "repeat: " << RepeatCommand(*failure) << '\n';
      std::cout << "seed: " << *failure->failingSeed << '\n';
    }
  }
  std::cout << sum.headline << std::endl;
  // A report that cannot be read may hide a failure: no success then.
  if (unreadable && sum.firstFailure == nullptr) return kExitCannotRun;
  // A failure that was found keeps the sum's own status, even when another file could not be read.
  return sum.exitStatus;
}

}  // namespace vesk::cli
