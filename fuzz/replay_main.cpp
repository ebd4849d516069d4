// Replays the fuzzer's seed corpus and its regression cases through the same
// check, without fuzzing: vesk_compare_replay DIR... Every regular file in
// the directories is one input (names starting with a dot are skipped). A
// missing directory counts as empty; finding no input at all is a failure.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/compare_check.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  int inputs = 0;
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    if (!fs::is_directory(argv[i], error)) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(argv[i])) {
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      ++inputs;
      const std::string failure = vesk::fuzz::CheckInput(
          reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      if (!failure.empty()) {
        ++failures;
        std::printf("FAIL %s: %s\n", file.c_str(), failure.c_str());
      }
    }
  }
  std::printf("%d inputs replayed, %d failed\n", inputs, failures);
  return inputs > 0 && failures == 0 ? 0 : 1;
}
