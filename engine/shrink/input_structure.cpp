#include "engine/shrink/input_structure.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vesk {
namespace {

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

void RenderUnit(const Unit& unit, std::string& out) {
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
  for (const Unit& child : unit.children) RenderUnit(child, out);
}

}  // namespace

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

std::string Render(const Unit& root) {
  std::string out;
  RenderUnit(root, out);
  return out;
}

Unit ReadStructure(std::vector<Line> lines) { return StructureReader(std::move(lines)).Read(); }

}  // namespace vesk
