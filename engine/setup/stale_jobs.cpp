/*
 * Marks scratch directories with an owner file and clears out those whose owner has gone.
 * RecordScratchOwner writes the mark and ForgetScratchOwner deletes it. RemoveDeadJobsScratch
 * scans the working directory, where the name, the folder check and the owner file must all agree
 * before a directory is deleted.
 */
#include "engine/setup/stale_jobs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/base/owner_record.h"
#include "engine/base/random_source.h"
#include "engine/base/whole_files.h"

namespace vesk {
namespace {

bool IsScratchName(const std::string& name) {
  // The lambda takes unsigned char because isdigit is undefined for the negative values a plain
  // char may hold.
  return name.size() == kScratchNameLength &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

bool RecordScratchOwner(const std::string& dir, const std::string& workingDirectory) {
  const std::string scratch = ResolvePath(workingDirectory, dir);
  return WriteWholeFile(scratch + "/" + kScratchOwner, OwnerRecord(), scratch);
}

void ForgetScratchOwner(const std::string& dir, const std::string& workingDirectory) {
  std::remove(ResolvePath(workingDirectory, dir + "/" + kScratchOwner).c_str());
}

void RemoveDeadJobsScratch(const std::string& workingDirectory) {
  // opendir fails on an empty path, so an empty workingDirectory is read as the current folder.
  const std::string here = workingDirectory.empty() ? "." : workingDirectory;
  DIR* listing = ::opendir(here.c_str());
  if (listing == nullptr) return;
  // Filled during the scan and deleted after closedir, so the listing is not changed while readdir
  // walks it.
  std::vector<std::string> dead;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (!IsScratchName(name)) continue;
    const std::string dir = ResolvePath(workingDirectory, name);
    // Not through a link: only a folder of this one is a scratch directory.
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (OwnerFileGone(dir + "/" + kScratchOwner)) dead.push_back(dir);
  }
  ::closedir(listing);
  for (const std::string& dir : dead) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
}

}  // namespace vesk
