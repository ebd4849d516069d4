// The costs of a job's programs, as the lines for scripts and the table for
// people write them.
#include "engine/setup/cost_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

// Checks the two ways a CostSnapshot is written out: CostLines as one line of key=value pairs per
// program, CostTable as aligned columns under a header that stays even when no program ran. Cost
// builds the figures the tests put into a role; a role left unset is left out.
ProgramCost Cost(std::int64_t runs, std::int64_t maxCpu, std::int64_t totalCpu,
                 std::int64_t memoryKiB) {
  return ProgramCost{runs, maxCpu, totalCpu, memoryKiB};
}

TEST(CostLines, OneLinePerProgramThatRanInTheRolesOrder) {
  CostSnapshot costs;
  // The mean is total over runs: 30 / 23 is written 1.30, and the checker's 4 / 3 is written 1.33.
  costs.checker = Cost(3, 2, 4, 900);
  costs.program1 = Cost(23, 4, 30, 3456);
  costs.generator = Cost(1, 0, 0, 0);
  // program 2 never ran: no line
  EXPECT_EQ(CostLines(costs),
            (std::vector<std::string>{
                "stats: generator runs=1 max_cpu_ms=0 mean_cpu_ms=0.00 max_memory_kib=0",
                "stats: program1 runs=23 max_cpu_ms=4 mean_cpu_ms=1.30 max_memory_kib=3456",
                "stats: checker runs=3 max_cpu_ms=2 mean_cpu_ms=1.33 max_memory_kib=900",
            }));
  EXPECT_TRUE(CostLines(CostSnapshot()).empty());
}

TEST(CostTable, AHeaderAndOneRowPerProgramThatRan) {
  CostSnapshot costs;
  // Rounded to one decimal: 9 / 23 ms shows as 0.4, 3277 / 1024 MiB as 3.2.
  costs.program2 = Cost(23, 1, 9, 3277);
  EXPECT_EQ(CostTable(costs),
            "program        runs    max CPU   mean CPU  max memory\n"
            "program2         23       1 ms     0.4 ms     3.2 MiB\n");
  EXPECT_EQ(CostTable(CostSnapshot()), "program        runs    max CPU   mean CPU  max memory\n");
}

}  // namespace
}  // namespace vesk
