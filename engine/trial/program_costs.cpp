#include "engine/trial/program_costs.h"

#include <algorithm>

#include "engine/trial/job_programs.h"
#include "engine/trial/trial.h"

namespace vesk {
namespace {

// The roles whose costs are kept are the ones the role table names costs
// for: a program under test added there with a cost name needs its member
// in CostSnapshot (and its run in RunOf) to be counted at all.
constexpr bool CostsKeptForTheNamedRoles() {
  const CostSnapshot snapshot;
  for (const ProgramRoleNames& names : kProgramRoles) {
    if ((names.costName != nullptr) != (snapshot.Of(names.role) != nullptr)) return false;
  }
  return true;
}
static_assert(CostsKeptForTheNamedRoles(),
              "kProgramRoles' cost names and CostSnapshot::Of name the same roles");

// The trial's run of role's program, for a role whose costs are kept; one
// that never ran for the others (the interactor runs twice a trial).
const ProgramRun& RunOf(const TrialResult& trial, Role role) {
  static const ProgramRun kNoRun;
  switch (role) {
    case Role::kGenerator: return trial.generator;
    case Role::kProgram1: return trial.program1;
    case Role::kProgram2: return trial.program2;
    case Role::kChecker: return trial.checker;
    default: return kNoRun;
  }
}

void AddRun(ProgramCost& cost, const ProgramRun& run) {
  // A failed clearing of the output file sets ran too, though no child started, so ran alone would
  // count an empty exit and lower the mean.
  if (!run.ran || run.startError != 0 || run.clearError != 0) return;
  ++cost.runs;
  cost.maxCpuMillis = std::max(cost.maxCpuMillis, run.exit.cpuMillis);
  cost.totalCpuMillis += run.exit.cpuMillis;
  cost.maxMemoryKiB = std::max(cost.maxMemoryKiB, run.exit.maxRssKiB);
}

}  // namespace

void ProgramCosts::Add(const TrialResult& trial) {
  if (trial.stopped) return;
  std::lock_guard lock(mutex_);
  for (const ProgramRoleNames& names : kProgramRoles) {
    if (ProgramCost* cost = costs_.Of(names.role)) AddRun(*cost, RunOf(trial, names.role));
  }
}

CostSnapshot ProgramCosts::Snapshot() const {
  std::lock_guard lock(mutex_);
  // The copy is made before the lock is released.
  return costs_;
}

}  // namespace vesk
