// Sources among a job's programs: compiled into the scratch directory
// through the cache, Python scripts given their interpreter, other files
// left alone.
#include "engine/setup/program_sources.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/base/unique_fd.h"
#include "engine/job/job_record.h"
#include "engine/process/child_process.h"
#include "engine/setup/job_files.h"
#include "engine/setup/source_kinds.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace vesk {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using test::ScopedEnv;
using test::TempDir;

TEST(ProgramSourcesTest, FlagsSplitOnBlanks) {
  // A run of blanks separates once, and the newline at the end adds no empty flag, which a
  // compiler would take for a file name.
  EXPECT_EQ(SplitFlags("-O2  -std=gnu++20\t-DX=1\n"),
            (std::vector<std::string>{"-O2", "-std=gnu++20", "-DX=1"}));
  EXPECT_EQ(SplitFlags("  "), std::vector<std::string>{});
  // Quotes are ordinary characters, so a flag with a blank inside cannot be written: the text
  // comes apart into two flags, each keeping one quote.
  EXPECT_EQ(SplitFlags("'-DA B'"), (std::vector<std::string>{"'-DA", "B'"}));  // no shell
}

// A job's setup in a temporary directory: the programs are written there,
// PrepareScratch copies them, PrepareSources does the rest.
class SourcesJobTest : public ::testing::Test {
 protected:
  SourcesJobTest() {
    options.cacheDir = dir / "cache";
    test::WriteFile(dir / "plain", "#!/bin/sh\necho plain\n");
    ::chmod((dir / "plain").c_str(), 0755);
    settings.generator = settings.program1 = settings.program2 = "plain";
  }

  ~SourcesJobTest() override {
    if (!copies.dir.empty()) RemoveScratch(copies, here);
  }

  // A job's setup run in the folder given (the test's folder by default).
  SourcesResult Prepare(const std::string& runsIn = {}) {
    if (!copies.dir.empty()) RemoveScratch(copies, here);
    copies = {};
    here = runsIn.empty() ? dir.path() : runsIn;
    const SetupResult setup = PrepareScratch(settings, here, copies);
    EXPECT_EQ(setup.error, SetupError::kNone) << setup.message;
    return PrepareSources(settings, copies, here, options);
  }

  // What a copy prints, run as the job would run it.
  std::string Run(const std::vector<std::string>& command, const std::string& copy) {
    std::vector<std::string> argv = command;
    argv.push_back(copy);
    const std::string printed = dir / "printed";
    UniqueFd out(::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    SpawnOptions spawn;
    spawn.argv = argv;
    spawn.workingDirectory = here;
    spawn.input = kNullDevice;
    spawn.output = out.get();
    ChildHandle child = StartChild(spawn);
    EXPECT_TRUE(child.Started());
    pollfd exited = {child.ExitFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&exited, 1, test::kPatienceMs), 1);
    child.KillAndReap();
    return test::ReadFile(printed);
  }

  // Only the copies are in the scratch directory: no compiler log is left.
  std::vector<std::string> ScratchContent() { return test::ListDir(ResolvePath(here, copies.dir)); }

  TempDir dir;
  std::string here = dir.path();  // where the last setup ran
  JobOptions settings;
  ScratchCopies copies;
  SourceOptions options;
};

constexpr const char* kCxxSource =
    "#include <iostream>\n"
    "#ifndef ANSWER\n#define ANSWER 1\n#endif\n"
    "int main() { std::cout << \"cxx \" << ANSWER << \"\\n\"; }\n";
constexpr const char* kCSource =
    "#include <stdio.h>\n"
    "#ifndef ANSWER\n#define ANSWER 1\n#endif\n"
    "int main(void) { printf(\"c %d\\n\", ANSWER); return 0; }\n";

// The test's own g++ and gcc, first on PATH for the life of the object: each
// runs the machine's compiler, logging every compile, and answers -v itself
// (logging that too) with what the test says, as another build or version
// of the compiler would.
class CompilersOnPath {
 public:
  CompilersOnPath()
      : realCxx_(FindOnPath("g++")),
        realC_(FindOnPath("gcc")),
        path_("PATH", bin_.path() + ":" + std::getenv("PATH")) {
    Write("wrapper 1");
  }

  // Writes both anew: -v says version (or fails, when not answering); each
  // compile is given extraFlags first; the files' modification time is
  // mtime (in seconds since 1970), whatever their content.
  void Write(const std::string& version, const std::string& extraFlags = "",
             std::int64_t mtime = 1'000'000'000, bool answering = true) {
    for (const auto& [name, real] : {std::pair{"g++", realCxx_}, std::pair{"gcc", realC_}}) {
      const std::string script = bin_ / name;
      test::WriteFile(script, std::string("#!/bin/sh\n") + "if [ \"$1\" = -v ]; then echo " + name +
                                  " >> " + (bin_ / "questions") + "; echo '" + version +
                                  "' >&2; exit " + (answering ? "0" : "1") + "; fi\n" + "echo " +
                                  name + " >> " + (bin_ / "compiles") + "\nexec " + real + " " +
                                  extraFlags + " \"$@\"\n");
      ::chmod(script.c_str(), 0755);
      const timespec times[2] = {{mtime, 0}, {mtime, 0}};
      EXPECT_EQ(::utimensat(AT_FDCWD, script.c_str(), times, 0), 0);
    }
  }
  // How many sources were compiled, and how many times compiler was asked
  // who it is, since the object was made.
  int Compiles() const { return Lines("compiles", ""); }
  int Questions(const std::string& compiler) const { return Lines("questions", compiler); }

 private:
  int Lines(const std::string& log, const std::string& only) const {
    const std::string text = test::ReadFile(bin_ / log);
    int count = 0;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      count += only.empty() || text.substr(at, end - at) == only;
    return count;
  }

  TempDir bin_;
  std::string realCxx_;
  std::string realC_;
  ScopedEnv path_;
};

TEST_F(SourcesJobTest, SourcesAreCompiledAndScriptsGetTheirInterpreter) {
  test::WriteFile(dir / "fast.cpp", kCxxSource);
  test::WriteFile(dir / "slow.c", "#include <stdio.h>\nint main(void) { puts(\"c\"); return 0; }\n");
  test::WriteFile(dir / "gen.py", "print('py')\n");  // no #!, not executable
  settings.generator = "gen.py";
  settings.program1 = "slow.c";
  settings.program2 = "fast.cpp";
  settings.check = AnswerCheck::kChecker;
  settings.checker = "plain";
  const SourcesResult sources = Prepare();
  ASSERT_EQ(sources.status, SourcesResult::Status::kOk) << sources.message;
  ASSERT_EQ(sources.programs[Role::kGenerator].interpreter.size(), 1u);
  EXPECT_EQ(sources.programs[Role::kGenerator].interpreter[0], FindOnPath("python3"));
  EXPECT_THAT(sources.programs[Role::kGenerator].interpreter[0], StartsWith("/"));
  EXPECT_TRUE(sources.programs[Role::kProgram1].interpreter.empty());
  EXPECT_TRUE(sources.programs[Role::kProgram2].interpreter.empty());
  EXPECT_TRUE(sources.programs[Role::kChecker].interpreter.empty());
  EXPECT_EQ(
      Run(sources.programs[Role::kGenerator].interpreter, copies.programs[Role::kGenerator].copy),
      "py\n");
  EXPECT_EQ(Run({}, copies.programs[Role::kProgram1].copy), "c\n");
  EXPECT_EQ(Run({}, copies.programs[Role::kProgram2].copy), "cxx 1\n");
  // The script and the ordinary program are their copies, byte for byte.
  EXPECT_EQ(test::ReadFile(dir / copies.programs[Role::kGenerator].copy), "print('py')\n");
  EXPECT_EQ(test::ReadFile(dir / copies.programs[Role::kChecker].copy),
            test::ReadFile(dir / "plain"));
  // The script keeps its name, in its role's folder.
  EXPECT_EQ(copies.programs[Role::kGenerator].copy, copies.dir + "/gen/gen.py");
  EXPECT_EQ(ScratchContent(), (std::vector<std::string>{"1.exe", "2.exe", "Checker.exe", "gen"}));
  EXPECT_EQ(sources.python, FindOnPath("python3"));

  JobRecord record;
  FillCommands(record, sources);
  EXPECT_EQ(record.programs[Role::kGenerator].interpreter,
            sources.programs[Role::kGenerator].interpreter);
  EXPECT_TRUE(record.programs[Role::kProgram2].interpreter.empty());
  EXPECT_NE(record.programs[Role::kGenerator].environment.Block(), nullptr);
  EXPECT_EQ(record.programs[Role::kProgram2].environment.Block(), nullptr);
}

// A script runs from its copy, with the folder of the original first on its
// module path, then the user's; other programs run in the tool's own
// environment.
TEST_F(SourcesJobTest, AScriptsModulePathHasItsOwnFolderFirst) {
  struct Row {
    const char* name;
    const char* script;                 // the generator, in the test's folder
    std::optional<std::string> theirs;  // PYTHONPATH in the tool's environment
    const char* link;                   // when set: the generator is this link to script
    std::string folder;                 // in the test's folder; "-": no setting
  };
  const std::vector<Row> rows = {
      {"beside it", "gen.py", std::nullopt, nullptr, ""},
      {"in a subfolder", "py/gen.py", std::nullopt, nullptr, "/py"},
      {"before the user's", "py/gen.py", "/their/lib:/more", nullptr, "/py"},
      {"an empty one of the user's left out", "py/gen.py", "", nullptr, "/py"},
      {"the real file's folder, through a link", "py/gen.py", std::nullopt, "link/gen.py", "/py"},
      {"a folder the list cannot hold", "a:b/gen.py", std::nullopt, nullptr, "-"},
  };
  const std::string real = std::filesystem::canonical(dir.path());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string script = dir / row.script;
    std::filesystem::create_directories(std::filesystem::path(script).parent_path());
    test::WriteFile(script, "print('py')\n");
    settings.generator = row.script;
    if (row.link != nullptr) {
      std::filesystem::create_directories(std::filesystem::path(dir / row.link).parent_path());
      std::filesystem::remove(dir / row.link);
      std::filesystem::create_symlink(script, dir / row.link);
      settings.generator = row.link;
    }
    const ScopedEnv theirs("PYTHONPATH", row.theirs);
    const SourcesResult sources = Prepare();
    ASSERT_EQ(sources.status, SourcesResult::Status::kOk) << sources.message;
    std::vector<std::string> expected;
    if (row.folder != "-") {
      expected = {"PYTHONPATH=" + real + row.folder};
      if (row.theirs && !row.theirs->empty()) expected[0] += ":" + *row.theirs;
    }
    EXPECT_EQ(sources.programs[Role::kGenerator].environment.Settings(), expected);
    EXPECT_TRUE(sources.programs[Role::kProgram1].environment.Settings().empty());
  }
}

TEST_F(SourcesJobTest, CompileErrorsNameTheProgramAndCarryTheMessages) {
  test::WriteFile(dir / "bad.cpp", "int main() { return undeclared_name; }\n");
  test::WriteFile(dir / "bad.c", "int main(void) { return 0 }\n");
  settings.program2 = "bad.cpp";
  settings.generator = "bad.c";
  const SourcesResult sources = Prepare();
  ASSERT_EQ(sources.status, SourcesResult::Status::kFailed);
  // In the programs' order, each followed by what its compiler said.
  EXPECT_THAT(sources.message, StartsWith("Error:the generator (bad.c) does not compile:\nbad.c:"));
  EXPECT_THAT(sources.message, HasSubstr("\nError:program 2 (bad.cpp) does not compile:\nbad.cpp:"));
  // The identifier is looked for because it appears in the message however the compiler words the
  // error.
  EXPECT_THAT(sources.message, HasSubstr("undeclared_name"));
  EXPECT_EQ(sources.message.back(), '\n');
  // Nothing failed is cached, and no log is left behind.
  EXPECT_TRUE(test::ListDir(options.cacheDir).empty());
  // Program 1 is the ordinary script and stays. The copies of the two failed sources are gone too.
  EXPECT_EQ(ScratchContent(), (std::vector<std::string>{"1.exe"}));
}

TEST_F(SourcesJobTest, CacheHitCompilesNothingAndAChangeRecompiles) {
  const CompilersOnPath compilers;
  test::WriteFile(dir / "fast.cpp", kCxxSource);
  settings.program2 = "fast.cpp";
  ASSERT_EQ(Prepare().status, SourcesResult::Status::kOk);
  ASSERT_EQ(test::ListDir(options.cacheDir).size(), 1u);
  EXPECT_EQ(compilers.Compiles(), 1);

  const SourcesResult hit = Prepare();
  ASSERT_EQ(hit.status, SourcesResult::Status::kOk) << hit.message;
  EXPECT_EQ(Run({}, copies.programs[Role::kProgram2].copy), "cxx 1\n");
  EXPECT_EQ(compilers.Compiles(), 1);

  // The same source with other flags, or changed, is not in the cache.
  options.cxxFlags = SplitFlags("-O2 -DANSWER=2");
  ASSERT_EQ(Prepare().status, SourcesResult::Status::kOk);
  EXPECT_EQ(Run({}, copies.programs[Role::kProgram2].copy), "cxx 2\n");
  EXPECT_EQ(compilers.Compiles(), 2);
  EXPECT_EQ(test::ListDir(options.cacheDir).size(), 2u);
  options.cxxFlags = SplitFlags(kDefaultCxxFlags);
  test::WriteFile(dir / "fast.cpp", std::string(kCxxSource) + "// changed\n");
  ASSERT_EQ(Prepare().status, SourcesResult::Status::kOk);
  EXPECT_EQ(compilers.Compiles(), 3);
}

// Progress names every program still compiling, as the compilers start and
// again as each ends; a program taken from the cache, or one that is not a
// source, is never named.
TEST_F(SourcesJobTest, ProgressNamesWhatIsCompiling) {
  test::WriteFile(dir / "gen.c", kCSource);
  test::WriteFile(dir / "two.cpp", kCxxSource);
  settings.generator = "gen.c";
  settings.program2 = "two.cpp";
  std::vector<std::string> told;
  options.progress = [&](const std::string& doing) { told.push_back(doing); };
  ASSERT_EQ(Prepare().status, SourcesResult::Status::kOk);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told[0], "Compiling the generator (gen.c), program 2 (two.cpp)...");
  // Then the one still at work, if the other ended first.
  ASSERT_LE(told.size(), 2u);
  if (told.size() == 2) {
    EXPECT_TRUE(told[1] == "Compiling the generator (gen.c)..." ||
                told[1] == "Compiling program 2 (two.cpp)...")
        << told[1];
  }

  told.clear();
  ASSERT_EQ(Prepare().status, SourcesResult::Status::kOk);
  EXPECT_EQ(told, std::vector<std::string>());
  settings.generator = "plain";
  options.cacheDir.clear();
  ASSERT_EQ(Prepare().status, SourcesResult::Status::kOk);
  EXPECT_EQ(told, std::vector<std::string>({"Compiling program 2 (two.cpp)..."}));
}

// The cache serves only a compiler it can tell: with none to be found, a
// cached program is not taken for its build.
TEST_F(SourcesJobTest, NoCompilerNoCacheHit) {
  test::WriteFile(dir / "fast.cpp", kCxxSource);
  settings.program2 = "fast.cpp";
  ASSERT_EQ(Prepare().status, SourcesResult::Status::kOk);
  ASSERT_EQ(test::ListDir(options.cacheDir).size(), 1u);
  TempDir emptyPath;
  const ScopedEnv path("PATH", emptyPath.path());
  EXPECT_EQ(Prepare().message,
            "Error:fast.cpp cannot be compiled: g++ is not installed (apt-get install g++)\n");
}

// A source's local headers are part of what its cache entry was made from:
// a changed header compiles again, an unchanged one is a hit.
struct HeaderRow {
  const char* name;
  // The quotes or angle brackets belong to the text, which is pasted right after #include.
  const char* include;  // what the source includes
  // Needs a leading blank when not empty, since it is appended directly to the default flags.
  const char* flags;    // beyond the default ones
  std::vector<std::pair<const char*, const char*>> files;  // beside the source
  // Must be one of the files and define ANSWER as 1, because the test overwrites it with a
  // definition of the same length.
  const char* changed;  // the file whose ANSWER changes
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failure would
// show the row's raw bytes.
void PrintTo(const HeaderRow& row, std::ostream* out) { *out << row.name; }

// In the third row gen.cpp names just a.h while h.h changes, so checking the source's own include
// lines would not be enough. In the last row the header can be found through -Iinc alone.
const HeaderRow kHeaderRows[] = {
    {"a_header_beside_the_source", "\"h.h\"", "", {{"h.h", "#define ANSWER 1\n"}}, "h.h"},
    {"a_header_in_a_subfolder", "\"sub/h.h\"", "", {{"sub/h.h", "#define ANSWER 1\n"}},
     "sub/h.h"},
    {"a_header_a_header_includes", "\"a.h\"", "",
     {{"a.h", "#include \"h.h\"\n"}, {"h.h", "#define ANSWER 1\n"}}, "h.h"},
    {"a_header_found_through_an_include_folder", "<h.h>", " -Iinc",
     {{"inc/h.h", "#define ANSWER 1\n"}}, "inc/h.h"},
};

class CacheHeaderTest : public SourcesJobTest, public ::testing::WithParamInterface<HeaderRow> {};

TEST_P(CacheHeaderTest, AChangedHeaderCompilesAgain) {
  const HeaderRow& row = GetParam();
  const CompilersOnPath compilers;
  std::filesystem::create_directories(dir / "sub");
  std::filesystem::create_directories(dir / "inc");
  for (const auto& [name, content] : row.files) test::WriteFile(dir / name, content);
  test::WriteFile(dir / "gen.cpp", std::string("#include <iostream>\n#include ") + row.include +
                                       "\nint main() { std::cout << \"cxx \" << ANSWER << \"\\n\"; }\n");
  settings.generator = "gen.cpp";
  options.cxxFlags = SplitFlags(std::string(kDefaultCxxFlags) + row.flags);
  const SourcesResult first = Prepare();
  ASSERT_EQ(first.status, SourcesResult::Status::kOk) << first.message;
  EXPECT_EQ(Run({}, copies.programs[Role::kGenerator].copy), "cxx 1\n");

  // The same size, other content.
  test::WriteFile(dir / row.changed, "#define ANSWER 2\n");
  const SourcesResult changed = Prepare();
  ASSERT_EQ(changed.status, SourcesResult::Status::kOk) << changed.message;
  EXPECT_EQ(Run({}, copies.programs[Role::kGenerator].copy), "cxx 2\n") << "the stale program ran";
  EXPECT_EQ(ScratchContent(), (std::vector<std::string>{"1.exe", "2.exe", "Gen.exe"}));

  // Unchanged since: a hit, with nothing compiled.
  EXPECT_EQ(compilers.Compiles(), 2);
  const SourcesResult hit = Prepare();
  ASSERT_EQ(hit.status, SourcesResult::Status::kOk) << hit.message;
  EXPECT_EQ(Run({}, copies.programs[Role::kGenerator].copy), "cxx 2\n");
  EXPECT_EQ(compilers.Compiles(), 2);
}

// The row's name becomes part of the test's name, which is why it has letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Layouts, CacheHeaderTest, ::testing::ValuesIn(kHeaderRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A cache entry damaged after it was written is never run: the source is
// compiled again and the entry made whole.
struct DamageRow {
  const char* name;
  std::function<void(const std::string& entry)> damage;
};

void PrintTo(const DamageRow& row, std::ostream* out) { *out << row.name; }

// The script would start without trouble and print "wrong", so being executable proves nothing
// about an entry. The last row keeps the length, so comparing sizes would not notice it either.
const DamageRow kDamageRows[] = {
    {"truncated_to_half",
     [](const std::string& entry) {
       // A failed ASSERT leaves this lambda only; the test that called it goes on.
       ASSERT_EQ(::truncate(entry.c_str(), static_cast<off_t>(test::ReadFile(entry).size() / 2)),
                 0);
     }},
    {"emptied", [](const std::string& entry) { test::WriteFile(entry, ""); }},
    {"replaced_by_a_script",
     [](const std::string& entry) { test::WriteFile(entry, "#!/bin/sh\necho wrong\n"); }},
    {"one_byte_of_the_program_changed",
     [](const std::string& entry) {
       std::string text = test::ReadFile(entry);
       // XOR with a nonzero value changes the byte whatever it was. The index needs an entry of at
       // least 100 bytes, which a compiled program exceeds.
       text[text.size() - 100] ^= 0x55;
       test::WriteFile(entry, text);
     }},
};

class CacheDamageTest : public SourcesJobTest, public ::testing::WithParamInterface<DamageRow> {};

TEST_P(CacheDamageTest, ADamagedEntryCompilesAgain) {
  const CompilersOnPath compilers;
  test::WriteFile(dir / "fast.cpp", kCxxSource);
  settings.program2 = "fast.cpp";
  ASSERT_EQ(Prepare().status, SourcesResult::Status::kOk);
  const std::vector<std::string> entries = test::ListDir(options.cacheDir);
  ASSERT_EQ(entries.size(), 1u);
  const std::string entry = options.cacheDir + "/" + entries[0];
  GetParam().damage(entry);
  ::chmod(entry.c_str(), 0755);
  const std::string damaged = test::ReadFile(entry);

  const SourcesResult again = Prepare();
  ASSERT_EQ(again.status, SourcesResult::Status::kOk) << again.message;
  EXPECT_EQ(Run({}, copies.programs[Role::kProgram2].copy), "cxx 1\n");
  EXPECT_NE(test::ReadFile(entry), damaged) << "the damaged entry was kept";

  EXPECT_EQ(compilers.Compiles(), 2);

  // The entry is whole again: a hit, with nothing compiled.
  const SourcesResult hit = Prepare();
  ASSERT_EQ(hit.status, SourcesResult::Status::kOk) << hit.message;
  EXPECT_EQ(Run({}, copies.programs[Role::kProgram2].copy), "cxx 1\n");
  EXPECT_EQ(compilers.Compiles(), 2);
}

INSTANTIATE_TEST_SUITE_P(Damages, CacheDamageTest, ::testing::ValuesIn(kDamageRows),
                         [](const auto& info) { return std::string(info.param.name); });

// One source compiled in two places, each of which has its own header of
// the name it includes: each job runs the build of its own header, in C and
// in C++, and the same place again is a hit.
struct FolderRow {
  const char* name;
  const char* include;  // what the source includes
  const char* flags;    // beyond the default ones
  struct Place {
    const char* runsIn;  // the job's folder, in the test's
    const char* source;  // the generator's name there (absolute: in the test's folder)
    const char* header;  // the header it finds there, in the test's folder
  };
  Place places[2];
};

void PrintTo(const FolderRow& row, std::ostream* out) { *out << row.name; }

const FolderRow kFolderRows[] = {
    {"a_header_beside_each_source",
     "\"answer.h\"",
     "",
     {{"", "one/main", "one/answer.h"}, {"", "two/main", "two/answer.h"}}},
    {"a_header_in_each_jobs_include_folder",
     "<answer.h>",
     " -Iinc",
     {{"one", "/src/main", "one/inc/answer.h"}, {"two", "/src/main", "two/inc/answer.h"}}},
};

class CacheFolderTest : public SourcesJobTest, public ::testing::WithParamInterface<FolderRow> {};

TEST_P(CacheFolderTest, EachPlaceRunsTheBuildOfItsOwnHeaders) {
  const FolderRow& row = GetParam();
  settings.program1 = settings.program2 = dir / "plain";
  for (const char* language : {".cpp", ".c"}) {
    SCOPED_TRACE(language);
    const CompilersOnPath compilers;
    options.cacheDir = dir / (std::string("cache") + language);
    options.cxxFlags = SplitFlags(std::string(kDefaultCxxFlags) + row.flags);
    options.cFlags = SplitFlags(std::string(kDefaultCFlags) + row.flags);
    for (int i = 0; i < 2; ++i) {
      const FolderRow::Place& place = row.places[i];
      std::filesystem::create_directories(dir / place.runsIn);
      const std::string header = dir / place.header;
      std::filesystem::create_directories(std::filesystem::path(header).parent_path());
      test::WriteFile(header, "#define ANSWER " + std::to_string(i + 1) + "\n");
      const std::string source = ResolvePath(
          dir / place.runsIn, (place.source[0] == '/' ? dir.path() : "") + place.source + language);
      std::filesystem::create_directories(std::filesystem::path(source).parent_path());
      test::WriteFile(source, std::string("#include <stdio.h>\n#include ") + row.include +
                                  "\nint main(void) { printf(\"answer %d\\n\", ANSWER); "
                                  "return 0; }\n");
    }
    // The first place, the second, the first again.
    const int order[] = {0, 1, 0};
    const int compiled[] = {1, 2, 2};
    for (int step = 0; step < 3; ++step) {
      const FolderRow::Place& place = row.places[order[step]];
      settings.generator = (place.source[0] == '/' ? dir.path() : "") + place.source + language;
      const SourcesResult sources = Prepare(dir / place.runsIn);
      ASSERT_EQ(sources.status, SourcesResult::Status::kOk) << sources.message;
      EXPECT_EQ(Run({}, copies.programs[Role::kGenerator].copy),
                "answer " + std::to_string(order[step] + 1) + "\n")
          << "step " << step;
      EXPECT_EQ(compilers.Compiles(), compiled[step]) << "step " << step;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Places, CacheFolderTest, ::testing::ValuesIn(kFolderRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A cached program is the build of the compiler found now: another version
// (the same file but for what -v says), another file (larger, or changed
// since) or another folder's compiler compiles again, in C and in C++; the
// same compiler is a hit.
TEST_F(SourcesJobTest, AnotherCompilerCompilesAgain) {
  struct Row {
    const char* name;
    const char* version;
    const char* answer;  // what the compiler defines ANSWER as
    std::int64_t mtime;
    bool elsewhere;  // the compiler in another folder, first on PATH
    int compiles;    // by the compiler the second job finds
  };
  const std::vector<Row> rows = {
      {"the same compiler", "wrapper 1", "1", 1'000'000'000, false, 1},
      {"another version", "wrapper 2", "2", 1'000'000'000, false, 2},
      {"a larger file", "wrapper 1", "22", 1'000'000'000, false, 2},
      {"a file changed since", "wrapper 1", "3", 1'000'000'001, false, 2},
      {"another folder's", "wrapper 1", "4", 1'000'000'000, true, 1},
  };
  test::WriteFile(dir / "fast.cpp", kCxxSource);
  test::WriteFile(dir / "slow.c", kCSource);
  for (const Row& row : rows) {
    for (const auto& [name, said] : {std::pair{"fast.cpp", "cxx "}, std::pair{"slow.c", "c "}}) {
      SCOPED_TRACE(std::string(row.name) + ", " + name);
      options.cacheDir = dir / ("cache-" + std::string(name) + "-" + row.name);
      settings.program2 = name;
      CompilersOnPath compilers;
      compilers.Write("wrapper 1", "-DANSWER=1");
      ASSERT_EQ(Prepare().status, SourcesResult::Status::kOk);
      EXPECT_EQ(Run({}, copies.programs[Role::kProgram2].copy), std::string(said) + "1\n");

      std::optional<CompilersOnPath> other;
      CompilersOnPath& second = row.elsewhere ? other.emplace() : compilers;
      second.Write(row.version, std::string("-DANSWER=") + row.answer, row.mtime);
      const SourcesResult again = Prepare();
      ASSERT_EQ(again.status, SourcesResult::Status::kOk) << again.message;
      EXPECT_EQ(Run({}, copies.programs[Role::kProgram2].copy),
                std::string(said) + row.answer + "\n");
      EXPECT_EQ(second.Compiles(), row.compiles);
    }
  }
}

// Each compiler a job needs is asked who it is once, however many sources it
// compiles; a job without the cache asks none.
TEST_F(SourcesJobTest, EachCompilerIsAskedWhoItIsOnceAJob) {
  const CompilersOnPath compilers;
  for (const char* name : {"gen.cpp", "one.cpp", "checker.cpp"})
    test::WriteFile(dir / name, kCxxSource);
  test::WriteFile(dir / "two.c", kCSource);
  settings.generator = "gen.cpp";
  settings.program1 = "one.cpp";
  settings.program2 = "two.c";
  settings.check = AnswerCheck::kChecker;
  settings.checker = "checker.cpp";
  ASSERT_EQ(Prepare().status, SourcesResult::Status::kOk);
  EXPECT_EQ(compilers.Questions("g++"), 1);
  EXPECT_EQ(compilers.Questions("gcc"), 1);
  EXPECT_EQ(compilers.Compiles(), 4);
  ASSERT_EQ(Prepare().status, SourcesResult::Status::kOk);
  EXPECT_EQ(compilers.Questions("g++"), 2);
  EXPECT_EQ(compilers.Questions("gcc"), 2);
  EXPECT_EQ(compilers.Compiles(), 4);

  options.cacheDir.clear();
  ASSERT_EQ(Prepare().status, SourcesResult::Status::kOk);
  EXPECT_EQ(compilers.Questions("g++"), 2);
  EXPECT_EQ(compilers.Compiles(), 8);
}

// A compiler that cannot say who it is compiles every time, and nothing of
// it is cached.
TEST_F(SourcesJobTest, ACompilerThatCannotSayWhoItIsCompilesEveryTime) {
  CompilersOnPath compilers;
  compilers.Write("", "", 1'000'000'000, false);
  test::WriteFile(dir / "fast.cpp", kCxxSource);
  settings.program2 = "fast.cpp";
  for (int job = 1; job <= 2; ++job) {
    ASSERT_EQ(Prepare().status, SourcesResult::Status::kOk);
    EXPECT_EQ(Run({}, copies.programs[Role::kProgram2].copy), "cxx 1\n");
    EXPECT_EQ(compilers.Compiles(), job);
  }
  EXPECT_TRUE(test::ListDir(options.cacheDir).empty());
}

TEST_F(SourcesJobTest, MissingInterpreterIsNamedWithWhatToInstall) {
  test::WriteFile(dir / "gen.py", "print(1)\n");
  test::WriteFile(dir / "slow.c", "int main(void) { return 0; }\n");
  settings.generator = "gen.py";
  settings.program1 = "slow.c";
  TempDir emptyPath;
  // Set before the first job, so no cached program can hide the missing gcc.
  const ScopedEnv path("PATH", emptyPath.path());
  const SourcesResult sources = Prepare();
  EXPECT_EQ(sources.status, SourcesResult::Status::kFailed);
  // Both problems are reported together, generator first, so one attempt tells the user everything
  // to install.
  EXPECT_EQ(sources.message,
            "Error:gen.py cannot be started: python3 is not installed (apt-get install python3)\n"
            "Error:slow.c cannot be compiled: gcc is not installed (apt-get install gcc)\n");
}

TEST_F(SourcesJobTest, WithoutACacheEveryJobCompiles) {
  test::WriteFile(dir / "slow.c", "#include <stdio.h>\nint main(void) { puts(\"c\"); return 0; }\n");
  test::WriteFile(dir / "file", "not a folder");
  settings.program1 = "slow.c";
  options.cacheDir = dir / "file/cache";  // cannot be made
  const SourcesResult sources = Prepare();
  ASSERT_EQ(sources.status, SourcesResult::Status::kOk) << sources.message;
  EXPECT_EQ(Run({}, copies.programs[Role::kProgram1].copy), "c\n");
}

}  // namespace
}  // namespace vesk
