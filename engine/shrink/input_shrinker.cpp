// How a failing input is shrunk.
//
// The input is read as lines of blank-separated tokens and then as a tree of
// units. A unit is one line, plus whatever an integer on it counts:
//   - an inline list: the line's first token counts the tokens after it
//     ("3 7 1 5");
//   - a next-line list: a token of a short line counts the tokens of the next
//     line ("3" then "7 1 5");
//   - groups: a token of a short line counts the units that follow, all of
//     one shape ("n m" then m lines; "t" then t cases, each with its own
//     counts).
// Of the readings that cover the whole input, the one with the fewest
// top-level units wins: the most of the input explained by counts. Counts are
// never searched for but in the input itself, and every count is written from
// the number of its items, so removing items keeps the input well-formed.
//
// The search then repeats, until no step helps: remove items from every list
// (delta debugging, from halves down to single items, outer lists first;
// every list keeps at least one item),
// bring every number that is not a count towards 0 (0 first, then a binary
// search on its size, keeping its sign), and shorten every other token.
#include "engine/shrink/input_shrinker.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <utility>

namespace vesk {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A line of the input: its tokens, and the blanks around them to write it
// back as it was.
struct Line {
  std::string lead;  // blanks before the first token
  std::vector<std::string> tokens;
  std::string separator = " ";  // between tokens: the first the line had
  std::string trail;            // blanks after the last token ('\r' of a CRLF end among them)
  bool ended = true;            // followed by '\n'
};

Line ParseLine(const std::string& text, bool ended) {
  Line line;
  line.ended = ended;
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  line.lead = text.substr(0, at);
  bool separatorSeen = false;
  while (at < text.size()) {
    std::size_t end = at;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    line.tokens.push_back(text.substr(at, end - at));
    std::size_t next = end;
    while (next < text.size() && IsBlank(text[next])) ++next;
    if (next == text.size()) {
      line.trail = text.substr(end);
    } else if (!separatorSeen) {
      line.separator = text.substr(end, next - end);
      separatorSeen = true;
    }
    at = next;
  }
  return line;
}

std::vector<Line> ParseLines(const std::string& text) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      lines.push_back(ParseLine(text.substr(at), false));
      break;
    }
    lines.push_back(ParseLine(text.substr(at, end - at), true));
    at = end + 1;
  }
  return lines;
}

void Render(const Line& line, std::string& out) {
  out += line.lead;
  for (std::size_t i = 0; i < line.tokens.size(); ++i) {
    if (i > 0) out += line.separator;
    out += line.tokens[i];
  }
  out += line.trail;
  if (line.ended) out += '\n';
}

std::optional<std::int64_t> IntegerValue(const std::string& token) {
  std::int64_t value = 0;
  const char* end = token.data() + token.size();
  const auto [stop, error] = std::from_chars(token.data(), end, value);
  if (token.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// A number of any kind ("12", "-3", "2.5", "1e-9"): not a string to shorten,
// since a part of it is mostly no number of the same kind.
bool LooksNumeric(const std::string& token) {
  return token.find_first_not_of("0123456789+-.eE") == std::string::npos &&
         token.find_first_of("0123456789") != std::string::npos;
}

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
std::size_t ItemCount(const Unit& unit) {
  switch (unit.kind) {
    case Kind::kInlineList: return unit.header.tokens.size() - 1;
    case Kind::kNextLineList: return unit.items.tokens.size();
    case Kind::kGroups: return unit.children.size();
    case Kind::kPlain: return 0;
  }
  return 0;
}

void Render(const Unit& unit, std::string& out) {
  if (unit.hasHeader) {
    if (unit.count >= 0) {
      const std::string& token = unit.header.tokens[unit.count];
      const auto value = IntegerValue(token);
      const auto items = static_cast<std::int64_t>(ItemCount(unit));
      if (!value || *value != items) {
        Line header = unit.header;
        header.tokens[unit.count] = std::to_string(items);
        Render(header, out);
      } else {
        Render(unit.header, out);
      }
    } else {
      Render(unit.header, out);
    }
  }
  if (unit.kind == Kind::kNextLineList) Render(unit.items, out);
  for (const Unit& child : unit.children) Render(child, out);
}

std::string Render(const Unit& root) {
  std::string out;
  Render(root, out);
  return out;
}

// ---- Reading the structure -------------------------------------------------

// A header has at most this many tokens: counts sit on short lines.
constexpr std::size_t kHeaderTokensBound = 4;
// Readings kept for each line, and for each step of a run of groups.
constexpr std::size_t kReadingsBound = 6;
constexpr std::size_t kRunStatesBound = 16;
// Work spent on runs of groups before the rest of the input is read as
// plain lines and lists only.
constexpr std::int64_t kGroupWorkBound = 20'000'000;

class StructureReader {
 public:
  explicit StructureReader(std::vector<Line> lines) : lines_(std::move(lines)) {}

  Unit Read() {
    const int n = static_cast<int>(lines_.size());
    readings_.assign(n, {});
    for (int j = n - 1; j >= 0; --j) readings_[j] = ReadingsAt(j);
    // Fewest top-level units from each line to the end.
    std::vector<int> fewest(n + 1, 0), choice(n, 0);
    for (int j = n - 1; j >= 0; --j) {
      fewest[j] = n + 1;
      for (std::size_t a = 0; a < readings_[j].size(); ++a) {
        const int units = 1 + fewest[readings_[j][a].end];
        if (units < fewest[j]) {
          fewest[j] = units;
          choice[j] = static_cast<int>(a);
        }
      }
    }
    Unit root;
    root.kind = Kind::kGroups;
    root.hasHeader = false;
    for (int j = 0; j < n; j = readings_[j][choice[j]].end)
      root.children.push_back(Build(j, choice[j]));
    return root;
  }

 private:
  struct Reading {
    int end = 0;  // the line after the unit
    Kind kind = Kind::kPlain;
    int count = -1;
    std::string shape;                          // groups are all of one shape
    std::vector<std::pair<int, int>> children;  // kGroups: (line, reading) of each
  };

  // One step of a run of groups: where it ends, and the way back.
  struct RunState {
    int end;
    std::string shape;
    int previous;  // index in the step before; -1 for the first
    int line;
    int reading;
  };

  std::vector<Reading> ReadingsAt(int j) {
    const Line& line = lines_[j];
    const int n = static_cast<int>(lines_.size());
    std::vector<Reading> found;
    // The plain reading always stays: the last, in a place kept for it.
    const auto add = [&](Reading reading) {
      for (const Reading& other : found) {
        if (other.end == reading.end && other.shape == reading.shape) return;
      }
      if (found.size() + 1 < kReadingsBound || reading.kind == Kind::kPlain)
        found.push_back(std::move(reading));
    };
    const auto& tokens = line.tokens;
    if (tokens.size() >= 2) {
      if (const auto value = IntegerValue(tokens[0]);
          value && *value == static_cast<std::int64_t>(tokens.size() - 1))
        add({j + 1, Kind::kInlineList, 0, "I", {}});
    }
    if (tokens.size() <= kHeaderTokensBound) {
      for (int t = static_cast<int>(tokens.size()) - 1; t >= 0; --t) {
        const auto value = IntegerValue(tokens[t]);
        if (!value || *value < 0) continue;
        if (j + 1 < n && static_cast<std::int64_t>(lines_[j + 1].tokens.size()) == *value)
          add({j + 2, Kind::kNextLineList, t, "L", {}});
        if (*value >= 1 && *value <= n - j - 1) {
          for (Reading& groups : Groups(j + 1, static_cast<int>(*value))) {
            groups.count = t;
            add(std::move(groups));
          }
        }
      }
    }
    add({j + 1, Kind::kPlain, -1, "P", {}});
    return found;
  }

  // The readings of `count` units of one shape from line start on.
  std::vector<Reading> Groups(int start, int count) {
    std::vector<std::vector<RunState>> steps;
    std::vector<RunState> states = {{start, "", -1, -1, -1}};
    const int n = static_cast<int>(lines_.size());
    for (int k = 0; k < count && !states.empty(); ++k) {
      std::vector<RunState> next;
      for (int s = 0; s < static_cast<int>(states.size()); ++s) {
        const RunState& state = states[s];
        if (state.end >= n) continue;
        const auto& readings = readings_[state.end];
        for (int r = 0; r < static_cast<int>(readings.size()); ++r) {
          if (++groupWork_ > kGroupWorkBound) return {};
          if (k > 0 && readings[r].shape != state.shape) continue;
          const bool seen = std::any_of(next.begin(), next.end(), [&](const RunState& other) {
            return other.end == readings[r].end && other.shape == readings[r].shape;
          });
          if (!seen && next.size() < kRunStatesBound)
            next.push_back({readings[r].end, readings[r].shape, s, state.end, r});
        }
      }
      steps.push_back(std::move(states));
      states = std::move(next);
    }
    std::vector<Reading> found;
    for (int s = 0; s < static_cast<int>(states.size()); ++s) {
      Reading reading{states[s].end, Kind::kGroups, -1, "G(" + states[s].shape + ")", {}};
      reading.children.resize(count);
      const RunState* state = &states[s];
      for (int k = count - 1; k >= 0; --k) {
        reading.children[k] = {state->line, state->reading};
        if (k > 0) state = &steps[k][state->previous];
      }
      found.push_back(std::move(reading));
    }
    return found;
  }

  Unit Build(int j, int r) {
    const Reading& reading = readings_[j][r];
    Unit unit;
    unit.kind = reading.kind;
    unit.header = lines_[j];
    unit.count = reading.count;
    if (reading.kind == Kind::kNextLineList) unit.items = lines_[j + 1];
    for (const auto& [line, child] : reading.children) unit.children.push_back(Build(line, child));
    return unit;
  }

  std::vector<Line> lines_;
  std::vector<std::vector<Reading>> readings_;
  std::int64_t groupWork_ = 0;
};

// ---- Where the search acts ---------------------------------------------------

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
    best_ = StructureReader(ParseLines(original)).Read();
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

  // Delta debugging over one list: chunks of half the list, then of a
  // quarter, down to single items; a chunk whose removal still fails goes,
  // and the search goes on at the same place.
  // A list never loses its last item: an empty input is no input of any
  // shape, and a count of 0 is outside most problems' bounds (n >= 1).
  bool ReduceList(const Path& path, ListKind kind) {
    bool changed = false;
    const Unit* unit = Find(best_, path);
    if (unit == nullptr) return false;
    std::size_t size = ListSize(*unit, kind);
    if (size == 0) return false;
    for (std::size_t chunk = std::max<std::size_t>(size / 2, 1); size > 0 && !Over();) {
      bool removedAtThisSize = false;
      for (std::size_t from = 0; from < size && !Over();) {
        std::vector<Unit> batch;
        std::vector<std::size_t> starts;
        for (std::size_t at = from; at < size && batch.size() < Parallel(); at += chunk) {
          const std::size_t count = std::min(chunk, size - at);
          if (count == size) continue;
          Unit candidate = best_;
          RemoveItems(*Find(candidate, path), kind, at, count);
          batch.push_back(std::move(candidate));
          starts.push_back(at);
        }
        if (batch.empty()) break;
        if (const int accepted = TryFirst(std::move(batch)); accepted >= 0) {
          // The chunk went; the items after it moved up to where it was.
          changed = removedAtThisSize = true;
          size = ListSize(*Find(best_, path), kind);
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
    if (token == nullptr || token->size() < 2 || LooksNumeric(*token)) return false;
    bool changed = false;
    std::size_t size = token->size();
    for (std::size_t chunk = std::max<std::size_t>(size / 2, 1); !Over();) {
      bool removed = false;
      for (std::size_t from = 0; from < size && size > 1 && !Over();) {
        std::vector<Unit> batch;
        std::vector<std::size_t> starts;
        for (std::size_t at = from; at < size && batch.size() < Parallel(); at += chunk) {
          const std::size_t count = std::min(chunk, size - at);
          if (count >= size) continue;
          Unit candidate = best_;
          Find(candidate, ref)->erase(at, count);
          batch.push_back(std::move(candidate));
          starts.push_back(at);
        }
        if (batch.empty()) break;
        if (const int accepted = TryFirst(std::move(batch)); accepted >= 0) {
          changed = removed = true;
          size = Find(best_, ref)->size();
          from = starts[accepted];
        } else {
          from = starts.back() + chunk;
        }
      }
      if (chunk == 1) {
        if (!removed) break;
      } else {
        chunk = std::max<std::size_t>(chunk / 2, 1);
      }
    }
    return changed;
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
