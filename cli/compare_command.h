// `vesk compare`: the tool's own comparison of two files, for scripts.
#pragma once

#include "cli/options.h"

namespace vesk::cli {

// Prints "same" or "different" on standard output and returns kExitSame or
// kExitDifferent; after "different" comes a line that says where the files
// first differ. A file that cannot be read is named on standard error and
// gives kExitUnreadable.
int CompareCommand(const CompareCommandOptions& options);

}  // namespace vesk::cli
