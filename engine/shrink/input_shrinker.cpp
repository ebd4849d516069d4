// The search for a smaller failing input, over the structure read from it
// (input_structure.h): repeats, until no step helps, removing items from
// every list (delta debugging, from halves down to single items, outer lists
// first; every list keeps at least one item), bringing every number that is
// not a count towards 0 (0 first, then a binary search on its size, keeping
// its sign), and shortening every other token. Every count is written from
// the number of its items, so removing items keeps the input well-formed.
#include "engine/shrink/input_shrinker.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "engine/shrink/input_lines.h"
#include "engine/shrink/input_structure.h"

namespace vesk {
namespace {

constexpr const char* kLinesKeptNote =
    "the input's lines were kept: no counts in it explain them, so which may go "
    "cannot be told (a validator lets them go)";

// One step down the tree: a child of a part of a unit.
struct Step {
  int part = 0;
  int index = 0;
};

// A unit, by the steps that lead to it from the root.
using Path = std::vector<Step>;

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

// The items of a unit that may go: the units or tokens a count counts, and,
// with a validator to refuse what is not an input, the top-level units and
// the tokens of a top-level line that nothing counts.
enum class ListKind { kChildren, kInline, kNextLine, kFreeTokens };

struct ListRef {
  ListKind kind = ListKind::kChildren;
  int part = 0;
};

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

template <typename T>
void EraseRange(std::vector<T>& items, std::size_t from, std::size_t count) {
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(from),
              items.begin() + static_cast<std::ptrdiff_t>(from + count));
}

void RemoveItems(Unit& unit, const ListRef& list, std::size_t from, std::size_t count) {
  switch (list.kind) {
    case ListKind::kChildren: return EraseRange(unit.parts[list.part].children, from, count);
    case ListKind::kInline: return EraseRange(unit.header.tokens, from + 1, count);
    case ListKind::kNextLine: return EraseRange(unit.parts[list.part].items.tokens, from, count);
    case ListKind::kFreeTokens: return EraseRange(unit.header.tokens, from, count);
  }
}

// A token of the tree: in the unit's header line, or in a part's counted line.
struct TokenRef {
  Path path;
  int part = -1;  // -1: the header
  int index = 0;
};

std::string* TokenIn(Unit* unit, const TokenRef& ref) {
  if (unit == nullptr) return nullptr;
  if (ref.part >= 0 &&
      (ref.part >= static_cast<int>(unit->parts.size()) || !unit->parts[ref.part].onNextLine))
    return nullptr;
  Line& line = ref.part >= 0 ? unit->parts[ref.part].items : unit->header;
  if (ref.index >= static_cast<int>(line.tokens.size())) return nullptr;
  return &line.tokens[ref.index];
}

const std::string* Find(const Unit& root, const TokenRef& ref) {
  return TokenIn(const_cast<Unit*>(Find(root, ref.path)), ref);
}

std::string* MutableFind(Unit& root, const TokenRef& ref) {
  return TokenIn(MutableFind(root, ref.path), ref);
}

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

// ---- The search -------------------------------------------------------------

class Search {
 public:
  Search(const std::string& original, const CandidateJudge& judge, const ShrinkOptions& options)
      : judge_(judge), options_(options) {
    Structure structure = ReadStructure(ParseLines(original));
    best_ = std::move(structure.root);
    told_ = structure.told;
    bestText_ = Render(best_, original.size());
    // The tree writes a line's blanks between tokens all as its first ones:
    // when nothing smaller fails, the original comes back byte for byte.
    originalText_ = original;
    sizes_.bytesBefore = original.size();
    sizes_.tokensBefore = CountTokens(original);
    sizes_.bytesNow = sizes_.bytesBefore;
    sizes_.tokensNow = sizes_.tokensBefore;
  }

  ShrinkResult Run() {
    bool progress = true;
    while (progress && !Over()) {
      progress = false;
      progress |= RemovePass();
      progress |= NumbersPass();
      progress |= StringsPass();
    }
    ShrinkResult result;
    result.input = improved_ ? bestText_ : originalText_;
    if (!told_ && !options_.validated) result.note = kLinesKeptNote;
    result.sizes = sizes_;
    result.complete = !Over();
    return result;
  }

 private:
  bool Over() {
    if (over_) return true;
    if (std::chrono::steady_clock::now() >= options_.deadline || (options_.stop && options_.stop()))
      over_ = true;
    return over_;
  }

  // Judges the candidates (trees); the first that fails becomes the best.
  // Returns its index in candidates, or -1 when none did.
  int TryFirst(std::vector<Unit> candidates) {
    std::vector<std::string> texts;
    std::vector<int> from;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      std::string text = Render(candidates[i], bestText_.size());
      if (text == bestText_) continue;
      texts.push_back(std::move(text));
      from.push_back(static_cast<int>(i));
    }
    if (texts.empty() || Over()) return -1;
    const std::vector<CandidateVerdict> verdicts = judge_(texts);
    int accepted = -1;
    for (std::size_t i = 0; i < verdicts.size() && i < texts.size(); ++i) {
      if (verdicts[i] == CandidateVerdict::kNotTried) {
        over_ = true;
        continue;
      }
      ++sizes_.candidates;
      if (accepted < 0 && verdicts[i] == CandidateVerdict::kFails) {
        accepted = from[i];
        best_ = std::move(candidates[accepted]);
        bestText_ = std::move(texts[i]);
        improved_ = true;
      }
    }
    if (verdicts.size() < texts.size()) over_ = true;
    sizes_.bytesNow = bestText_.size();
    sizes_.tokensNow = CountTokens(bestText_);
    if (options_.progress) options_.progress(sizes_);
    return accepted;
  }

  std::size_t Parallel() const { return std::max<std::size_t>(options_.parallel, 1); }

  // Delta debugging over a sequence of `size` items (a list's items, a
  // token's characters): chunks of half the sequence, then of a quarter, down
  // to single items; a chunk whose removal still fails goes, and the search
  // goes on at the same place. The sequence never loses its last item.
  // without(candidate, at, count) removes a chunk from a copy of the best;
  // sizeOf reads the sequence's size in the best once a removal was kept.
  // without(candidate, at, count, variant) removes a chunk from a copy of
  // the best, in one of `variants` ways, tried in turn for each chunk.
  template <typename Without, typename SizeOf>
  bool RemoveChunks(std::size_t size, int variants, const Without& without, const SizeOf& sizeOf) {
    if (size < 2) return false;
    bool changed = false;
    for (std::size_t chunk = std::max<std::size_t>(size / 2, 1); !Over();) {
      bool removedAtThisSize = false;
      int fromVariant = 0;
      for (std::size_t from = 0; from < size && !Over();) {
        std::vector<Unit> batch;
        std::vector<std::pair<std::size_t, int>> tried;  // (chunk's start, variant)
        for (std::size_t at = from; at < size && batch.size() < Parallel();) {
          const std::size_t count = std::min(chunk, size - at);
          if (count < size) {
            Unit candidate = best_;
            without(candidate, at, count, fromVariant);
            batch.push_back(std::move(candidate));
            tried.emplace_back(at, fromVariant);
          }
          if (++fromVariant == variants) {
            fromVariant = 0;
            at += chunk;
          }
        }
        if (batch.empty()) break;
        if (const int accepted = TryFirst(std::move(batch)); accepted >= 0) {
          // The chunk went; the items after it moved up to where it was.
          changed = removedAtThisSize = true;
          size = sizeOf();
          from = tried[accepted].first;
          fromVariant = 0;
        } else {
          from = fromVariant == 0 ? tried.back().first + chunk : tried.back().first;
        }
      }
      if (chunk == 1) {
        if (!removedAtThisSize) break;
      } else {
        chunk = std::max<std::size_t>(chunk / 2, 1);
      }
    }
    return changed;
  }

  // Removes items of one list. A list never loses its last item: an empty
  // input is no input of any shape, and a count of 0 is outside most
  // problems' bounds (n >= 1). A list followed by other parts of its unit
  // ("n q": the list, then the queries) is also tried with the numbers of
  // those parts that could be positions in it (1 to its size) following
  // their items: a query "l r" with r = n keeps to the list as it shrinks.
  bool ReduceList(const Path& path, const ListRef& list) {
    const Unit* unit = Find(best_, path);
    if (unit == nullptr) return false;
    const bool followed = (list.kind == ListKind::kChildren || list.kind == ListKind::kNextLine) &&
                          list.part + 1 < static_cast<int>(unit->parts.size());
    return RemoveChunks(
        ListSize(*unit, list), followed ? 2 : 1,
        [&](Unit& candidate, std::size_t at, std::size_t count, int variant) {
          Unit& changed = *MutableFind(candidate, path);
          const std::size_t size = ListSize(changed, list);
          RemoveItems(changed, list, at, count);
          if (variant == 1) FollowPositions(changed, list.part + 1, size, at, count);
        },
        [&] { return ListSize(*Find(best_, path), list); });
  }

  // Moves every number of unit's parts from `part` on, on their own lines
  // or their units' headers, that could be a position (1-based) in a list
  // of size items that lost [at, at + count): past the chunk, by count; in
  // it, to the item after it (or the last).
  static void FollowPositions(Unit& unit, int part, std::size_t size, std::size_t at,
                              std::size_t count) {
    const auto follow = [&](Line& line) {
      bool moved = false;
      for (std::string& token : line.tokens) {
        const auto value = IntegerValue(token);
        if (!value || *value < 1 || *value > static_cast<std::int64_t>(size)) continue;
        const auto position = static_cast<std::size_t>(*value);
        std::size_t now = position;
        if (position > at + count) {
          now = position - count;
        } else if (position > at) {
          now = std::min(at + 1, size - count);
        }
        if (now != position) {
          token = std::to_string(now);
          moved = true;
        }
      }
      return moved;
    };
    for (int p = part; p < static_cast<int>(unit.parts.size()); ++p) {
      Part& later = unit.parts[p];
      if (later.onNextLine) {
        follow(later.items);
        continue;
      }
      for (auto& child : later.children) {
        Line header = child->header;
        if (!follow(header)) continue;
        child = std::make_shared<Unit>(*child);
        child->header = std::move(header);
      }
    }
  }

  bool RemovePass() {
    // Lines of a shape not told stay: nothing says which may go.
    if (!told_ && !options_.validated) return false;
    bool changed = false;
    for (const Path& path : PathsOf(best_)) {
      if (Over()) break;
      const Unit* unit = Find(best_, path);
      if (unit == nullptr) continue;
      for (const ListRef& list : ListsOf(*unit, path.size() == 1, options_.validated)) {
        if (Over()) break;
        changed |= ReduceList(path, list);
      }
    }
    return changed;
  }

  // Brings one number towards 0: 0 itself, then a binary search between 0
  // (which passes) and the value (which fails), on the size, sign kept.
  bool ShrinkNumber(const TokenRef& ref) {
    const std::string* token = Find(best_, ref);
    if (token == nullptr) return false;
    const auto value = IntegerValue(*token);
    if (!value || *value == 0) return false;
    const bool negative = *value < 0;
    // The size as unsigned, so that the most negative value has one too.
    std::uint64_t high =
        negative ? 0 - static_cast<std::uint64_t>(*value) : static_cast<std::uint64_t>(*value);
    std::uint64_t low = 0;  // known not to fail, once 0 has been tried
    const auto with = [&](std::uint64_t size) {
      Unit candidate = best_;
      std::string text = std::to_string(size);
      if (negative && size != 0) text.insert(text.begin(), '-');
      *MutableFind(candidate, ref) = std::move(text);
      return candidate;
    };
    bool changed = false;
    std::vector<Unit> zero;
    zero.push_back(with(0));
    if (TryFirst(std::move(zero)) >= 0) return true;
    while (high - low > 1 && !Over()) {
      // With several candidates at once, the range is cut into that many
      // more parts; the smallest that fails wins.
      const std::uint64_t parts = Parallel() + 1;
      std::vector<Unit> batch;
      std::vector<std::uint64_t> sizes;
      for (std::uint64_t p = 1; p < parts; ++p) {
        const std::uint64_t size = low + (high - low) / parts * p;
        if (size <= low || size >= high || (!sizes.empty() && sizes.back() == size)) continue;
        sizes.push_back(size);
        batch.push_back(with(size));
      }
      if (sizes.empty()) {
        sizes.push_back(low + (high - low) / 2);
        batch.push_back(with(sizes.back()));
      }
      if (TryFirst(std::move(batch)) >= 0) {
        changed = true;
        const std::uint64_t now = [&] {
          const auto v = IntegerValue(*Find(best_, ref));
          return negative ? 0 - static_cast<std::uint64_t>(*v) : static_cast<std::uint64_t>(*v);
        }();
        // Every smaller size of the batch passed.
        std::uint64_t below = low;
        for (std::uint64_t size : sizes) {
          if (size < now) below = size;
        }
        low = below;
        high = now;
      } else {
        low = sizes.back();
      }
    }
    return changed;
  }

  bool NumbersPass() {
    bool changed = false;
    for (const TokenRef& ref : TokensOf(best_)) {
      if (Over()) break;
      changed |= ShrinkNumber(ref);
    }
    return changed;
  }

  // Shortens a token that is not a number: chunks of its characters go, as
  // items of a list do, but it keeps at least one.
  bool ShortenToken(const TokenRef& ref) {
    const std::string* token = Find(best_, ref);
    if (token == nullptr || LooksNumeric(*token)) return false;
    return RemoveChunks(
        token->size(), 1,
        [&](Unit& candidate, std::size_t at, std::size_t count, int) {
          MutableFind(candidate, ref)->erase(at, count);
        },
        [&] { return Find(best_, ref)->size(); });
  }

  bool StringsPass() {
    bool changed = false;
    for (const TokenRef& ref : TokensOf(best_)) {
      if (Over()) break;
      changed |= ShortenToken(ref);
    }
    return changed;
  }

  const CandidateJudge& judge_;
  const ShrinkOptions& options_;
  Unit best_;
  std::string bestText_;
  std::string originalText_;
  bool improved_ = false;
  bool over_ = false;
  bool told_ = true;
  ShrinkSizes sizes_;
};

}  // namespace

std::size_t CountTokens(const std::string& text) {
  std::size_t count = 0;
  bool inToken = false;
  for (char c : text) {
    const bool blank = IsBlank(c) || c == '\n';
    if (!blank && !inToken) ++count;
    inToken = !blank;
  }
  return count;
}

ShrinkResult ShrinkInput(const std::string& original, const CandidateJudge& judge,
                         const ShrinkOptions& options) {
  return Search(original, judge, options).Run();
}

}  // namespace vesk
