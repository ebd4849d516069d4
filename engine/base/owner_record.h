// Who made what a job leaves behind (its scratch directory, its lanes'
// cgroups), so that a later job can tell one whose maker has died, even when
// another process has taken the maker's pid since.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace vesk {

// When process pid started, in clock ticks since the machine booted (field
// 22 of /proc/PID/stat); nullopt when there is no such process, or it has
// ended and waits to be reaped (a zombie, which holds nothing any more).
std::optional<std::uint64_t> ProcessStartTicks(pid_t pid);

// This process as the owner of what it makes, one line:
// "PID START-TICKS BOOT-ID HOST\n".
std::string OwnerRecord();

// Whether the owner a record names (as OwnerRecord wrote it) has ended: on
// this machine, in an earlier boot, or in this boot with no process of its
// pid that started when it did. False for a record of another machine and
// for one that cannot be read: nothing is taken for dead that may be alive.
bool OwnerGone(const std::string& record);

// Whether the file at path (not through a link) is an owner record, as
// OwnerRecord wrote it, whose owner has ended (OwnerGone). False for a file
// that is missing, is no regular file, is longer than a record can be, or
// cannot be read.
bool OwnerFileGone(const std::string& path);

// Whether process pid has ended since it made something at madeAt (wall-
// clock seconds): no process has the pid, or the one that has it started
// later than that (a pid used again).
bool MakerGone(pid_t pid, std::time_t madeAt);

}  // namespace vesk
