/*
 * Writes a job's cost snapshot as text, either an aligned table or key=value lines. Both forms
 * walk the same filtered list, so they name the same programs in the same order and leave out
 * those that never ran.
 */
#include "engine/setup/cost_report.h"

#include <cstdio>
#include <utility>

namespace vesk {
namespace {

// The programs in the order they run, with the names both forms use.
std::vector<std::pair<const char*, const ProgramCost*>> Programs(const CostSnapshot& costs) {
  // The entries point into costs, so the list must not outlive it.
  std::vector<std::pair<const char*, const ProgramCost*>> programs;
  const std::pair<const char*, const ProgramCost*> all[] = {{"generator", &costs.generator},
                                                            {"program1", &costs.program1},
                                                            {"program2", &costs.program2},
                                                            {"checker", &costs.checker}};
  for (const auto& program : all) {
    if (program.second->runs > 0) programs.push_back(program);
  }
  return programs;
}

}  // namespace

std::string CostTable(const CostSnapshot& costs) {
  // When nothing ran, the table is this heading alone, while CostLines returns no lines.
  std::string table = "program        runs    max CPU   mean CPU  max memory\n";
  for (const auto& [name, cost] : Programs(costs)) {
    char row[160];
    // Memory is turned from KiB into MiB here: 3456 KiB prints as 3.4 MiB.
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
    // Memory stays in whole KiB, and no newline is added.
    std::snprintf(line, sizeof line,
                  "stats: %s runs=%lld max_cpu_ms=%lld mean_cpu_ms=%.2f max_memory_kib=%lld", name,
                  static_cast<long long>(cost->runs), static_cast<long long>(cost->maxCpuMillis),
                  cost->MeanCpuMillis(), static_cast<long long>(cost->maxMemoryKiB));
    lines.emplace_back(line);
  }
  return lines;
}

}  // namespace vesk
