#include "engine/base/owner_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <sstream>

#include "engine/base/unique_fd.h"
#include "engine/base/whole_files.h"

namespace vesk {
namespace {

std::string BootId() {
  std::string id = ReadSmallFile("/proc/sys/kernel/random/boot_id");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id.empty() ? "-" : id;
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "-";
  std::string host(name);
  // One word of the record.
  for (char& c : host) {
    if (c == ' ' || c == '\n') c = '_';
  }
  return host;
}

// An owner record is a line: a file longer than this is not one.
constexpr off_t kOwnerFileBound = 4096;

}  // namespace

std::optional<std::uint64_t> ProcessStartTicks(pid_t pid) {
  const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
  // The command's name, in parentheses, may hold blanks and parentheses:
  // the fields are counted from the last ')', which is field 2's end.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int number = 3; number < 22; ++number) {
    if (!(fields >> field)) return std::nullopt;
    // Field 3, the state: a zombie (Z) or a dead one (X, x) has ended.
    if (number == 3 && (field == "Z" || field == "X" || field == "x")) return std::nullopt;
  }
  std::uint64_t ticks = 0;
  if (!(fields >> ticks)) return std::nullopt;
  return ticks;
}

std::string OwnerRecord() {
  const pid_t self = ::getpid();
  return std::to_string(self) + " " + std::to_string(ProcessStartTicks(self).value_or(0)) + " " +
         BootId() + " " + HostName() + "\n";
}

bool OwnerGone(const std::string& record) {
  std::istringstream in(record);
  long long pid = 0;
  std::uint64_t started = 0;
  std::string boot, host;
  if (!(in >> pid >> started >> boot >> host) || pid <= 0 || started == 0) return false;
  if (host != HostName()) return false;
  if (boot != BootId()) return true;
  const std::optional<std::uint64_t> now = ProcessStartTicks(static_cast<pid_t>(pid));
  return !now || *now != started;
}

bool OwnerFileGone(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kOwnerFileBound)
    return false;
  std::string record;
  return ReadWholeFile(path, record) && OwnerGone(record);
}

bool MakerGone(pid_t pid, std::time_t madeAt) {
  const std::optional<std::uint64_t> ticks = ProcessStartTicks(pid);
  if (!ticks) return true;
  // The process's start as a wall-clock time: the boot's wall-clock time
  // plus the ticks. Both clocks are read now, so the boot's time is as the
  // wall clock has it now.
  timespec wall{}, boot{};
  if (::clock_gettime(CLOCK_REALTIME, &wall) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
    return false;
  const long hertz = ::sysconf(_SC_CLK_TCK);
  if (hertz <= 0) return false;
  const double startedAt = static_cast<double>(wall.tv_sec - boot.tv_sec) +
                           static_cast<double>(wall.tv_nsec - boot.tv_nsec) / 1e9 +
                           static_cast<double>(*ticks) / static_cast<double>(hertz);
  // Made by the process that has the pid now only if it had started by
  // then; the second to spare covers the clocks' rounding.
  return startedAt > static_cast<double>(madeAt) + 1.0;
}

}  // namespace vesk
