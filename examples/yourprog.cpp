// Demo program under test: the largest sum of a non-empty run of consecutive
// numbers in one pass (Kadane's algorithm).
#include <algorithm>
#include <fstream>

int main() {
  std::ifstream in("input.txt");
  int n = 0;
  in >> n;
  long long best = 0, current = 0;
  for (int i = 0; i < n; ++i) {
    long long x = 0;
    in >> x;
    current = std::max(0LL, current + x);
    best = std::max(best, current);
  }
  std::ofstream("output.txt") << best << '\n';
}
