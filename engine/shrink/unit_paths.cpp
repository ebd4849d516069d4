#include "engine/shrink/unit_paths.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vesk {

const Unit* Find(const Unit& root, const Path& path) {
  const Unit* unit = &root;
  for (const Step& step : path) {
    if (step.part >= static_cast<int>(unit->parts.size())) return nullptr;
    const auto& children = unit->parts[step.part].children;
    if (step.index >= static_cast<int>(children.size())) return nullptr;
    unit = children[step.index].get();
  }
  return unit;
}

// The unit at path, to change: it and the units on the way to it are copied
// first, since other trees (the best's, other candidates') share them.
Unit* MutableFind(Unit& root, const Path& path) {
  Unit* unit = &root;
  for (const Step& step : path) {
    if (step.part >= static_cast<int>(unit->parts.size())) return nullptr;
    auto& children = unit->parts[step.part].children;
    if (step.index >= static_cast<int>(children.size())) return nullptr;
    children[step.index] = std::make_shared<Unit>(*children[step.index]);
    unit = children[step.index].get();
  }
  return unit;
}

std::vector<ListRef> ListsOf(const Unit& unit, bool topLevel, bool validated) {
  if (!unit.hasHeader)
    return validated ? std::vector<ListRef>{{ListKind::kChildren, 0}} : std::vector<ListRef>{};
  std::vector<ListRef> lists;
  if (unit.inlineList) lists.push_back({ListKind::kInline, 0});
  // The last part first: later parts point into earlier ones (queries into
  // a list), and an earlier list can lose items only once what points
  // beyond them has gone.
  for (int p = static_cast<int>(unit.parts.size()) - 1; p >= 0; --p)
    lists.push_back({unit.parts[p].onNextLine ? ListKind::kNextLine : ListKind::kChildren, p});
  if (lists.empty() && topLevel && validated) lists.push_back({ListKind::kFreeTokens, 0});
  return lists;
}

std::size_t ListSize(const Unit& unit, const ListRef& list) {
  switch (list.kind) {
    case ListKind::kChildren: return unit.parts[list.part].children.size();
    case ListKind::kInline: return unit.header.tokens.size() - 1;
    case ListKind::kNextLine: return unit.parts[list.part].items.tokens.size();
    case ListKind::kFreeTokens: return unit.header.tokens.size();
  }
  return 0;
}

namespace {

template <typename T>
void EraseRange(std::vector<T>& items, std::size_t from, std::size_t count) {
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(from),
              items.begin() + static_cast<std::ptrdiff_t>(from + count));
}

}  // namespace

void RemoveItems(Unit& unit, const ListRef& list, std::size_t from, std::size_t count) {
  switch (list.kind) {
    case ListKind::kChildren: return EraseRange(unit.parts[list.part].children, from, count);
    case ListKind::kInline: return EraseRange(unit.header.tokens, from + 1, count);
    case ListKind::kNextLine: return EraseRange(unit.parts[list.part].items.tokens, from, count);
    case ListKind::kFreeTokens: return EraseRange(unit.header.tokens, from, count);
  }
}

namespace {

std::string* TokenIn(Unit* unit, const TokenRef& ref) {
  if (unit == nullptr) return nullptr;
  if (ref.part >= 0 &&
      (ref.part >= static_cast<int>(unit->parts.size()) || !unit->parts[ref.part].onNextLine))
    return nullptr;
  Line& line = ref.part >= 0 ? unit->parts[ref.part].items : unit->header;
  if (ref.index >= static_cast<int>(line.tokens.size())) return nullptr;
  return &line.tokens[ref.index];
}

}  // namespace

const std::string* Find(const Unit& root, const TokenRef& ref) {
  return TokenIn(const_cast<Unit*>(Find(root, ref.path)), ref);
}

std::string* MutableFind(Unit& root, const TokenRef& ref) {
  return TokenIn(MutableFind(root, ref.path), ref);
}

namespace {

// Every unit's path, outer units first.
void CollectPaths(const Unit& unit, Path& path, std::vector<Path>& out) {
  out.push_back(path);
  for (int p = 0; p < static_cast<int>(unit.parts.size()); ++p) {
    const auto& children = unit.parts[p].children;
    for (int i = 0; i < static_cast<int>(children.size()); ++i) {
      path.push_back({p, i});
      CollectPaths(*children[i], path, out);
      path.pop_back();
    }
  }
}

}  // namespace

std::vector<Path> PathsOf(const Unit& root) {
  std::vector<Path> paths;
  Path path;
  CollectPaths(root, path, paths);
  std::stable_sort(paths.begin(), paths.end(),
                   [](const Path& a, const Path& b) { return a.size() < b.size(); });
  return paths;
}

// The tokens that are not counts: those of headers and lines, outer units
// first, then those of counted lines. A number that picks an item of a
// list (an index in a query) comes before the list's items, which it may
// free to go.
std::vector<TokenRef> TokensOf(const Unit& root) {
  std::vector<TokenRef> refs, items;
  for (const Path& path : PathsOf(root)) {
    const Unit& unit = *Find(root, path);
    if (!unit.hasHeader) continue;
    std::vector<bool> counts(unit.header.tokens.size(), false);
    if (unit.inlineList) counts[0] = true;
    for (const Part& part : unit.parts) counts[part.count] = true;
    for (int i = 0; i < static_cast<int>(counts.size()); ++i) {
      if (!counts[i]) refs.push_back({path, -1, i});
    }
    for (int p = 0; p < static_cast<int>(unit.parts.size()); ++p) {
      if (!unit.parts[p].onNextLine) continue;
      for (int i = 0; i < static_cast<int>(unit.parts[p].items.tokens.size()); ++i)
        items.push_back({path, p, i});
    }
  }
  refs.insert(refs.end(), items.begin(), items.end());
  return refs;
}

}  // namespace vesk
