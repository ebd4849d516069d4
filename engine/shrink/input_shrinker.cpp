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
#include "engine/shrink/unit_paths.h"

namespace vesk {
namespace {

constexpr const char* kLinesKeptNote =
    "the input's lines were kept: no counts in it explain them, so which may go "
    "cannot be told (a validator lets them go)";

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
