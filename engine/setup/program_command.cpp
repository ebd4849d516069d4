/*
 * Splits a program's field into program and arguments, looking on disk first so that a file name
 * with blanks stays whole.
 */
#include "engine/setup/program_command.h"

#include <sys/stat.h>

#include <filesystem>

#include "engine/base/command_words.h"
#include "engine/base/file_ops.h"

namespace vesk {
namespace {

// Folders count too; a link whose target is gone does not, as stat follows links.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

ProgramCommand SplitProgramCommand(const std::string& text, const std::string& workingDirectory) {
  if (text.empty() || Exists(ResolvePath(workingDirectory, text))) return {text, {}};
  auto words = SplitCommandWords(text);
  if (!words || words->empty()) return {text, {}};
  ProgramCommand command{std::move(words->front()), {}};
  for (std::size_t i = 1; i < words->size(); ++i) {
    std::string& word = (*words)[i];
    if (!word.empty() && word.front() != '/') {
      const std::string path = ResolvePath(workingDirectory, word);
      // From /w/a, "../in.txt" becomes "/w/in.txt"; a word naming nothing there, such as "-v",
      // stays as typed.
      if (Exists(path)) word = std::filesystem::path(AbsolutePath(path)).lexically_normal().string();
    }
    command.arguments.push_back(std::move(word));
  }
  return command;
}

}  // namespace vesk
