// The report file of a job (`vesk run --report FILE`): one JSON object that
// a scheduler's script or `vesk report` reads once the job has ended,
// whatever it ended on. Its members are an interface, described field by
// field in the README: new members may be added, none renamed or removed;
// kReportVersion grows when a member's meaning widens.
#pragma once

#include <string>
#include <string_view>

#include "engine/setup/job_options.h"
#include "engine/setup/job_report.h"

namespace vesk {

inline constexpr int kReportVersion = 1;

// What the report says beyond the options and the job's own report.
struct ReportContext {
  std::string toolVersion;
  // The folder the job ran in, absolute: relative program names resolve
  // against it.
  std::string workingDirectory;
  // Seconds from the tool's start to the end of the job (compiling included).
  double wallSeconds = 0;
  // This job's own name, drawn once (NewJobId): a report read twice, or a
  // copy of one, is known by it.
  std::string jobId;
};

// 32 random hex digits from the system's random source.
std::string NewJobId();

// The report's JSON text, ending in a newline.
std::string ReportJson(const JobOptions& options, const JobReport& report,
                       const ReportContext& context);

// The report's name that stands for standard output (`--report -`).
inline constexpr std::string_view kReportToStandardOutput = "-";

// Why the report of a job with these options cannot be written at path
// (resolved, as the options' names, against workingDirectory), said as
// OwnFileProblem says it: a link, a device or another file that is not a
// regular one, a file of the job or one below its folders of saved cases.
// Empty when it can, and for kReportToStandardOutput. A front end asks
// before the job is prepared and refuses the job on a problem, so that a
// name refused is never touched: the report, written by a rename, would
// replace the file, the link or (as root) the device itself.
std::string ReportFileProblem(const std::string& path, const JobOptions& options,
                              const std::string& workingDirectory);

// Writes the report to path (resolved against the process's directory) in
// one step: a reader sees the whole report or none. False, with error
// saying why, when it cannot be written; what was at path is then left.
bool WriteReportFile(const std::string& path, const std::string& json, std::string& error);

}  // namespace vesk
