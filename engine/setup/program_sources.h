// Programs as contest users write them: a C or C++ source is compiled once
// per job into the scratch directory (through a cache of compiled programs),
// a Python script runs under the interpreter chosen (python3 from PATH unless
// another is), finding the modules beside it, and any other file runs as it
// is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/setup/compile_cache.h"  // DefaultCacheDir
#include "engine/setup/job_options.h"  // kDefaultCxxFlags, kDefaultCFlags
#include "engine/trial/job_programs.h"  // ProgramKind, JobPrograms

namespace vesk {

struct JobOptions;
struct ScratchCopies;
struct JobRecord;

// What setup is doing now, told as a sentence ("Compiling program 2
// (sol.cpp)...") each time that changes, on the thread that runs setup; for a
// front end to show while it waits.
using SetupProgress = std::function<void(const std::string& doing)>;

// Splits a line of flags on blanks (spaces, tabs, newlines); no quoting.
std::vector<std::string> SplitFlags(std::string_view text);

// The flags that build a C (cxx false) or C++ source with the sanitizers,
// added after the user's: AddressSanitizer and UndefinedBehaviorSanitizer,
// undefined behaviour ending the program rather than going on, frame
// pointers and debugging lines for the report's stack, and for C++ the
// library's cheap checks (_GLIBCXX_ASSERTIONS: bounds of operator[],
// front() of an empty container), not its debug mode (_GLIBCXX_DEBUG),
// whose checks may cost linear time where the operation is logarithmic
// (lower_bound checks that the range is sorted), so that a fast program
// would run out of time, and whose containers are laid out otherwise than
// anything built without it (a precompiled header, a library).
std::vector<std::string> SanitizerFlags(bool cxx);

struct SourceOptions {
  std::vector<std::string> cxxFlags = SplitFlags(kDefaultCxxFlags);
  std::vector<std::string> cFlags = SplitFlags(kDefaultCFlags);
  // C and C++ sources built with the sanitizers (SanitizerFlags after the
  // flags above, so in the cache's key too), each program's runtime told
  // where to report and how to end (ProgramSlot::sanitizerLog,
  // kSanitizerExitStatus); memoryLimitMiB, when not 0, is also the
  // sanitizer's own bound on its resident memory (hard_rss_limit_mb).
  bool sanitize = false;
  std::int64_t memoryLimitMiB = 0;
  // The interpreter of Python scripts, as the user named it (JobOptions::python).
  std::string python{kDefaultPython};
  // Where compiled programs are cached; empty: compile every time.
  std::string cacheDir = DefaultCacheDir();
  // Readable when setup is to stop (e.g. an interrupt); -1 for never. The
  // compilers running then are ended.
  int stopFd = -1;
  // Told which programs are compiling, as they start and again as each ends
  // ("Compiling the generator (gen.cpp), program 2 (sol.cpp)..."); a source
  // found in the cache is not told. Empty: nothing is told.
  SetupProgress progress;
};

// How setting up the sources went. On success, the programs as they run:
// the copies' table with each slot's interpreter (before the copy's path;
// empty: the copy itself) and environment.
struct SourcesResult {
  enum class Status { kOk, kFailed, kStopped };
  Status status = Status::kOk;
  // kFailed: what to tell the user, one or more lines starting "Error:",
  // each followed by the compiler's messages where it ran; ends with "\n".
  std::string message;
  // What each program's children find in their environment beyond the
  // tool's own (ChildEnvironment::Settings): "NAME=value" settings, each in
  // place of the tool's NAME; none for the tool's own. A script runs from
  // its copy, elsewhere than the original, so its interpreter's module path
  // (PYTHONPATH) has the original's folder first, then what the tool's
  // environment has there: the modules beside the script are found as when
  // it runs where it is.
  JobPrograms programs;
  // The interpreter that runs the job's Python scripts, resolved; empty when
  // the job has none.
  std::string python;
};

// Turns the copies PrepareScratch made into programs that run. Sources are
// compiled from the user's file (so that messages name it) over their copy,
// all at once, each compiler's output going to a log in the scratch
// directory that is removed afterwards; a cached program is copied instead
// when one was compiled under the same key (CacheKey: the same compiler,
// flags, folder, name and content), from local headers (those the compiler
// names as dependencies, not the system's) that still hold what they held
// then, and the entry is still whole (its size and hash as written);
// otherwise the source is compiled and the entry replaced. Each compiler
// found is asked who it is once a job (-v), and its file looked at; one that
// cannot say compiles without the cache. For a Python script, the
// interpreter (FindInterpreter) is put in the command line and its module
// path in the environment; its copy stays as it is. Ordinary files are left
// alone. On kFailed or kStopped the copies are left for RemoveScratch.
SourcesResult PrepareSources(const JobOptions& options, const ScratchCopies& copies,
                             const std::string& workingDirectory, const SourceOptions& sourceOptions);

// Puts the programs' interpreters and environments into the record.
void FillCommands(JobRecord& record, const SourcesResult& sources);

}  // namespace vesk
