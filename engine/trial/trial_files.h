// A trial's files in the folder it runs in, as its steps handle them: each
// name's path, fresh names beside a file for what is renamed into place, the
// removal of the trial's own files, and the tool's own failures on them (a
// file it cannot move or open, the folder gone, a full disk), which end the
// trial and are never a verdict on a program.
#pragma once

#include <string>
#include <utility>

#include "engine/base/file_ops.h"
#include "engine/base/unique_fd.h"
#include "engine/trial/role.h"
#include "engine/trial/trial.h"

namespace vesk {

// The files of one trial; the failures are marked in its result.
class TrialFiles {
 public:
  TrialFiles(const TrialSetup& setup, TrialResult& result) : setup_(setup), result_(result) {}

  // The path of a name in the trial's folder, as the tool reaches it.
  std::string At(const std::string& name) const { return ResolvePath(setup_.directory, name); }

  // A fresh name for a file of the tool's that is to be renamed to
  // destination: in destination's folder, since a rename cannot cross file
  // systems and the output or input file may be on another than the trial's
  // folder.
  std::string FreshNameBeside(const std::string& destination) const;

  // A file of the tool's own in the trial's folder, for what a child says.
  std::pair<std::string, UniqueFd> CaptureFile() const;

  // The input, the output (unless it is not the trial's own) and a renamed
  // answer of this trial, removed.
  void DiscardTrialFiles(bool output = true);

  // The tool could not move or open a file of the trial: its own failure,
  // told as such, never a verdict. The trial ends leaving nothing of its own.
  bool FileFault(Role part, const std::string& what, int error);

  // The folder the trial runs in still exists, for a step that found no
  // file there; otherwise the trial ends on the tool's failure: a folder
  // removed under a job is no program's missing answer. who: whose step it
  // was, for the message.
  bool FolderIsThere(Role part, const char* who);

  // The file system of the file name has room left; otherwise the trial
  // ends on the tool's failure, saying what the full disk may have done.
  bool DiskHasRoom(Role part, const std::string& name, const char* consequence);

 private:
  const TrialSetup& setup_;
  TrialResult& result_;
};

}  // namespace vesk
