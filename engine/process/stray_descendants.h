// Descendants of a child that left its process group.
//
// Ending a child's process group ends everything the child started, unless a
// descendant moved to a group or session of its own (setsid, setpgid). To end
// those too, the tool becomes a child subreaper: such a descendant, once its
// parent has gone, becomes the tool's own child. After each child is reaped,
// the tool ends and reaps every child of its own that it did not start and
// that is not in the tool's own process group (so a front end's or a test's
// own children are left alone).
#pragma once

#include <sys/types.h>

#include <functional>

namespace vesk {

// Makes the process a child subreaper; done once, on the first call.
void AdoptOrphanedDescendants();

// Runs spawn (which starts one child and returns its pid, or -1) so that no
// sweep can take the new child for a stray before it is known as ours.
pid_t SpawnKnownChild(const std::function<pid_t()>& spawn);
// The child was reaped: it is no longer ours.
void ForgetKnownChild(pid_t pid);

// Ends (SIGKILL) and reaps every stray descendant that has been handed to
// the tool so far.
void EndStrayDescendants();

}  // namespace vesk
