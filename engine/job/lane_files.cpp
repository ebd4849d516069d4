/*
 * Gives parallel lanes folders of their own and takes them down after the job. Teardown finds the
 * folders through the record's list but rebuilds the capture files' names from the lane count, so
 * the naming here must stay the same for both.
 */
#include "engine/job/lane_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/base/file_ops.h"
#include "engine/job/job_record.h"

namespace vesk {
namespace {

// The folder of lane index (from 0) inside the scratch directory dir.
std::string LaneDirName(const std::string& dir, std::int32_t index) {
  // Numbered from 1: index 0 gives dir + "/lane-1".
  return dir + "/lane-" + std::to_string(index + 1);
}

}  // namespace


bool MakeLaneDirs(const std::string& scratchDir, std::int32_t lanes,
                  const std::string& workingDirectory, std::vector<std::string>& dirs) {
  dirs.clear();
  if (lanes <= 1) return true;
  for (std::int32_t index = 0; index < lanes; ++index) {
    dirs.push_back(LaneDirName(scratchDir, index));
    // The name is listed before the folder is made, so after a failure dirs also holds the one
    // that failed. A folder that already exists counts as a failure.
    if (::mkdir(ResolvePath(workingDirectory, dirs.back()).c_str(), 0777) != 0) return false;
  }
  return true;
}

std::string StdoutCaptureName(const std::string& captureDir, std::int32_t index) {
  return captureDir + "/stdout-" + std::to_string(index + 1);
}

void TearDownLaneDirs(const JobRecord& record, const std::string& workingDirectory) {
  if (!record.captureDir.empty()) {
    for (std::int32_t index = 0; index < std::max<std::int32_t>(record.lanes, 1); ++index)
      std::remove(ResolvePath(workingDirectory, StdoutCaptureName(record.captureDir, index)).c_str());
  }
  if (record.laneDirs.empty()) return;
  const std::int32_t failing = record.failingLane;
  // failingLane stays -1 when no trial ended the job. The input must be moved out before the loop
  // below deletes its folder.
  if (failing >= 0 && static_cast<std::size_t>(failing) < record.laneDirs.size()) {
    const std::string from =
        ResolvePath(workingDirectory, record.laneDirs[failing] + "/" + record.inputName);
    if (IsRegularFile(from))
      std::rename(from.c_str(), ResolvePath(workingDirectory, record.inputName).c_str());
  }
  for (const std::string& dir : record.laneDirs) {
    // With an error code, a folder that cannot be removed does not throw or keep the rest from
    // being removed.
    std::error_code ignored;
    std::filesystem::remove_all(ResolvePath(workingDirectory, dir), ignored);
  }
}

}  // namespace vesk
