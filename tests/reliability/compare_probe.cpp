// Compares two answer files in a process of its own and reports how far the
// comparison raised the process's peak resident memory:
//   vesk_compare_probe FIRST SECOND exact|blind
// prints "<result> <peak KiB before> <peak KiB after>".
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/compare/compare_outputs.h"

namespace {

// VmHWM: the peak resident set size of this process so far, in KiB.
long PeakKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FIRST SECOND exact|blind\n", argv[0]);
    return 2;
  }
  const bool ignoreSpaces = std::strcmp(argv[3], "blind") == 0;
  const long before = PeakKib();
  const int result = static_cast<int>(vesk::CompareOutputs(argv[1], argv[2], ignoreSpaces));
  const long after = PeakKib();
  std::printf("%d %ld %ld\n", result, before, after);
  return 0;
}
