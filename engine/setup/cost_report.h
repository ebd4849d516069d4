// What each program of a job cost, written for people and for scripts.
#pragma once

#include <string>
#include <vector>

#include "engine/trial/program_costs.h"

namespace vesk {

// A table for people, one row per program that ran:
//   program     runs   max CPU  mean CPU  max memory
//   generator     23      1 ms    0.4 ms     3.2 MiB
std::string CostTable(const CostSnapshot& costs);

// One line per program that ran, for scripts:
//   stats: program1 runs=23 max_cpu_ms=4 mean_cpu_ms=1.30 max_memory_kib=3456
std::vector<std::string> CostLines(const CostSnapshot& costs);

}  // namespace vesk
