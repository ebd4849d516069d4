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

// A unit, by the child indices that lead to it from the root.
using Path = std::vector<int>;

Unit* Find(Unit& root, const Path& path) {
  Unit* unit = &root;
  for (int index : path) {
    if (index >= static_cast<int>(unit->children.size())) return nullptr;
    unit = &unit->children[index];
  }
  return unit;
}

// The items of a unit that may go: its groups, its counted tokens, or the
// tokens of a line of its own at the top (which nothing counts, and whose
// length no sibling shares).
enum class ListKind { kChildren, kInline, kNextLine, kFreeTokens };

std::optional<ListKind> ListOf(const Unit& unit, bool topLevel) {
  switch (unit.kind) {
    case Kind::kGroups: return ListKind::kChildren;
    case Kind::kInlineList: return ListKind::kInline;
    case Kind::kNextLineList: return ListKind::kNextLine;
    case Kind::kPlain: return topLevel ? std::optional(ListKind::kFreeTokens) : std::nullopt;
  }
  return std::nullopt;
}

std::size_t ListSize(const Unit& unit, ListKind kind) {
  switch (kind) {
    case ListKind::kChildren: return unit.children.size();
    case ListKind::kInline: return unit.header.tokens.size() - 1;
    case ListKind::kNextLine: return unit.items.tokens.size();
    case ListKind::kFreeTokens: return unit.header.tokens.size();
  }
  return 0;
}

template <typename T>
void EraseRange(std::vector<T>& items, std::size_t from, std::size_t count) {
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(from),
              items.begin() + static_cast<std::ptrdiff_t>(from + count));
}

void RemoveItems(Unit& unit, ListKind kind, std::size_t from, std::size_t count) {
  switch (kind) {
    case ListKind::kChildren: return EraseRange(unit.children, from, count);
    case ListKind::kInline: return EraseRange(unit.header.tokens, from + 1, count);
    case ListKind::kNextLine: return EraseRange(unit.items.tokens, from, count);
    case ListKind::kFreeTokens: return EraseRange(unit.header.tokens, from, count);
  }
}

// A token of the tree: in the unit's header line, or in its counted line.
struct TokenRef {
  Path path;
  bool inItems = false;
  int index = 0;
};

std::string* Find(Unit& root, const TokenRef& ref) {
  Unit* unit = Find(root, ref.path);
  if (unit == nullptr) return nullptr;
  if (ref.inItems && unit->kind != Kind::kNextLineList) return nullptr;
  Line& line = ref.inItems ? unit->items : unit->header;
  if (ref.index >= static_cast<int>(line.tokens.size())) return nullptr;
  return &line.tokens[ref.index];
}

// Every unit's path, outer units first.
void CollectPaths(const Unit& unit, Path& path, std::vector<Path>& out) {
  out.push_back(path);
  for (int i = 0; i < static_cast<int>(unit.children.size()); ++i) {
    path.push_back(i);
    CollectPaths(unit.children[i], path, out);
    path.pop_back();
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

std::vector<TokenRef> TokensOf(Unit& root) {
  std::vector<TokenRef> refs;
  for (const Path& path : PathsOf(root)) {
    const Unit& unit = *Find(root, path);
    if (!unit.hasHeader) continue;
    for (int i = 0; i < static_cast<int>(unit.header.tokens.size()); ++i) {
      if (i != unit.count) refs.push_back({path, false, i});
    }
    if (unit.kind == Kind::kNextLineList) {
      for (int i = 0; i < static_cast<int>(unit.items.tokens.size()); ++i)
        refs.push_back({path, true, i});
    }
  }
  return refs;
}

// ---- The search -------------------------------------------------------------

class Search {
 public:
  Search(const std::string& original, const CandidateJudge& judge, const ShrinkOptions& options)
      : judge_(judge), options_(options) {
    best_ = ReadStructure(ParseLines(original));
    bestText_ = Render(best_);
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
      std::string text = Render(candidates[i]);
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
  template <typename Without, typename SizeOf>
  bool RemoveChunks(std::size_t size, const Without& without, const SizeOf& sizeOf) {
    if (size < 2) return false;
    bool changed = false;
    for (std::size_t chunk = std::max<std::size_t>(size / 2, 1); !Over();) {
      bool removedAtThisSize = false;
      for (std::size_t from = 0; from < size && !Over();) {
        std::vector<Unit> batch;
        std::vector<std::size_t> starts;
        for (std::size_t at = from; at < size && batch.size() < Parallel(); at += chunk) {
          const std::size_t count = std::min(chunk, size - at);
          if (count >= size) continue;
          Unit candidate = best_;
          without(candidate, at, count);
          batch.push_back(std::move(candidate));
          starts.push_back(at);
        }
        if (batch.empty()) break;
        if (const int accepted = TryFirst(std::move(batch)); accepted >= 0) {
          // The chunk went; the items after it moved up to where it was.
          changed = removedAtThisSize = true;
          size = sizeOf();
          from = starts[accepted];
        } else {
          from = starts.back() + chunk;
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
  // problems' bounds (n >= 1).
  bool ReduceList(const Path& path, ListKind kind) {
    const Unit* unit = Find(best_, path);
    if (unit == nullptr) return false;
    return RemoveChunks(
        ListSize(*unit, kind),
        [&](Unit& candidate, std::size_t at, std::size_t count) {
          RemoveItems(*Find(candidate, path), kind, at, count);
        },
        [&] { return ListSize(*Find(best_, path), kind); });
  }

  bool RemovePass() {
    bool changed = false;
    for (const Path& path : PathsOf(best_)) {
      if (Over()) break;
      const Unit* unit = Find(best_, path);
      if (unit == nullptr) continue;
      if (const auto kind = ListOf(*unit, path.size() == 1)) changed |= ReduceList(path, *kind);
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
      *Find(candidate, ref) = std::move(text);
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
        token->size(),
        [&](Unit& candidate, std::size_t at, std::size_t count) {
          Find(candidate, ref)->erase(at, count);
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
