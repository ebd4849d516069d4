// What a sanitized program's sanitizer said: its report, read from the file
// the sanitizer wrote (ProgramSlot::sanitizerLog and the run's pid) once the
// program is reaped, as the few lines that say what it found.
#pragma once

#include <sys/types.h>

#include <string>

#include "engine/trial/trial.h"

namespace vesk {

// The report a sanitized run left at log's prefix (its file named by the
// run's pid), into run when it ended with the sanitizers' status
// (kSanitizerExitStatus): run.endedBySanitizer and run.sanitizerReport. The
// file is removed however it ended, so that none is left for a later run
// with the same pid. Called once run.exit holds the reaped child's end.
void TakeSanitizerReport(const std::string& log, pid_t pid, ProgramRun& run);

}  // namespace vesk
