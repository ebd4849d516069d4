// The cgroup folders the lanes' groups are made in: the tool's own group in a
// hierarchy, found from /proc, and a job's folder made inside it, after what
// jobs of a tool that died left there has been ended and removed.
#pragma once

#include <string>
#include <string_view>

namespace vesk {

// Writes text to a cgroup's file at path in one write, as the kernel takes
// a setting; false when it cannot.
bool WriteCgroupFile(const std::string& path, const std::string& text);

// Whether the comma-separated list holds word (a group's controllers, a
// mount's options).
bool ListHas(std::string_view list, std::string_view word);

// The folder of the tool's own cgroup in the v2 hierarchy, or in the v1
// hierarchy of controller, as this process reaches it; empty when there is
// none.
std::string OwnCgroupDir(bool v2, std::string_view controller);

// Makes the job's folder in own (a folder OwnCgroupDir found), a group the
// tool may move its children into; empty when it cannot. What dead jobs
// left in own goes first.
std::string MakeJobCgroupDir(const std::string& own);

}  // namespace vesk
