// The table of languages as `vesk run` and `vesk languages` meet it: a
// program in each language whose tools are installed, run against a C++
// reference; the user's file of languages changing a row, or refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/setup/source_kinds.h"
#include "tests/cli/vesk_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace vesk::test {
namespace {

using ::testing::HasSubstr;

// Prints two numbers on standard output (--stdio), from the seed it is given.
constexpr const char* kGen =
    "#include <cstdio>\n#include <cstdlib>\n"
    "int main(int argc, char** argv) {\n"
    "  unsigned s = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1;\n"
    "  std::printf(\"%u %u\\n\", s % 97 + 1, s % 89 + 3);\n}\n";
// For a seed of 100 the generator prints "4 14" (100 % 97 + 1 and 100 % 89 + 3), and this program
// answers 18. Both numbers stay below 100, so their sum fits the number types of each language
// below.
constexpr const char* kReference =
    "#include <cstdio>\nint main() { long a, b; std::scanf(\"%ld %ld\", &a, &b);"
    " std::printf(\"%ld\\n\", a + b); }\n";

// One language: its file's name, and a source that adds two numbers with
// PLUS in place of the extra it adds (" + 0", or " + 1" for a wrong one).
struct LanguageRow {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits and
  // underscores only, as GoogleTest demands.
  const char* language;
  // The extension decides which language vesk takes the program for. Java also needs this exact
  // name, because a public class Main has to be in Main.java.
  const char* file;
  // Must contain PLUS, right after the sum's last operand.
  const char* source;
  const char* tool;  // the one that must be installed
};

// The Python and Kotlin programs read a single line, so the generator has to keep both numbers on
// one line.
const LanguageRow kRows[] = {
    {"C", "add.c",
     "#include <stdio.h>\nint main(void) { long a, b; scanf(\"%ld %ld\", &a, &b);"
     " printf(\"%ld\\n\", a + bPLUS); return 0; }\n",
     "gcc"},
    {"Python", "add.py", "a, b = map(int, input().split())\nprint(a + bPLUS)\n", "python3"},
    {"Java", "Main.java",
     "import java.util.Scanner;\npublic class Main { public static void main(String[] x) {"
     " Scanner s = new Scanner(System.in); long a = s.nextLong(), b = s.nextLong();"
     " System.out.println(a + bPLUS); } }\n",
     "javac"},
    {"Kotlin", "add.kt",
     "fun main() { val (a, b) = readLine()!!.trim().split(\" \").map { it.toLong() };"
     " println(a + bPLUS) }\n",
     "kotlinc"},
    {"Rust", "add.rs",
     "use std::io::Read;\nfn main() { let mut s = String::new();"
     " std::io::stdin().read_to_string(&mut s).unwrap();"
     " let v: Vec<i64> = s.split_whitespace().map(|x| x.parse().unwrap()).collect();"
     " println!(\"{}\", v[0] + v[1]PLUS); }\n",
     "rustc"},
    {"Go", "add.go",
     "package main\nimport \"fmt\"\nfunc main() { var a, b int64; fmt.Scan(&a, &b);"
     " fmt.Println(a + bPLUS) }\n",
     "go"},
    {"JavaScript", "add.js",
     "const v = require('fs').readFileSync(0, 'utf8').trim().split(/\\s+/).map(Number);"
     " console.log(v[0] + v[1]PLUS);\n",
     "node"},
};

std::string WithPlus(const std::string& source, const std::string& plus) {
  std::string text = source;
  // Only the first PLUS is replaced: "a + bPLUS" with " + 1" becomes "a + b + 1". A source without
  // the mark makes replace() throw std::out_of_range, as find() then returns npos.
  const std::size_t at = text.find("PLUS");
  return text.replace(at, 4, plus);
}

// Every test: no user file of the machine's, a cache of its own.
class VeskLanguagesTest : public ::testing::Test {
 protected:
  // Declared first because the two variables below are built from its path; members are also
  // destroyed in reverse order, so the folder outlives both settings.
  TempDir home_;
  ScopedEnv config_{"XDG_CONFIG_HOME", home_.path() + "/config"};
  // Jobs within one test share this cache, while another test starts with an empty one.
  ScopedEnv cache_{"XDG_CACHE_HOME", home_.path() + "/cache"};
};

// WithParamInterface rather than TestWithParam: the fixture already derives from ::testing::Test,
// and TestWithParam would bring in a second copy of that base.
class VeskLanguageRowTest : public VeskLanguagesTest,
                            public ::testing::WithParamInterface<LanguageRow> {};

// The same source is run twice, once right and once one too high. The second run shows that the
// agreement in the first came from a real comparison of answers.
TEST_P(VeskLanguageRowTest, AgreesWithTheReferenceAndFindsAWrongAnswer) {
  const LanguageRow& row = GetParam();
  // GTEST_SKIP returns from the test, so a machine without this language's tool reports a skip and
  // not a failure.
  if (FindOnPath(row.tool).empty()) GTEST_SKIP() << InstallHint(row.tool);
  TempDir dir;
  WriteFile(dir / "gen.cpp", kGen);
  WriteFile(dir / "ref.cpp", kReference);
  // The wrong program gets a folder of its own so that it can keep its file name, which Java's
  // Main.java requires.
  std::filesystem::create_directories(dir.path() + "/bad");
  WriteFile(dir / row.file, WithPlus(row.source, " + 0"));
  WriteFile(dir.path() + "/bad/" + row.file, WithPlus(row.source, " + 1"));
  // Without --seed-arg the generator would fall back to seed 1 and print "2 4" in every trial.
  const std::vector<std::string> common = {"run", "-g", "gen.cpp", "-s", "ref.cpp", "--stdio",
                                           "--seed-arg", "-t", "10"};
  std::vector<std::string> good = common;
  good.insert(good.end(), {"-p", row.file, "-n", "3"});
  const VeskResult agreeing = RunVesk(good, dir.path());
  EXPECT_EQ(agreeing.status, 0) << agreeing.err;
  EXPECT_THAT(agreeing.out, HasSubstr("No difference in 3 trials"));
  // A second job finds the compiled program in the cache, and agrees again.
  EXPECT_EQ(RunVesk(good, dir.path()).status, 0);

  std::vector<std::string> bad = common;
  bad.insert(bad.end(), {"-p", std::string("bad/") + row.file, "-n", "3"});
  const VeskResult differing = RunVesk(bad, dir.path());
  EXPECT_EQ(differing.status, 1) << differing.err;
  // The wrong sum is off by one whatever the input, 19 in place of 18 for "4 14", so the first
  // trial must already end the job although three were allowed.
  EXPECT_THAT(differing.out, HasSubstr("trials: 1"));
  // Covers all three jobs above: neither agreement nor a difference may leave a scratch directory.
  EXPECT_TRUE(ScratchDirsIn(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, VeskLanguageRowTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<LanguageRow>& info) {
                           return std::string(info.param.language);
                         });

TEST_F(VeskLanguagesTest, ListsEveryRowAndWhereItsToolsAre) {
  TempDir dir;
  const VeskResult result = RunVesk({"languages"}, dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  // Each text ends with its newline, so a row that lists further extensions fails here. The order
  // of the rows is not checked.
  for (const char* line : {"C++ (.cpp .cc .cxx)\n", "C (.c)\n", "Python (.py)\n",
                           "Java (.java)\n", "Kotlin (.kt)\n", "Rust (.rs)\n", "Go (.go)\n",
                           "JavaScript (.js)\n", "#! script (any other file)\n"})
    EXPECT_THAT(result.out, HasSubstr(line));
  // Expected whether or not Java is installed: the listing shows a row's commands even when its
  // tools are absent.
  EXPECT_THAT(result.out, HasSubstr("  run: java -jar PROGRAM\n"));
  for (const char* tool : {"g++", "javac", "kotlinc", "rustc", "go", "node"}) {
    const std::string found = FindOnPath(tool);
    // The test looks each tool up itself and expects either that path or the "not found" sentence,
    // so it holds on a machine with any subset of the tools.
    EXPECT_THAT(result.out,
                HasSubstr(found.empty() ? "not found: " + std::string(tool) + " is not installed"
                                        : found));
  }
}

// [Python] gives only run, and .py files must still be recognised, so keys the user leaves out
// keep their built-in values. [Sums] is a new row and has to bring its own extensions and command.
TEST_F(VeskLanguagesTest, TheUserFileAddsAndChangesRows) {
  TempDir dir;
  std::filesystem::create_directories(home_.path() + "/config/vesk");
  // Python's files are run by sh here, and a new row runs .sum files with sh.
  WriteFile(home_.path() + "/config/vesk/languages.toml",
            "[Python]\nrun = \"sh\"\n\n[Sums]\nextensions = [\".sum\"]\nrun = \"sh\"\n");
  WriteFile(dir / "gen.cpp", kGen);
  WriteFile(dir / "ref.cpp", kReference);
  WriteFile(dir / "add.sum", "read a b\necho $((a + b))\n");
  // Shell text under a Python name: python3 would stop at a syntax error, so agreement with the
  // reference proves that the user's command replaced the built-in one.
  WriteFile(dir / "add.py", "read a b\necho $((a + b))\n");
  for (const char* program : {"add.sum", "add.py"}) {
    SCOPED_TRACE(program);
    const VeskResult result = RunVesk({"run", "-g", "gen.cpp", "-s", "ref.cpp", "-p", program,
                                       "--stdio", "--seed-arg", "-n", "3"},
                                      dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("No difference in 3 trials"));
  }
  const VeskResult listed = RunVesk({"languages"}, dir.path());
  EXPECT_THAT(listed.out, HasSubstr("Sums (.sum)\n  run: sh PROGRAM\n"));
}

TEST_F(VeskLanguagesTest, ABrokenUserFileIsRefusedNamingItsLine) {
  struct Row {
    const char* name;
    const char* text;
    const char* says;  // after "Error:FILE:"
  };
  // For the text that is not TOML only the line number is pinned down, leaving the wording of the
  // message open.
  const Row rows[] = {
      {"not TOML", "[Java]\nrun = \"java\"\nflags = \n", "3: "},
      {"an unknown key", "[Go]\n\nbuild = \"go\"\n", "3: unknown key build"},
      {"a list that is no list", "[Go]\nextensions = 3\n", "2: extensions is to be a list"},
      {"a new row without commands", "[Ruby]\nextensions = [\".rb\"]\n",
       "1: the language Ruby has neither compile nor run"},
  };
  const std::string file = home_.path() + "/config/vesk/languages.toml";
  std::filesystem::create_directories(home_.path() + "/config/vesk");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    // Each row overwrites the file of the row before, so vesk sees one mistake at a time.
    WriteFile(file, row.text);
    WriteFile(dir / "ref.cpp", kReference);
    // Both commands must refuse the file, even a run made up of C++ programs that uses none of the
    // rows in it. One source can fill all three roles because the job is to end with status 3
    // whatever the programs do.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"languages"},
          std::vector<std::string>{"run", "-g", "ref.cpp", "-s", "ref.cpp", "-p", "ref.cpp"}}) {
      const VeskResult result = RunVesk(args, dir.path());
      EXPECT_EQ(result.status, 3);
      EXPECT_THAT(result.err, HasSubstr("Error:" + file + ":" + row.says));
    }
  }
}

}  // namespace
}  // namespace vesk::test
