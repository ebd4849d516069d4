// The parts of a trial, by what each does.
#pragma once

namespace vesk {

// The parts of a trial, in the order they run.
// The checker, when the job has one, judges in place of the comparison. The
// validator, when the job has one, judges the input before the programs run
// (after the generator, or in its place for an input given beforehand).
// The interactor, when the job has one, converses with each program in turn
// and judges it (interaction.h). kNone is no part: what a trial that has not
// failed names as its failed part.
enum class Role {
  kGenerator,
  kProgram1,
  kProgram2,
  kComparison,
  kChecker,
  kValidator,
  kInteractor,
  kNone,
};

}  // namespace vesk
