#include "engine/trial/sanitizer_report.h"

#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

#include "engine/base/whole_files.h"
#include "engine/trial/job_programs.h"

namespace vesk {
namespace {

// The lines of a sanitizer's report that say what it found: the first few
// with words in them (not the rules of "=" around it), each cut short.
std::vector<std::string> ReportLines(const std::string& report) {
  constexpr std::size_t kLines = 3;
  constexpr std::size_t kWidth = 200;
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < report.size() && lines.size() < kLines) {
    std::size_t end = report.find('\n', at);
    if (end == std::string::npos) end = report.size();
    std::string line = report.substr(at, end - at);
    at = end + 1;
    if (line.find_first_not_of("= \t\r") == std::string::npos) continue;
    if (line.size() > kWidth) line = line.substr(0, kWidth) + "...";
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

void TakeSanitizerReport(const std::string& log, pid_t pid, ProgramRun& run) {
  const std::string path = log + "." + std::to_string(pid);
  const std::string report = ReadFirstBytes(path, 16 * 1024);
  std::remove(path.c_str());
  run.endedBySanitizer = run.exit.exited && run.exit.exitStatus == kSanitizerExitStatus;
  if (run.endedBySanitizer) run.sanitizerReport = ReportLines(report);
}

}  // namespace vesk
