// The languages the tool runs programs in, as one table: each row names a
// language, the extensions of its files, how a source is compiled (if it is)
// and what runs the result. C, C++ and Python are the tool's own rows, set
// up by program_sources.cpp as they always were; every other row is
// compiled and run by its commands. A user file (languages_file.h) may add
// rows or change them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/trial/job_programs.h"  // ProgramKind

namespace vesk {

// One language. Commands are lines of words split on blanks (no quoting),
// in which these names are replaced, each word on its own, so a path with a
// blank stays one word:
//   {source}  the user's file, as the compiler is given it
//   {out}     what the compiler writes (the copy's path, then `output`)
//   {dir}     a folder of the program's own in the scratch directory
//   {class}   the source's file name without its extension ("Main")
//   {flags}   the row's flags, as words of their own
//   {tmp}     the job's folder of temporaries
//   {cache}   the cache of compiled programs (the temporaries without one)
struct Language {
  std::string name;                     // "C++"
  std::vector<std::string> extensions;  // ".cpp", ".cc", ".cxx"
  // The steps that compile a source, run in turn until one fails; none
  // when the language has nothing to compile.
  std::vector<std::string> compile;
  std::string flags;        // what {flags} is, unless the job says otherwise
  std::string output;       // put after the copy's path for {out}: ".jar"
  std::vector<std::string> environment;  // the compilers' settings: "GOCACHE={cache}/go"
  std::string version;      // what makes the compiler say who it is: "--version"
  // The words before the program's path on its command line ("java -jar",
  // "node"); empty: the compiled program, or the file, runs as it is.
  std::string run;
  // The arguments that make the interpreter run nothing ({"-e", ""}), to
  // measure what it costs to start; empty: not measured.
  std::vector<std::string> startProbe;
  std::string package;      // the Debian package with the tool in it
  // kC, kCxx and kPython for the tool's own rows; kLanguage for a row set
  // up by its commands; kExecutable for files run as they are.
  ProgramKind kind = ProgramKind::kLanguage;

  // The tool that compiles (the first word of the first step), or else the
  // one that runs the program; empty for a program run as it is.
  std::string Tool() const;
  // The one that runs it: the first word of run; empty when none does.
  std::string Runner() const;
};

// The rows built in, in the order `vesk languages` lists them; the last is
// "#! script", the files run as they are.
std::vector<Language> BuiltInLanguages();

class LanguageTable {
 public:
  LanguageTable() : rows_(BuiltInLanguages()) {}
  explicit LanguageTable(std::vector<Language> rows) : rows_(std::move(rows)) {}

  const std::vector<Language>& Rows() const { return rows_; }
  std::vector<Language>& Rows() { return rows_; }
  // The row whose extension a name ends with, the longest first; the
  // files-run-as-they-are row when none is.
  const Language& Of(std::string_view name) const;
  // The row named so (case matters); nullptr when none is.
  Language* Named(std::string_view name);

 private:
  std::vector<Language> rows_;
};

// The rows of table that compile the programs named (by their extensions)
// with commands and flags of their own rather than the job's options (not
// the tool's own C and C++ rows, not a row with nothing to compile), each
// once, in the table's order.
std::vector<const Language*> LanguagesCompiling(const LanguageTable& table,
                                                const std::vector<std::string>& programs);

// $XDG_CONFIG_HOME/vesk/languages.toml, else $HOME/.config/vesk/...; empty
// when neither is set.
std::string UserLanguagesFile();

// The table every job uses: the built-in rows with the user file's changes,
// read once a process. When the file is broken, the built-in rows, and
// problem says why ("Error:FILE:LINE: ..."); empty otherwise.
const LanguageTable& ActiveLanguages();
const std::string& ActiveLanguagesProblem();

// Replaces every {name} of word from the pairs given.
std::string FillPlaceholders(const std::string& word,
                             const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace vesk
