/*
 * Turns the costs gathered for a job's programs into text, as an aligned table or as key=value
 * lines. Both forms walk the list that Programs builds, so they agree on which programs appear, in
 * what order and under which name.
 */
#include "engine/setup/cost_report.h"

#include <cstdio>
#include <utility>

#include "engine/trial/job_programs.h"

namespace vesk {
namespace {

// The programs that ran, in the role table's order, with the names both
// forms use (ProgramRoleNames::costName).
std::vector<std::pair<const char*, const ProgramCost*>> Programs(const CostSnapshot& costs) {
  std::vector<std::pair<const char*, const ProgramCost*>> programs;
  for (const ProgramRoleNames& names : kProgramRoles) {
    const ProgramCost* cost = costs.Of(names.role);
    // A role without a cost record, or whose program never ran, is left out of both forms.
    if (cost != nullptr && cost->runs > 0) programs.emplace_back(names.costName, cost);
  }
  return programs;
}

}  // namespace

std::string CostTable(const CostSnapshot& costs) {
  std::string table = "program        runs    max CPU   mean CPU  max memory\n";
  for (const auto& [name, cost] : Programs(costs)) {
    char row[160];
    // Memory is kept in KiB and shown here in MiB, so 3277 KiB reads as 3.2 MiB.
    std::snprintf(row, sizeof row, "%-10s %8lld %7lld ms %7.1f ms %7.1f MiB\n", name,
                  static_cast<long long>(cost->runs), static_cast<long long>(cost->maxCpuMillis),
                  cost->MeanCpuMillis(), static_cast<double>(cost->maxMemoryKiB) / 1024.0);
    table += row;
  }
  return table;
}

std::vector<std::string> CostLines(const CostSnapshot& costs) {
  std::vector<std::string> lines;
  for (const auto& [name, cost] : Programs(costs)) {
    char line[200];
    // Unlike a table row, a line carries no newline, and its memory stays in whole KiB.
    std::snprintf(line, sizeof line,
                  "stats: %s runs=%lld max_cpu_ms=%lld mean_cpu_ms=%.2f max_memory_kib=%lld", name,
                  static_cast<long long>(cost->runs), static_cast<long long>(cost->maxCpuMillis),
                  cost->MeanCpuMillis(), static_cast<long long>(cost->maxMemoryKiB));
    lines.emplace_back(line);
  }
  return lines;
}

}  // namespace vesk
