// vesk_manual_page TEMPLATE OUTPUT: writes vesk's manual page from its
// template (data/vesk.1.in, the version filled in), putting each command's
// flags, from the tables the help is made from (cli/help_texts.cpp), where
// the template has a line ".\" FLAGS OF vesk run" or ".\" FLAGS OF vesk
// compare". Run at build time; the same tables give the same bytes.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/help_texts.h"

namespace {

using vesk::cli::FlagText;

// A flag's name as roff prints it: "-" is a hyphen, "\-" the minus sign a
// command line needs.
std::string Roff(std::string_view name) {
  std::string text;
  for (const char c : name) {
    if (c == '-') text += '\\';
    text += c;
  }
  return text;
}

// The line a paragraph is tagged with: the names in bold, the value's name
// in italics ("-g, --gen PATH").
std::string TagLine(const FlagText& flag) {
  std::vector<std::string> names;
  std::string_view rest = flag.names;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    names.push_back(Roff(rest.substr(0, comma)));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  if (names.size() == 1) {
    return flag.value.empty() ? ".B " + names[0] : ".BI " + names[0] + " \" " + flag.value + "\"";
  }
  std::string line = ".BR " + names[0];
  for (std::size_t i = 1; i < names.size(); ++i) line += " \", \" " + names[i];
  if (!flag.value.empty()) line += " \" \\fI" + flag.value + "\\fR\"";
  return line;
}

void WriteFlags(std::ostream& out, const std::vector<FlagText>& flags) {
  for (const FlagText& flag : flags) out << ".TP\n" << TagLine(flag) << '\n' << flag.manual << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vesk_manual_page TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "vesk_manual_page: cannot read " << argv[1] << '\n';
    return 1;
  }
  std::ostringstream page;
  int runFlags = 0;  // how many times each command's line was met
  int compareFlags = 0;
  for (std::string line; std::getline(in, line);) {
    if (line == ".\\\" FLAGS OF vesk run") {
      WriteFlags(page, vesk::cli::RunFlagTexts());
      ++runFlags;
    } else if (line == ".\\\" FLAGS OF vesk compare") {
      WriteFlags(page, vesk::cli::CompareFlagTexts());
      ++compareFlags;
    } else {
      page << line << '\n';
    }
  }
  if (runFlags != 1 || compareFlags != 1) {
    std::cerr << "vesk_manual_page: " << argv[1]
              << " does not have the two lines the flags go in, once each\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << page.str();
  out.close();
  if (!out) {
    std::cerr << "vesk_manual_page: cannot write " << argv[2] << '\n';
    return 1;
  }
  return 0;
}
