// The structure read from an input: which integers count what, and an input
// written back with its counts following what is left.
#include "engine/shrink/input_structure.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/shrink/input_lines.h"

namespace vesk {
namespace {

// A unit as a short string: a header's tokens, its inline list marked by
// '*', each part after it as "#COUNT[tokens]" (the next line's tokens) or
// "#COUNT{units}"; a plain line as its tokens.
std::string Describe(const Unit& unit) {
  std::string out;
  if (unit.hasHeader) {
    for (std::size_t i = 0; i < unit.header.tokens.size(); ++i)
      out += (i ? " " : "") + unit.header.tokens[i];
    if (unit.inlineList) out += "*";
  }
  for (const Part& part : unit.parts) {
    if (unit.hasHeader) out += " #" + std::to_string(part.count);
    if (part.onNextLine) {
      out += "[";
      for (std::size_t i = 0; i < part.items.tokens.size(); ++i)
        out += (i ? " " : "") + part.items.tokens[i];
      out += "]";
    } else {
      out += unit.hasHeader ? "{" : "";
      for (std::size_t i = 0; i < part.children.size(); ++i)
        out += (i ? (unit.hasHeader ? ", " : " | ") : "") + Describe(*part.children[i]);
      out += unit.hasHeader ? "}" : "";
    }
  }
  return out;
}

struct Row {
  const char* name;
  const char* input;
  const char* structure;  // Describe of the root
  bool told;
};

const Row kRows[] = {
    {"count_then_its_tokens", "3\n7 1 5\n", "3 #0[7 1 5]", true},
    {"count_then_lines", "2\n1 2\n3 4\n", "2 #0{1 2, 3 4}", true},
    {"inline_list", "3 7 1 5\n", "3 7 1 5*", true},
    {"cases_each_with_its_count", "2\n2\n1 2\n1\n9\n", "2 #0{2 #0[1 2], 1 #0[9]}", true},
    {"two_counts_on_a_header", "2 3\n4 5\n1\n2\n3\n", "2 3 #0[4 5] #1{1, 2, 3}", true},
    {"a_small_number_that_counts_nothing", "3 5\n7 8\n", "3 5 | 7 8", true},
    {"a_count_then_its_items_on_the_line", "1 2\n", "1 2*", true},
    {"many_lines_counted_by_nothing", "a\nb\nc\nd\ne\n", "a | b | c | d | e", false},
};

class StructureTable : public ::testing::TestWithParam<Row> {};

TEST_P(StructureTable, ReadsTheCountsAndWritesTheInputBack) {
  const Row& row = GetParam();
  const Structure structure = ReadStructure(ParseLines(row.input));
  EXPECT_EQ(Describe(structure.root), row.structure);
  EXPECT_EQ(structure.told, row.told);
  EXPECT_EQ(Render(structure.root), row.input);
}

INSTANTIATE_TEST_SUITE_P(Inputs, StructureTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RenderStructure, CountsFollowTheItemsLeft) {
  Structure structure = ReadStructure(ParseLines("2 3\n1 2\n7\n8\n9\n"));
  Unit& header = *structure.root.parts.at(0).children.at(0);
  ASSERT_EQ(header.parts.size(), 2u) << Describe(structure.root);
  header.parts[0].items.tokens.pop_back();
  header.parts[1].children.erase(header.parts[1].children.begin());
  EXPECT_EQ(Render(structure.root), "1 2\n1\n8\n9\n");
}

}  // namespace
}  // namespace vesk
