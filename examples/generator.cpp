// Demo generator: writes one small random case of the maximum subarray
// problem to input.txt. The first line holds n, the second n integers.
// Seeded from the clock and the process id, so every trial gets a new case.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>

int main() {
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  std::seed_seq seed{static_cast<long long>(now), static_cast<long long>(now >> 32),
                     static_cast<long long>(getpid())};
  std::mt19937 random(seed);

  const int n = std::uniform_int_distribution<int>(2, 10)(random);
  std::uniform_int_distribution<int> value(-9, 9);
  std::ofstream out("input.txt");
  out << n << '\n';
  for (int i = 0; i < n; ++i) out << value(random) << (i + 1 < n ? ' ' : '\n');
}
