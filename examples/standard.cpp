// Demo reference: the largest sum of a non-empty run of consecutive numbers,
// by trying every run. Slow, and plainly right.
#include <fstream>
#include <limits>
#include <vector>

int main() {
  std::ifstream in("input.txt");
  int n = 0;
  in >> n;
  std::vector<long long> a(n);
  for (long long& x : a) in >> x;

  long long best = std::numeric_limits<long long>::min();
  for (int from = 0; from < n; ++from) {
    for (int to = from; to < n; ++to) {
      long long sum = 0;
      for (int i = from; i <= to; ++i) sum += a[i];
      if (sum > best) best = sum;
    }
  }
  std::ofstream("output.txt") << best << '\n';
}
