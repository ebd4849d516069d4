// What vesk says about itself: the help's closing paragraphs, and each
// command's flags in one table, which both the help (cli/options.cpp) and
// the manual page's options (written by vesk_manual_page at build time) are
// made from. A new flag's words go into its command's table, and nowhere else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk::cli {

// One flag: its names, the name of its value, its line in --help and its
// paragraph in the manual page.
struct FlagText {
  std::string names;   // as CLI11 takes them: "-g,--gen"
  std::string value;   // shown after the names ("PATH"); empty for a flag without one
  std::string help;    // the line of `vesk COMMAND --help`
  std::string manual;  // the manual page's paragraph, in roff (the names' line is made from names)
};

// The flags of `vesk run` and of `vesk compare`, in the order --help and the
// manual page list them.
const std::vector<FlagText>& RunFlagTexts();
const std::vector<FlagText>& CompareFlagTexts();

// The entry of flags one of whose names is name ("--gen"). A name the table
// lacks is a slip in this program, and throws std::logic_error.
const FlagText& FlagTextOf(const std::vector<FlagText>& flags, std::string_view name);

// What `vesk --help`, `vesk run --help`, `vesk compare --help` and `vesk
// report --help` print below their options.
extern const char* const kHelpFooter;
extern const char* const kRunHelpFooter;
extern const char* const kCompareHelpFooter;
extern const char* const kReportHelpFooter;

}  // namespace vesk::cli
