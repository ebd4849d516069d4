/*
 * Merges a TOML text into the table of languages, all or nothing. The file's text is read first
 * and handed on to be parsed, and its tables are then applied one by one to a copy of the caller's
 * table. The copy replaces that table only after the last row has passed; the first problem
 * returns its message instead and leaves the caller's table untouched.
 */
#include "engine/setup/languages_file.h"

#include <toml++/toml.h>

#include "engine/base/file_ops.h"
#include "engine/base/whole_files.h"

namespace vesk {

namespace {

// A message naming the file and the line of node.
std::string At(const std::string& path, const toml::node& node, const std::string& what) {
  return "Error:" + path + ":" + std::to_string(node.source().begin.line) + ": " + what;
}

// A string, or a list of strings (when lists are allowed); false otherwise.
bool Strings(const toml::node& node, bool listAllowed, std::vector<std::string>& out) {
  // On false, out may still hold the strings before the bad item: ["a", 3] leaves "a". An empty
  // list gives true with nothing in out.
  out.clear();
  if (const auto* text = node.as_string()) {
    out.push_back(text->get());
    return true;
  }
  const auto* list = node.as_array();
  if (!listAllowed || list == nullptr) return false;
  for (const toml::node& item : *list) {
    const auto* text = item.as_string();
    if (text == nullptr) return false;
    out.push_back(text->get());
  }
  return true;
}

}  // namespace

std::string ApplyLanguagesText(std::string_view text, const std::string& path,
                               LanguageTable& table) {
  toml::table file;
  try {
    file = toml::parse(text, path);
  } catch (const toml::parse_error& error) {
    return "Error:" + path + ":" + std::to_string(error.source().begin.line) + ": " +
           std::string(error.description());
  }
  LanguageTable changed = table;
  // toml++ keeps keys sorted, so rows are added in order of name, not of the file: [Zig] written
  // before [Ada] still adds Ada first.
  for (const auto& [key, value] : file) {
    const std::string name(key.str());
    const toml::table* fields = value.as_table();
    if (fields == nullptr)
      return At(path, value, "\"" + name + "\" is to be a table of its language ([" + name + "])");
    Language* row = changed.Named(name);
    const bool fresh = row == nullptr;
    if (fresh) {
      Language added;
      added.name = name;
      // The place is counted back from the end, so the table must already hold a row.
      changed.Rows().insert(changed.Rows().end() - 1, added);  // before the "#!" row
      // The insert may move the rows in memory, so the pointer is taken only now; nothing below
      // adds a row, which keeps it valid.
      row = changed.Named(name);
    }
    bool commands = false;  // how it compiles or runs was changed
    for (const auto& entry : *fields) {
      // The entry, not a structured binding, so that the lambda below may
      // capture it (clang before 16 refuses to capture a binding).
      const std::string field_name(entry.first.str());
      const auto& field = entry.second;
      std::vector<std::string> words;
      const auto take = [&](bool list) { return Strings(field, list, words); };
      std::string wrong;
      if (field_name == "extensions") {
        if (!take(true)) wrong = "extensions is to be a list of strings";
        else row->extensions = words;
      } else if (field_name == "compile") {
        if (!take(true)) wrong = "compile is to be a command or a list of commands";
        else row->compile = words;
        commands = true;
      } else if (field_name == "environment" || field_name == "start") {
        if (!take(true)) wrong = field_name + " is to be a list of strings";
        else if (field_name == "environment") row->environment = words;
        else row->startProbe = words;
        commands = true;
      } else if (field_name == "flags" || field_name == "output" || field_name == "version" ||
                 field_name == "run" || field_name == "package") {
        // With lists refused, success leaves exactly one string in words, so front() is there even
        // for "".
        if (!take(false)) {
          wrong = field_name + " is to be a string";
        } else if (field_name == "package") {
          row->package = words.front();
        } else {
          (field_name == "flags"    ? row->flags
           : field_name == "output" ? row->output
           : field_name == "version" ? row->version
                                    : row->run) = words.front();
          commands = true;
        }
      } else {
        wrong = "unknown key " + field_name +
                " (extensions, compile, flags, output, environment, version, run, start, package)";
      }
      if (!wrong.empty()) return At(path, field, wrong);
    }
    if (row->kind == ProgramKind::kExecutable && commands)
      return At(path, value, "the files run as they are have no commands to change");
    // With flags given for "C++" the row goes from kCxx to kLanguage; with package alone it stays
    // kCxx.
    if (commands && row->kind != ProgramKind::kExecutable) row->kind = ProgramKind::kLanguage;
    // Only a new row must name extensions; an empty list may clear those of a row already there.
    if (fresh && row->extensions.empty())
      return At(path, value, "the language " + name + " has no extensions");
    // One is enough: a row with compile alone runs what it compiled, one with run alone hands over
    // the source.
    if (fresh && row->compile.empty() && row->run.empty())
      return At(path, value, "the language " + name + " has neither compile nor run");
  }
  table = std::move(changed);
  return {};
}

std::string ApplyLanguagesFile(const std::string& path, LanguageTable& table) {
  if (!IsRegularFile(path)) return {};
  std::string text;
  if (!ReadWholeFile(path, text)) return "Error:" + path + ": cannot be read";
  return ApplyLanguagesText(text, path, table);
}

}  // namespace vesk
