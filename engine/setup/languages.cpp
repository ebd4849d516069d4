/*
 * Decides which language a program belongs to from the end of its file name, and holds the
 * commands that compile and run each one. The built-in rows are plain data, and a user's languages
 * file may change the table once, on first use; after that the process shares the one table and
 * its problem text. Command strings carry placeholders in braces that are replaced word by word
 * when a command is made.
 */
#include "engine/setup/languages.h"

#include <algorithm>
#include <cstdlib>

#include "engine/setup/job_options.h"  // kDefaultCxxFlags, kDefaultCFlags, kDefaultPython
#include "engine/setup/languages_file.h"

namespace vesk {

namespace {

// Blanks at the front are skipped, and a line of blanks alone gives an empty string. Quotes mean
// nothing here: "java -jar" gives "java".
std::string FirstWord(std::string_view line) {
  constexpr std::string_view kBlanks = " \t\n\r\v\f";
  const std::size_t at = line.find_first_not_of(kBlanks);
  if (at == std::string_view::npos) return {};
  const std::size_t end = line.find_first_of(kBlanks, at);
  return std::string(line.substr(at, end == std::string_view::npos ? end : end - at));
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

struct Loaded {
  LanguageTable table;
  std::string problem;
};

// The static is built on the first call, once even if threads race for it, so the references
// handed out stay valid and a file edited later is not noticed.
const Loaded& LoadedLanguages() {
  static const Loaded loaded = [] {
    Loaded made;
    const std::string file = UserLanguagesFile();
    if (!file.empty()) made.problem = ApplyLanguagesFile(file, made.table);
    // A file that fails halfway may already have changed some rows, so the table is replaced whole
    // and only the problem text is kept.
    if (!made.problem.empty()) made.table = LanguageTable();
    return made;
  }();
  return loaded;
}

}  // namespace

// A compiled language is known by its compiler, others by their runner: for the Java row this is
// "javac", while Runner() gives "java".
std::string Language::Tool() const {
  return compile.empty() ? Runner() : FirstWord(compile.front());
}

std::string Language::Runner() const { return FirstWord(run); }

std::vector<Language> BuiltInLanguages() {
  std::vector<Language> rows;
  // The tool's own rows: what their commands say is how program_sources.cpp
  // compiles and runs them (the flags from the job's options).
  Language cxx;
  cxx.name = "C++";
  cxx.extensions = {".cpp", ".cc", ".cxx"};
  cxx.compile = {"g++ -x c++ {source} -x none {flags} -o {out}"};
  cxx.flags = std::string(kDefaultCxxFlags);
  cxx.version = "-v";
  cxx.package = "g++";
  cxx.kind = ProgramKind::kCxx;
  rows.push_back(cxx);
  // Starts as a copy of the C++ row, so a field not set again below, such as version, keeps the
  // C++ value.
  Language c = cxx;
  c.name = "C";
  c.extensions = {".c"};
  c.compile = {"gcc -x c {source} -x none {flags} -o {out}"};
  c.flags = std::string(kDefaultCFlags);
  c.package = "gcc";
  c.kind = ProgramKind::kC;
  rows.push_back(c);
  Language python;
  python.name = "Python";
  python.extensions = {".py"};
  python.run = std::string(kDefaultPython);
  python.startProbe = {"-c", ""};
  python.package = "python3";
  python.kind = ProgramKind::kPython;
  rows.push_back(python);

  // Compiled into one jar, so that the program is one file (as the cache
  // keeps it and every lane names it) that `java -jar` runs.
  Language java;
  java.name = "Java";
  java.extensions = {".java"};
  // The order matters: javac fills {dir} with class files, which jar then packs into {out}.
  java.compile = {"javac {flags} -d {dir} {source}",
                  "jar --create --file {out} --main-class {class} -C {dir} ."};
  java.version = "-version";
  java.run = "java -jar";
  java.startProbe = {"-version"};
  java.package = "default-jdk-headless";
  rows.push_back(java);
  Language kotlin;
  kotlin.name = "Kotlin";
  kotlin.extensions = {".kt"};
  // kotlinc takes -d for a folder unless the name ends with .jar.
  kotlin.compile = {"kotlinc {source} {flags} -include-runtime -d {out}"};
  kotlin.output = ".jar";
  kotlin.version = "-version";
  kotlin.run = "java -jar";
  kotlin.startProbe = {"-version"};
  kotlin.package = "kotlin";
  rows.push_back(kotlin);
  Language rust;
  rust.name = "Rust";
  rust.extensions = {".rs"};
  rust.compile = {"rustc {flags} -o {out} {source}"};
  rust.flags = "-O";
  rust.version = "-vV";
  rust.package = "rustc";
  rows.push_back(rust);
  Language go;
  go.name = "Go";
  go.extensions = {".go"};
  go.compile = {"go build {flags} -o {out} {source}"};
  // The build cache in the tool's cache, the module folder in the job's
  // temporaries: HOME may be one the job cannot write.
  go.environment = {"GOCACHE={cache}/go-build", "GOPATH={tmp}/gopath", "GO111MODULE=off"};
  go.version = "version";
  go.package = "golang-go";
  rows.push_back(go);
  Language js;
  js.name = "JavaScript";
  js.extensions = {".js"};
  js.run = "node";
  js.startProbe = {"-e", ""};
  js.package = "nodejs";
  rows.push_back(js);

  // Having no extensions, this row never matches by name; LanguageTable::Of finds it by its kind.
  Language script;
  script.name = "#! script";
  script.kind = ProgramKind::kExecutable;
  rows.push_back(script);
  return rows;
}

const Language& LanguageTable::Of(std::string_view name) const {
  const Language* best = nullptr;
  std::size_t longest = 0;
  for (const Language& row : rows_) {
    for (const std::string& extension : row.extensions) {
      // The longest matching extension wins, and on equal lengths the earlier row. Case counts, so
      // with the built-in rows "A.CPP" matches nothing and is taken as an executable.
      if (extension.size() > longest && EndsWith(name, extension)) {
        best = &row;
        longest = extension.size();
      }
    }
  }
  if (best != nullptr) return *best;
  for (const Language& row : rows_) {
    if (row.kind == ProgramKind::kExecutable) return row;
  }
  // Reached only when the table has no executable row; static because a reference to it is
  // returned.
  static const Language kAsItIs = [] {
    Language row;
    row.name = "#! script";
    row.kind = ProgramKind::kExecutable;
    return row;
  }();
  return kAsItIs;
}

Language* LanguageTable::Named(std::string_view name) {
  for (Language& row : rows_) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Gives rows in table order, each at most once however many programs use it. The pointers lead
// into table, which must outlive them.
std::vector<const Language*> LanguagesCompiling(const LanguageTable& table,
                                                const std::vector<std::string>& programs) {
  std::vector<const Language*> used;
  for (const Language& row : table.Rows()) {
    if (row.kind != ProgramKind::kLanguage || row.compile.empty()) continue;
    // Rows are compared by address, not by name; empty program names are skipped, as Of would give
    // even those a row.
    if (std::any_of(programs.begin(), programs.end(), [&](const std::string& program) {
          return !program.empty() && &table.Of(program) == &row;
        }))
      used.push_back(&row);
  }
  return used;
}

// Only makes the path, without looking whether the file exists; empty when neither variable
// serves.
std::string UserLanguagesFile() {
  // Relative values are to be ignored, as if unset.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/vesk/languages.toml";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/vesk/languages.toml";
  return {};
}

const LanguageTable& ActiveLanguages() { return LoadedLanguages().table; }

const std::string& ActiveLanguagesProblem() { return LoadedLanguages().problem; }

// Goes through word once, so braces inside an inserted value are not expanded again. With cache as
// "/c", "GOCACHE={cache}/go-build" becomes "GOCACHE=/c/go-build".
std::string FillPlaceholders(const std::string& word,
                             const std::vector<std::pair<std::string, std::string>>& values) {
  std::string filled;
  std::size_t at = 0;
  while (at < word.size()) {
    const std::size_t open = word.find('{', at);
    if (open == std::string::npos) break;
    const std::size_t close = word.find('}', open);
    if (close == std::string::npos) break;
    filled += word.substr(at, open - at);
    const std::string key = word.substr(open + 1, close - open - 1);
    bool known = false;
    for (const auto& [name, value] : values) {
      if (name == key) {
        filled += value;
        known = true;
        break;
      }
    }
    // An unknown name stays as written, braces included.
    if (!known) filled += word.substr(open, close + 1 - open);
    at = close + 1;
  }
  // Adds what follows the last closed placeholder, including a "{" that is never closed.
  return filled + word.substr(std::min(at, word.size()));
}

}  // namespace vesk
