// The programs of the shrinking benchmark's job, chosen by kChildName:
// a generator that writes the failing list the benchmark left beside it
// (input.fixed), and two solutions of "count the inversions of the list":
// the reference, and a wrong one that counts only those of neighbours.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern const char kChildName[];

int main() {
  if (std::strcmp(kChildName, "gen") == 0) {
    std::ifstream in("input.fixed", std::ios::binary);
    if (!in) in.open("../../input.fixed", std::ios::binary);  // from a lane's folder
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    std::ofstream("input.txt", std::ios::binary) << text;
    return 0;
  }
  std::ifstream in("input.txt");
  long long n = 0;
  in >> n;
  std::vector<long long> a;
  for (long long value; static_cast<long long>(a.size()) < n && in >> value;) a.push_back(value);
  long long count = 0;
  const bool wrong = std::strcmp(kChildName, "wrong") == 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = i + 1; j < a.size() && (!wrong || j == i + 1); ++j) count += a[i] > a[j];
  }
  std::ofstream("output.txt") << count << "\n";
  return 0;
}
