// A failure that is really the cancel of the whole job. A scheduler that
// cancels a job (Slurm's scancel, GNU parallel's halt) signals every process
// of it, the programs under test as well as the tool: a program may die of
// that signal, and its trial fail, before the tool's own halt ends the job.
#pragma once

namespace vesk {

struct JobRecord;

// Whether the job, ended on a failing trial, was in truth cancelled: the
// tool was interrupted (JobRecord::interrupted) and a program of that trial
// was ended by an interrupt signal (SIGTERM, SIGINT, SIGHUP) that the tool
// did not send. Read once the workers are joined.
bool FailureWasTheCancel(const JobRecord& record);

}  // namespace vesk
