// Places in the unit tree of an input being shrunk (input_structure.h):
// a unit by its path from the root, the lists of items that may go and the
// tokens that may change; each found, copied before it is changed (the
// search's trees share units), or removed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/shrink/input_structure.h"

namespace vesk {

// One step down the tree: a child of a part of a unit.
struct Step {
  int part = 0;
  int index = 0;
};

// A unit, by the steps that lead to it from the root.
using Path = std::vector<Step>;

// The unit at path; null when the tree has none there.
const Unit* Find(const Unit& root, const Path& path);

// The unit at path, to change: it and the units on the way to it are copied
// first, since other trees (the best's, other candidates') share them.
Unit* MutableFind(Unit& root, const Path& path);

// The items of a unit that may go: the units or tokens a count counts, and,
// with a validator to refuse what is not an input, the top-level units and
// the tokens of a top-level line that nothing counts.
enum class ListKind { kChildren, kInline, kNextLine, kFreeTokens };

struct ListRef {
  ListKind kind = ListKind::kChildren;
  int part = 0;
};

// A unit's lists, the last part's first (see the definition).
std::vector<ListRef> ListsOf(const Unit& unit, bool topLevel, bool validated);

std::size_t ListSize(const Unit& unit, const ListRef& list);

// Removes count items of the list from the from-th on.
void RemoveItems(Unit& unit, const ListRef& list, std::size_t from, std::size_t count);

// A token of the tree: in the unit's header line, or in a part's counted line.
struct TokenRef {
  Path path;
  int part = -1;  // -1: the header
  int index = 0;
};

// The token at ref; null when the tree has none there.
const std::string* Find(const Unit& root, const TokenRef& ref);

// The token at ref, to change (its unit copied first, as MutableFind does).
std::string* MutableFind(Unit& root, const TokenRef& ref);

// Every unit's path, outer units first.
std::vector<Path> PathsOf(const Unit& root);

// The tokens that are not counts: those of headers and lines, outer units
// first, then those of counted lines.
std::vector<TokenRef> TokensOf(const Unit& root);

}  // namespace vesk
