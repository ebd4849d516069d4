// The account of each run in a lane's groups: the CPU time and the peak
// memory of everything the run started, and whether it went over the memory
// limit.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <string_view>

#include "engine/base/whole_files.h"
#include "engine/process/lane_groups.h"

namespace vesk {
namespace {

// The file's text from its start, read again at every call (a cgroup file
// renders its figures afresh for a read at offset 0); empty when it cannot
// be read.
std::string_view ReadAgain(int fd, char (&buffer)[256]) {
  ssize_t got;
  while ((got = ::pread(fd, buffer, sizeof buffer - 1, 0)) < 0 && errno == EINTR) {}
  return got > 0 ? std::string_view(buffer, static_cast<std::size_t>(got)) : std::string_view();
}

// The decimal number at the start of text, or after "key " on one of its
// lines when key is given; -1 when there is none.
std::int64_t NumberIn(std::string_view text, std::string_view key = {}) {
  if (!key.empty()) {
    std::size_t at = 0;
    for (;;) {
      if (text.compare(at, key.size(), key) == 0 && at + key.size() < text.size() &&
          text[at + key.size()] == ' ') {
        text.remove_prefix(at + key.size() + 1);
        break;
      }
      at = text.find('\n', at);
      if (at == std::string_view::npos) return -1;
      ++at;
    }
  }
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits)
    value = value * 10 + (text[digits] - '0');
  return digits > 0 ? value : -1;
}

}  // namespace

std::int64_t LaneGroup::OomKillsIn(const std::string& file) {
  std::istringstream in(ReadSmallFile(file));
  for (std::string key; in >> key;) {
    std::int64_t value = 0;
    if (!(in >> value)) break;
    if (key == "oom_kill") return value;
  }
  return -1;
}

std::int64_t LaneGroup::CpuMicrosIn(int usage, GroupKind kind) {
  char buffer[256];
  const std::string_view text = ReadAgain(usage, buffer);
  if (kind == GroupKind::kCgroupV2) return NumberIn(text, "usage_usec");  // cpu.stat
  const std::int64_t nanos = NumberIn(text);                              // cpuacct.usage
  return nanos < 0 ? -1 : nanos / 1000;
}

void LaneGroup::Prepare(SpawnOptions& options) {
  if (enforcement_ == MemoryEnforcement::kAddressSpace) options.addressSpaceBytes = limitBytes_;
  for (std::size_t i = 0; i < joins_.size() && i < std::size(options.joinCgroupFds); ++i)
    options.joinCgroupFds[i] = joins_[i].get();
  // The group is empty between runs; what it holds still is the page cache
  // of files its earlier children wrote (the input file, mostly), which the
  // reset takes as the start.
  if (peak_) {
    while (::pwrite(peak_.get(), peakReset_, std::char_traits<char>::length(peakReset_), 0) < 0 &&
           errno == EINTR) {}
  }
  if (cpuUsage_) cpuBefore_ = cpuAtAccount_ >= 0 ? cpuAtAccount_ : CpuMicros();
  cpuAtAccount_ = -1;
}

std::int64_t LaneGroup::RunCpuMillis(std::int64_t& micros) const {
  if (!cpuUsage_ || cpuBefore_ < 0) return -1;
  micros = CpuMicros();
  return micros < 0 ? -1 : std::max<std::int64_t>(micros - cpuBefore_, 0) / 1000;
}

std::int64_t LaneGroup::CpuMillisSoFar() const {
  std::int64_t micros = -1;
  return RunCpuMillis(micros);
}

void LaneGroup::Account(ChildExit& exit) const {
  std::int64_t micros = -1;
  if (const std::int64_t used = RunCpuMillis(micros); used >= 0) {
    cpuAtAccount_ = micros;
    exit.cpuMillis = std::max(exit.cpuMillis, used);
  }
  if (peak_) {
    char buffer[256];
    if (const std::int64_t bytes = NumberIn(ReadAgain(peak_.get(), buffer)); bytes >= 0)
      exit.maxRssKiB = bytes / 1024;
  }
}

bool LaneGroup::WentOver(const ChildExit& exit, bool endedByItself) {
  if (limitBytes_ == 0) return false;
  if (enforcement_ == MemoryEnforcement::kAddressSpace) {
    return endedByItself &&
           (static_cast<std::uint64_t>(exit.maxRssKiB) * 1024 >= limitBytes_ || !exit.exited);
  }
  const std::int64_t kills = OomKills();
  const bool over = kills > killsBefore_;
  killsBefore_ = kills;
  return over;
}

}  // namespace vesk
