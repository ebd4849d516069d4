/*
 * Folds each finished trial's exit figures into running per-program totals under one mutex, from
 * which readers take whole copies.
 */
#include "engine/trial/program_costs.h"

#include <algorithm>

#include "engine/trial/trial.h"

namespace vesk {
namespace {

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
  // Held across all four, so no snapshot shows half a trial.
  std::lock_guard lock(mutex_);
  AddRun(costs_.generator, trial.generator);
  AddRun(costs_.program1, trial.program1);
  AddRun(costs_.program2, trial.program2);
  AddRun(costs_.checker, trial.checker);
}

CostSnapshot ProgramCosts::Snapshot() const {
  std::lock_guard lock(mutex_);
  // The copy is made before the lock is released.
  return costs_;
}

}  // namespace vesk
