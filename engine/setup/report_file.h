// The report file of a job (`vesk run --report FILE`): one JSON object that
// a scheduler's script or `vesk report` reads once the job has ended,
// whatever it ended on. Its members are an interface, described field by
// field in the README: new members may be added, none renamed or removed;
// kReportVersion grows when a member's meaning widens.
#pragma once

#include <string>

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

// Writes the report to path (resolved against the process's directory) in
// one step: a reader sees the whole report or none. False, with error
// saying why, when it cannot be written; what was at path is then left.
bool WriteReportFile(const std::string& path, const std::string& json, std::string& error);

}  // namespace vesk
