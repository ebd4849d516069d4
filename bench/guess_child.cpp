// The guessing game for the interaction benchmark, one behaviour a build
// (kChildName), linked statically like the trial benchmark's programs:
//   gen          writes "N X" (N up to 1000) to input.txt
//   interactor   INPUT RESULT: tells N, answers "? Y" with <, > or =
//   search       the binary search, conversing
//   offline      the same search against X read from input.txt, its queries
//                and the number found written to output.txt: the same pair
//                as two ordinary programs
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

extern const char kChildName[];

namespace {

const std::string kBehaviour = kChildName;

}  // namespace

int main(int argc, char** argv) {
  if (kBehaviour == "gen") {
    std::random_device device;
    const unsigned n = device() % 1000 + 1, x = device() % n + 1;
    FILE* out = std::fopen("input.txt", "w");
    std::fprintf(out, "%u %u\n", n, x);
    return std::fclose(out) == 0 ? 0 : 1;
  }
  if (kBehaviour == "interactor") {
    if (argc != 3) return 3;
    long n = 0, x = 0;
    FILE* in = std::fopen(argv[1], "r");
    FILE* result = std::fopen(argv[2], "w");
    if (in == nullptr || result == nullptr || std::fscanf(in, "%ld %ld", &n, &x) != 2) return 3;
    std::printf("%ld\n", n);
    std::fflush(stdout);
    char mark[8];
    long y;
    for (int asked = 0; std::scanf("%7s %ld", mark, &y) == 2; ++asked) {
      if (asked > 20) return 1;
      std::printf("%s\n", x < y ? "<" : x > y ? ">" : "=");
      std::fflush(stdout);
      if (x == y) {
        std::fprintf(result, "found\n");
        return 0;
      }
    }
    return 1;
  }
  if (kBehaviour == "search" || kBehaviour == "offline") {
    const bool offline = kBehaviour == "offline";
    long n = 0, x = 0;
    FILE* in = offline ? std::fopen("input.txt", "r") : stdin;
    FILE* out = offline ? std::fopen("output.txt", "w") : stdout;
    if (in == nullptr || out == nullptr || std::fscanf(in, "%ld", &n) != 1) return 1;
    if (offline && std::fscanf(in, "%ld", &x) != 1) return 1;
    for (long lo = 1, hi = n; lo <= hi;) {
      const long mid = lo + (hi - lo) / 2;
      std::fprintf(out, "? %ld\n", mid);
      char reply[8] = "=";
      if (offline) {
        std::strcpy(reply, x < mid ? "<" : x > mid ? ">" : "=");
      } else {
        std::fflush(out);
        if (std::scanf("%7s", reply) != 1) return 1;
      }
      if (reply[0] == '=') break;
      if (reply[0] == '<')
        hi = mid - 1;
      else
        lo = mid + 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
  }
  return 99;
}
