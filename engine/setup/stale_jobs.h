// What a job whose tool died leaves in the working directory: a tool killed
// with SIGKILL removes nothing, so each scratch directory names its owner,
// and the next job in the folder removes those whose owner is gone.
#pragma once

#include <string>

namespace vesk {

// The file in a scratch directory that names the job's tool (OwnerRecord).
inline constexpr const char* kScratchOwner = "owner";

// Writes the owner file into the scratch directory dir (resolved against
// workingDirectory); false when it cannot be written.
bool RecordScratchOwner(const std::string& dir, const std::string& workingDirectory);

// Removes the owner file of dir, as the job's last act before the
// directory goes.
void ForgetScratchOwner(const std::string& dir, const std::string& workingDirectory);

// Removes, with all they hold, the scratch directories of workingDirectory
// (seven-digit names) whose owner file names a tool that is gone
// (OwnerGone). A directory without an owner file is left alone: it may be
// the user's, or a job's between its making and its owner file.
void RemoveDeadJobsScratch(const std::string& workingDirectory);

}  // namespace vesk
