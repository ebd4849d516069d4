// The lanes' folders inside a job's scratch directory, and what happens to
// them when the job ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

struct JobRecord;

// With more than one lane, makes one folder a lane inside the scratch
// directory scratchDir and lists them in dirs (as seen from the working
// directory); with one lane, dirs is left empty. False when a folder cannot
// be made.
bool MakeLaneDirs(const std::string& scratchDir, std::int32_t lanes,
                  const std::string& workingDirectory, std::vector<std::string>& dirs);

// The file in captureDir where lane index (from 0) keeps what its programs
// print before passing it on.
std::string StdoutCaptureName(const std::string& captureDir, std::int32_t index);

// After a job: the lanes' capture files go. With lanes of their own: when a
// lane's trial ended the job (not a halt), its input file is moved to the
// working directory under the input name, as one lane would have left it;
// then every lane folder is removed with all it holds.
void TearDownLaneDirs(const JobRecord& record, const std::string& workingDirectory);

}  // namespace vesk
