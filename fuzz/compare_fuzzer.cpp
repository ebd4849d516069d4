// libFuzzer entry: every input is one case for CompareOutputs (see
// compare_check.h for how it is split); a disagreement with the model aborts,
// so libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "fuzz/compare_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = vesk::fuzz::CheckInput(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "comparison disagrees with the reading rules: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
