// How well and how fast a failing input is shrunk: inputs of the shapes
// contest problems have, each failing a deliberately wrong solution, against
// the smallest input on which that solution fails.
//
//   shrink_bench [SECONDS]
//   SHAPE_BYTES=10000000 SHAPE_SECONDS=30 SHAPE_ONLY=points shrink_bench
//   (the contest shapes' rows: their size, the search's time, one shape only)
//
// The rows with a wrong solution written here as a function judge each
// candidate in this process; the last rows run a real job (a generator,
// a reference and a wrong program as processes) with shrinking on, one lane
// SECONDS bounds each search (default 10). A result is "ill-formed" when it
// breaks its shape or the problem's bounds (a count that does not match its
// items, a case without numbers, a vertex above n); candidates that do are
// counted ("out of bounds"): they are what a validator would refuse.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/job/headless_host.h"
#include "engine/job/lane_files.h"
#include "engine/shrink/input_shrinker.h"
#include "engine/trial/outcome.h"

namespace {

using Clock = std::chrono::steady_clock;
using Numbers = std::vector<long long>;

// A reader of the shapes: false when the text is not of the shape.
bool ReadNumbers(std::istringstream& in, std::size_t count, Numbers& out) {
  out.assign(count, 0);
  for (auto& value : out) {
    if (!(in >> value)) return false;
  }
  return true;
}

bool AtEnd(std::istringstream& in) {
  std::string rest;
  return !(in >> rest);
}

// Splits text into lines (without their ends).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Shape {
  const char* name;
  // The wrong solution's verdict on a well-formed input: true when it
  // answers wrongly. Ill-formed inputs never fail (a validator's view).
  std::function<bool(const std::string&, bool& wellFormed)> fails;
  std::function<std::string(std::mt19937_64&)> generate;
  std::size_t smallestTokens;  // tokens of the smallest failing input
};

// One list: "n" then n numbers. The wrong solution counts only the
// inversions of neighbours: the smallest failure has 3 numbers.
bool InversionsWrong(const std::string& text, bool& wellFormed) {
  const auto lines = Lines(text);
  wellFormed = false;
  if (lines.size() != 2) return false;
  std::istringstream head(lines[0]), body(lines[1]);
  long long n;
  if (!(head >> n) || !AtEnd(head) || n < 0) return false;
  Numbers a;
  if (!ReadNumbers(body, static_cast<std::size_t>(n), a) || !AtEnd(body)) return false;
  wellFormed = true;
  long long all = 0, neighbours = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = i + 1; j < a.size(); ++j) all += a[i] > a[j];
    if (i + 1 < a.size()) neighbours += a[i] > a[i + 1];
  }
  return all != neighbours;
}

// Lines: "n" then n words. The wrong solution counts distinct words as if
// they were sorted (changes between neighbours): the smallest failure has 3.
bool DistinctWrong(const std::string& text, bool& wellFormed) {
  const auto lines = Lines(text);
  wellFormed = false;
  if (lines.empty()) return false;
  std::istringstream head(lines[0]);
  long long n;
  if (!(head >> n) || !AtEnd(head) || n < 0 || lines.size() != static_cast<std::size_t>(n) + 1)
    return false;
  std::vector<std::string> words;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::istringstream line(lines[i]);
    std::string word;
    if (!(line >> word) || !AtEnd(line)) return false;
    words.push_back(word);
  }
  wellFormed = true;
  const std::set<std::string> distinct(words.begin(), words.end());
  std::size_t changes = words.empty() ? 0 : 1;
  for (std::size_t i = 1; i < words.size(); ++i) changes += words[i] != words[i - 1];
  return distinct.size() != changes;
}

// Test cases: "t", then each case "n" and n numbers. The wrong solution
// answers each case's maximum but keeps it from case to case: the smallest
// failure is 2 cases of one number each.
bool MaxPerCaseWrong(const std::string& text, bool& wellFormed) {
  const auto lines = Lines(text);
  wellFormed = false;
  if (lines.empty()) return false;
  std::istringstream head(lines[0]);
  long long t;
  if (!(head >> t) || !AtEnd(head) || t < 0 || lines.size() != 1 + 2 * static_cast<std::size_t>(t))
    return false;
  bool wrong = false;
  long long carried = -(1LL << 62);
  for (long long c = 0; c < t; ++c) {
    std::istringstream count(lines[1 + 2 * c]), items(lines[2 + 2 * c]);
    long long n;
    Numbers a;
    if (!(count >> n) || !AtEnd(count) || n < 1 ||
        !ReadNumbers(items, static_cast<std::size_t>(n), a) || !AtEnd(items))
      return false;
    const long long best = *std::max_element(a.begin(), a.end());
    carried = std::max(carried, best);
    wrong |= carried != best;
  }
  wellFormed = true;
  return wrong;
}

// A graph: "n m" then m edges "u v" (1 <= u, v <= n). The wrong solution
// counts components as n - m, right for forests only: the smallest failure
// is one vertex with a loop.
bool ComponentsWrong(const std::string& text, bool& wellFormed) {
  const auto lines = Lines(text);
  wellFormed = false;
  if (lines.empty()) return false;
  std::istringstream head(lines[0]);
  long long n, m;
  if (!(head >> n >> m) || !AtEnd(head) || n < 1 || m < 0 ||
      lines.size() != static_cast<std::size_t>(m) + 1)
    return false;
  std::vector<long long> parent(static_cast<std::size_t>(n) + 1);
  std::iota(parent.begin(), parent.end(), 0);
  const std::function<long long(long long)> root = [&](long long v) {
    return parent[v] == v ? v : parent[v] = root(parent[v]);
  };
  long long components = n;
  for (long long e = 0; e < m; ++e) {
    std::istringstream edge(lines[1 + e]);
    long long u, v;
    if (!(edge >> u >> v) || !AtEnd(edge) || u < 1 || v < 1 || u > n || v > n) return false;
    if (root(u) != root(v)) {
      parent[root(u)] = root(v);
      --components;
    }
  }
  wellFormed = true;
  return components != n - m;
}

std::string JoinNumbers(const Numbers& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i)
    text += (i ? " " : "") + std::to_string(numbers[i]);
  return text;
}

// Generators: random inputs of each shape, the first that fails.
std::string ListOf(std::mt19937_64& random, std::size_t n) {
  Numbers a(n);
  for (auto& value : a) value = static_cast<long long>(random() % 2'000'000'001) - 1'000'000'000;
  return std::to_string(n) + "\n" + JoinNumbers(a) + "\n";
}

std::string WordsOf(std::mt19937_64& random, std::size_t n) {
  std::string text = std::to_string(n) + "\n";
  for (std::size_t i = 0; i < n; ++i) {
    std::string word(3 + random() % 8, 'a');
    for (char& c : word) c = static_cast<char>('a' + random() % 3);
    text += word + "\n";
  }
  return text;
}

std::string CasesOf(std::mt19937_64& random, std::size_t t, std::size_t most) {
  std::string text = std::to_string(t) + "\n";
  for (std::size_t c = 0; c < t; ++c) {
    Numbers a(1 + random() % most);
    for (auto& value : a) value = static_cast<long long>(random() % 1'000'000);
    text += std::to_string(a.size()) + "\n" + JoinNumbers(a) + "\n";
  }
  return text;
}

std::string GraphOf(std::mt19937_64& random, std::size_t n, std::size_t m) {
  std::string text = std::to_string(n) + " " + std::to_string(m) + "\n";
  for (std::size_t e = 0; e < m; ++e)
    text += std::to_string(1 + random() % n) + " " + std::to_string(1 + random() % n) + "\n";
  return text;
}

struct Row {
  std::string name;
  Shape shape;
};

std::string FailingInput(const Shape& shape, std::mt19937_64& random) {
  for (;;) {
    std::string input = shape.generate(random);
    bool wellFormed = false;
    if (shape.fails(input, wellFormed)) return input;
  }
}

void PrintHeader() {
  std::printf("%-34s %8s %8s %8s %7s %10s %8s  %s\n", "case", "bytes", "tokens", "->tokens", "best",
              "candidates", "seconds", "result");
}

void RunInProcess(const Row& row, int seconds) {
  std::mt19937_64 random(20261214);
  const std::string input = FailingInput(row.shape, random);
  std::size_t illFormed = 0;
  const vesk::CandidateJudge judge = [&](const std::vector<std::string>& candidates) {
    std::vector<vesk::CandidateVerdict> verdicts;
    for (const std::string& candidate : candidates) {
      bool wellFormed = false;
      const bool fails = row.shape.fails(candidate, wellFormed);
      illFormed += !wellFormed;
      verdicts.push_back(fails ? vesk::CandidateVerdict::kFails
                               : vesk::CandidateVerdict::kRejected);
    }
    return verdicts;
  };
  vesk::ShrinkOptions options;
  const auto start = Clock::now();
  options.deadline = start + std::chrono::seconds(seconds);
  const vesk::ShrinkResult result = vesk::ShrinkInput(input, judge, options);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  bool wellFormed = false;
  const bool fails = row.shape.fails(result.input, wellFormed);
  const std::size_t tokens = vesk::CountTokens(result.input);
  std::printf("%-34s %8zu %8zu %8zu %7zu %10lld %8.3f  %s%s (%zu candidates out of bounds)\n",
              row.name.c_str(), input.size(), vesk::CountTokens(input), tokens,
              row.shape.smallestTokens, static_cast<long long>(result.sizes.candidates), took,
              !wellFormed                          ? "ILL-FORMED"
              : !fails                             ? "NOT FAILING"
              : tokens == row.shape.smallestTokens ? "smallest"
                                                   : "larger",
              result.complete ? "" : ", stopped by time", illFormed);
  if (std::getenv("SHRINK_BENCH_SHOW") != nullptr) std::printf("    %s\n", result.input.c_str());
}

// A real job: the generator writes a fixed failing list, program 1 counts
// its inversions, program 2 only those of neighbours.
void RunJob(const std::string& name, int seconds, std::int32_t lanes) {
  namespace fs = std::filesystem;
  std::mt19937_64 random(7);
  Shape list{"", InversionsWrong, [](std::mt19937_64& r) { return ListOf(r, 60); }, 4};
  const std::string input = FailingInput(list, random);
  const fs::path dir = fs::temp_directory_path() / ("shrink_bench." + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::FILE* file = std::fopen((dir / "input.fixed").c_str(), "w");
    std::fputs(input.c_str(), file);
    std::fclose(file);
  }
  vesk::HeadlessHost host(dir.string());
  vesk::JobRecord& record = host.TheJob().record;
  record.programs[vesk::Role::kGenerator].copy = BENCH_CHILD_DIR "/shrink_gen";
  record.programs[vesk::Role::kProgram1].copy = BENCH_CHILD_DIR "/shrink_ref";
  record.programs[vesk::Role::kProgram2].copy = BENCH_CHILD_DIR "/shrink_wrong";
  record.inputName = "input.txt";
  record.outputName = "output.txt";
  record.limits.cpuMillis = 1000;
  record.shrink.enabled = true;
  record.shrink.timeSecs = seconds;
  record.lanes = lanes;
  record.streams = {vesk::kNullDevice, vesk::kNullDevice, vesk::kNullDevice};
  if (lanes > 1) {
    fs::create_directories(dir / "scratch");
    vesk::MakeLaneDirs("scratch", lanes, dir.string(), record.laneDirs);
  }
  const auto start = Clock::now();
  host.Go();
  const vesk::Outcome outcome = host.Run();
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  vesk::TearDownLaneDirs(record, dir.string());
  std::string shrunk;
  {
    std::FILE* file = std::fopen((dir / "input.txt").c_str(), "r");
    for (int c; file != nullptr && (c = std::fgetc(file)) != EOF;) shrunk += static_cast<char>(c);
    if (file != nullptr) std::fclose(file);
  }
  bool wellFormed = false;
  const bool fails = InversionsWrong(shrunk, wellFormed);
  const std::size_t tokens = vesk::CountTokens(shrunk);
  std::printf("%-34s %8zu %8zu %8zu %7d %10lld %8.3f  %s, %s\n", name.c_str(), input.size(),
              vesk::CountTokens(input), tokens, 4,
              static_cast<long long>(record.shrinking.candidates.load()), took,
              outcome == vesk::Outcome::kDifference ? "difference" : "WRONG OUTCOME",
              !wellFormed   ? "ILL-FORMED"
              : !fails      ? "NOT FAILING"
              : tokens == 4 ? "smallest"
                            : "larger");
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

// A contest problem of one of four shapes at full size: its generator
// (shape_programs.cpp) writes `bytes` of input once, and a real job shrinks
// it for the default time, with or without the problem's validator. The
// result is checked by that validator.
void RunShapeJob(const std::string& shape, std::size_t bytes, int seconds, bool validated) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("shrink_bench." + std::to_string(::getpid()) + "." + shape);
  fs::create_directories(dir);
  const std::string programs = BENCH_CHILD_DIR "/shape_" + shape;
  const std::string make = "cd '" + dir.string() + "' && '" + programs + "_gen' " +
                           std::to_string(bytes) + " 1 && mv input.txt input.fixed";
  if (std::system(make.c_str()) != 0) {
    std::printf("%-34s generator failed\n", shape.c_str());
    return;
  }
  vesk::HeadlessHost host(dir.string());
  vesk::JobRecord& record = host.TheJob().record;
  record.programs[vesk::Role::kGenerator].copy = BENCH_CHILD_DIR "/shrink_gen";
  record.programs[vesk::Role::kProgram1].copy = programs + "_ref";
  record.programs[vesk::Role::kProgram2].copy = programs + "_wrong";
  record.inputName = "input.txt";
  record.outputName = "output.txt";
  record.limits.cpuMillis = 10'000;
  record.shrink.enabled = true;
  record.shrink.timeSecs = seconds;
  if (validated) record.programs[vesk::Role::kValidator].copy = programs + "_valid";
  record.streams = {vesk::kNullDevice, vesk::kNullDevice, vesk::kNullDevice};
  const auto start = Clock::now();
  host.Go();
  const vesk::Outcome outcome = host.Run();
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  const std::string check = "cd '" + dir.string() + "' && '" + programs + "_valid'";
  const bool valid = std::system(check.c_str()) == 0;
  std::error_code ignored;
  const auto after = fs::file_size(dir / "input.txt", ignored);
  const std::string name = shape + (validated ? ", validator" : ", no validator");
  std::printf("%-34s %10lld %10lld %10lld %8.1f  %s, %s%s%s\n", name.c_str(),
              static_cast<long long>(record.shrinking.bytesBefore.load()),
              static_cast<long long>(after),
              static_cast<long long>(record.shrinking.candidates.load()), took,
              outcome == vesk::Outcome::kDifference ? "difference" : "WRONG OUTCOME",
              valid ? "valid" : "NOT VALID", record.shrinking.note.empty() ? "" : ": ",
              record.shrinking.note.c_str());
  fs::remove_all(dir, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const Row rows[] = {
      {"one list, 60 numbers",
       {"", InversionsWrong, [](std::mt19937_64& r) { return ListOf(r, 60); }, 4}},
      {"one list, 2000 numbers",
       {"", InversionsWrong, [](std::mt19937_64& r) { return ListOf(r, 2000); }, 4}},
      {"list of lines, 60 words",
       {"", DistinctWrong, [](std::mt19937_64& r) { return WordsOf(r, 60); }, 4}},
      {"list of lines, 2000 words",
       {"", DistinctWrong, [](std::mt19937_64& r) { return WordsOf(r, 2000); }, 4}},
      {"multi-test, 10 cases of <= 10",
       {"", MaxPerCaseWrong, [](std::mt19937_64& r) { return CasesOf(r, 10, 10); }, 5}},
      {"multi-test, 200 cases of <= 50",
       {"", MaxPerCaseWrong, [](std::mt19937_64& r) { return CasesOf(r, 200, 50); }, 5}},
      {"graph n m, 30 vertices 20 edges",
       {"", ComponentsWrong, [](std::mt19937_64& r) { return GraphOf(r, 30, 20); }, 4}},
      {"graph n m, 1000 vertices 900 edges",
       {"", ComponentsWrong, [](std::mt19937_64& r) { return GraphOf(r, 1000, 900); }, 4}},
  };
  std::printf("shrinking, at most %d s each; best = tokens of the smallest failing input\n",
              seconds);
  PrintHeader();
  for (const Row& row : rows) RunInProcess(row, seconds);
  RunJob("job: one list of 60, processes", seconds, 1);
  RunJob("job: the same, 2 lanes", seconds, 2);
  // Contest shapes at full size, each search given the default 30 s (or
  // SHAPE_SECONDS); SHAPE_BYTES sets the size (default 10 MB).
  const char* shapeSeconds = std::getenv("SHAPE_SECONDS");
  const char* shapeBytes = std::getenv("SHAPE_BYTES");
  const int limit = shapeSeconds != nullptr ? std::max(1, std::atoi(shapeSeconds)) : 30;
  const std::size_t bytes =
      shapeBytes != nullptr ? std::strtoull(shapeBytes, nullptr, 10) : 10'000'000;
  std::printf("\ncontest shapes, real jobs, shrinking at most %d s\n", limit);
  std::printf("%-34s %10s %10s %10s %8s  %s\n", "shape", "bytes", "->bytes", "candidates",
              "seconds", "result (checked by the problem's validator)");
  const char* only = std::getenv("SHAPE_ONLY");  // one shape's rows, by name
  for (const char* shape : {"points", "graph", "queries", "four"}) {
    if (only != nullptr && std::string(only) != shape) continue;
    for (bool validated : {false, true}) RunShapeJob(shape, bytes, limit, validated);
  }
  return 0;
}
