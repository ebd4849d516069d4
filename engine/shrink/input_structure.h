// The structure of an input being shrunk, read from the input itself: a tree
// of units, each one line plus whatever an integer on it counts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/shrink/input_lines.h"

namespace vesk {

// What a unit's count counts:
//   - kInlineList: the line's first token counts the tokens after it
//     ("3 7 1 5");
//   - kNextLineList: a token of a short line counts the tokens of the next
//     line ("3" then "7 1 5");
//   - kGroups: a token of a short line counts the units that follow, all of
//     one shape ("n m" then m lines; "t" then t cases, each with its own
//     counts).
enum class Kind { kPlain, kInlineList, kNextLineList, kGroups };

struct Unit {
  Kind kind = Kind::kPlain;
  bool hasHeader = true;  // false only for the root, which is all groups
  Line header;
  int count = -1;              // the header's token that counts the items; -1: none
  Line items;                  // kNextLineList: the counted line
  std::vector<Unit> children;  // kGroups
};

// The number of items a unit's count counts.
std::size_t ItemCount(const Unit& unit);

// The unit as text, every count written from the number of its items: a
// unit with items removed is written well-formed.
std::string Render(const Unit& root);

// Reads lines as a root of kGroups whose children cover them all. Of the
// readings that do, the one with the fewest top-level units wins: the most
// of the input explained by counts. Counts are never searched for but in
// the input itself.
Unit ReadStructure(std::vector<Line> lines);

}  // namespace vesk
