// What each program of a job has cost so far: the most CPU time and memory
// any of its runs used, and its mean CPU time.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>

#include "engine/trial/role.h"

namespace vesk {

struct TrialResult;

// One program's runs, as they were reaped.
struct ProgramCost {
  std::int64_t runs = 0;
  std::int64_t maxCpuMillis = 0;
  std::int64_t totalCpuMillis = 0;
  // Peak memory, KiB, as ChildExit::maxRssKiB counts it: the lane's group's
  // (the program and everything it started) where there is one.
  std::int64_t maxMemoryKiB = 0;

  double MeanCpuMillis() const {
    return runs > 0 ? static_cast<double>(totalCpuMillis) / static_cast<double>(runs) : 0.0;
  }
};

// A copy of every program's cost at one moment: a member for each role whose
// costs are kept (those kProgramRoles gives a cost name), reached by role
// through Of.
struct CostSnapshot {
  ProgramCost generator;
  ProgramCost program1;
  ProgramCost program2;
  ProgramCost checker;  // no runs without a checker

  // The cost of role's program; nullptr for a role whose costs are not kept
  // (the comparison, the validator, the interactor).
  constexpr const ProgramCost* Of(Role role) const {
    switch (role) {
      case Role::kGenerator: return &generator;
      case Role::kProgram1: return &program1;
      case Role::kProgram2: return &program2;
      case Role::kChecker: return &checker;
      default: return nullptr;
    }
  }
  constexpr ProgramCost* Of(Role role) {
    return const_cast<ProgramCost*>(std::as_const(*this).Of(role));
  }
};

// Added to by the lanes' workers after each trial, read by the host (live
// display, the end of a job); every member is safe from any thread.
class ProgramCosts {
 public:
  // Counts every program of the trial that started and was reaped; a trial
  // stopped by a halt counts for nothing, since its children were cut short.
  void Add(const TrialResult& trial);
  CostSnapshot Snapshot() const;

 private:
  mutable std::mutex mutex_;
  CostSnapshot costs_;
};

}  // namespace vesk
