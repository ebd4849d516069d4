// The structure of an input being shrunk, read from the input itself: a tree
// of units, each one line plus whatever integers on it count.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/shrink/input_lines.h"

namespace vesk {

struct Unit;

// What one count of a unit's line counts, in the lines after it: the tokens
// of the next line ("3" then "7 1 5"), or units that follow, all of one
// shape ("n m" then m lines; "t" then t cases, each with its own counts).
// A line may hold several counts, their parts following one another in the
// order of the counts ("n q", then n numbers on a line, then q lines).
struct Part {
  int count = -1;           // the header's token that counts the items; -1: none (the root's)
  bool onNextLine = false;  // the items are the tokens of `items`, else `children`
  Line items;
  // Shared between the trees of the search's candidates: a unit is copied
  // before it is changed (MutableChild).
  std::vector<std::shared_ptr<Unit>> children;
};

struct Unit {
  bool hasHeader = true;  // false only for the root, whose one part holds the top-level units
  Line header;
  bool inlineList = false;  // the header's first token counts the tokens after it ("3 7 1 5")
  std::vector<Part> parts;
};

// The number of items a part counts.
std::size_t ItemCount(const Part& part);

// The unit as text, every count written from the number of its items: a
// unit with items removed is written well-formed. reserve: the size expected.
std::string Render(const Unit& root, std::size_t reserve = 0);

// How the input was read.
struct Structure {
  Unit root;
  // The whole input is explained by a few units (one line of values, or a
  // header whose counts cover what follows). False when many lines stand on
  // their own, counted by nothing: whether they may go cannot be told, and
  // every line is read as a plain top-level unit.
  bool told = true;
};

// Reads lines as a tree. Each top-level unit is the longest reading of the
// lines from where it starts; a count is taken for one only when what it
// counts lines up across everything it covers (every sibling of a run of
// groups has the first one's shape, to the count's last item), so a small
// number is not a count because it could be one. On ties, the simplest
// reading wins.
Structure ReadStructure(std::vector<Line> lines);

}  // namespace vesk
