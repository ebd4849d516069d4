// How the structure of an input is read.
//
// A shape is what a unit looks like: a plain line, an inline list, or a
// header whose counts (at most two, on a short line) each count the tokens
// of the next line or a run of units of one shape. Readings are looked for
// from the top: at a line, each integer of a short header is tried as a
// count; for a run of groups, the shapes of its first unit are read (to a
// bounded depth), and the run is a reading only when every one of its units,
// to the count's last, matches that shape. Matching a known shape is cheap
// and straight; only first units are explored. So a line "3 5" among point
// lines is a header only if every line in its place is one too, all the way.
#include "engine/shrink/input_structure.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

namespace vesk {
namespace {

// A header has at most this many tokens: counts sit on short lines.
constexpr std::size_t kHeaderTokensBound = 4;
// Levels of headers inside one unit ("t", then cases "n m", then lines).
constexpr int kDepthBound = 4;
// Readings kept for each line: the longest, then the simplest.
constexpr std::size_t kReadingsBound = 8;
// Lines matched before the rest of the input is read as plain lines.
constexpr std::int64_t kWorkBound = 60'000'000;
// A structure of more top-level units than this is not told.
constexpr std::size_t kToldUnitsBound = 3;

struct Shape;
using ShapePtr = std::shared_ptr<const Shape>;

struct PartShape {
  int count = 0;
  bool onNextLine = false;
  ShapePtr child;  // of a run of groups
};

struct Shape {
  bool inlineList = false;
  std::vector<PartShape> parts;
  std::string key;  // equal shapes have equal keys; a longer key is a more complex shape
};

ShapePtr PlainShape() {
  static const ShapePtr shape = std::make_shared<Shape>(Shape{false, {}, "P"});
  return shape;
}

ShapePtr InlineShape() {
  static const ShapePtr shape = std::make_shared<Shape>(Shape{true, {}, "I"});
  return shape;
}

ShapePtr HeaderShape(std::vector<PartShape> parts) {
  std::string key = "H";
  for (const PartShape& part : parts) {
    key += "[" + std::to_string(part.count);
    key += part.onNextLine ? std::string("L") : "G" + part.child->key;
    key += "]";
  }
  return std::make_shared<Shape>(Shape{false, std::move(parts), std::move(key)});
}

struct Reading {
  ShapePtr shape;
  int end = 0;  // the line after the unit
};

struct PartOption {
  PartShape part;
  int end = 0;
};

class StructureReader {
 public:
  explicit StructureReader(std::vector<Line> lines)
      : lines_(std::move(lines)), n_(static_cast<int>(lines_.size())) {}

  Structure Read() {
    Structure structure;
    structure.root.hasHeader = false;
    structure.root.parts.resize(1);
    std::vector<ShapePtr> shapes;
    for (int j = 0; j < n_;) {
      ShapePtr shape = PlainShape();
      if (work_ < kWorkBound) shape = ReadingsAt(j, kDepthBound).front().shape;
      readings_.clear();
      j = Match(*shape, j, nullptr);
      shapes.push_back(std::move(shape));
    }
    // Counts found among many lines that stand on their own are as likely
    // chance: such an input is read as plain lines.
    structure.told = shapes.size() <= kToldUnitsBound;
    if (!structure.told) shapes.assign(n_, PlainShape());
    auto& top = structure.root.parts[0].children;
    for (int j = 0, k = 0; j < n_; ++k) {
      auto unit = std::make_shared<Unit>();
      j = Match(*shapes[k], j, unit.get());
      top.push_back(std::move(unit));
    }
    return structure;
  }

 private:
  // Matches shape at line j; returns the line after it, or -1. With build,
  // fills it in, taking the lines (a line is built into one unit only).
  int Match(const Shape& shape, int j, Unit* build) {
    if (j >= n_) return -1;
    ++work_;
    const std::vector<std::string>& tokens = lines_[j].tokens;
    if (shape.inlineList) {
      const auto value = tokens.size() >= 2 ? IntegerValue(tokens[0]) : std::nullopt;
      if (!value || *value != static_cast<std::int64_t>(tokens.size() - 1)) return -1;
    } else if (!shape.parts.empty() && tokens.size() > kHeaderTokensBound) {
      return -1;
    }
    std::vector<std::int64_t> values;
    for (const PartShape& part : shape.parts) {
      if (part.count >= static_cast<int>(tokens.size())) return -1;
      const auto value = IntegerValue(tokens[part.count]);
      if (!value || *value < 0) return -1;
      values.push_back(*value);
    }
    if (build != nullptr) {
      build->inlineList = shape.inlineList;
      build->header = std::move(lines_[j]);
    }
    int at = j + 1;
    for (std::size_t p = 0; p < shape.parts.size(); ++p) {
      const PartShape& partShape = shape.parts[p];
      Part* part = nullptr;
      if (build != nullptr) {
        part = &build->parts.emplace_back();
        part->count = partShape.count;
        part->onNextLine = partShape.onNextLine;
      }
      if (partShape.onNextLine) {
        if (at >= n_ || static_cast<std::int64_t>(lines_[at].tokens.size()) != values[p]) return -1;
        if (part != nullptr) part->items = std::move(lines_[at]);
        ++at;
        continue;
      }
      if (values[p] > n_ - at) return -1;
      for (std::int64_t k = 0; k < values[p]; ++k) {
        std::shared_ptr<Unit> child = part != nullptr ? std::make_shared<Unit>() : nullptr;
        at = Match(*partShape.child, at, child.get());
        if (at < 0) return -1;
        if (part != nullptr) part->children.push_back(std::move(child));
      }
    }
    return at;
  }

  // The ways the token `count` of a header may count what starts at line at.
  std::vector<PartOption> PartOptions(const Line& header, int count, int at, int depth) {
    const auto value = IntegerValue(header.tokens[count]);
    if (!value || *value < 0) return {};
    std::vector<PartOption> options;
    if (at < n_ && static_cast<std::int64_t>(lines_[at].tokens.size()) == *value)
      options.push_back({{count, true, nullptr}, at + 1});
    if (*value >= 1 && *value <= n_ - at && work_ < kWorkBound) {
      for (const Reading& first : ReadingsAt(at, depth - 1)) {
        int end = first.end;
        for (std::int64_t k = 1; k < *value && end >= 0; ++k)
          end = Match(*first.shape, end, nullptr);
        if (end >= 0) options.push_back({{count, false, first.shape}, end});
      }
    }
    return options;
  }

  // The readings of a unit at line j, the longest first, then the simplest.
  const std::vector<Reading>& ReadingsAt(int j, int depth) {
    const std::int64_t key = static_cast<std::int64_t>(j) * (kDepthBound + 1) + depth;
    if (const auto known = readings_.find(key); known != readings_.end()) return known->second;
    std::vector<Reading> found;
    const auto add = [&](ShapePtr shape, int end) {
      for (const Reading& other : found) {
        if (other.shape->key == shape->key) return;
      }
      found.push_back({std::move(shape), end});
    };
    const Line& line = lines_[j];
    const auto& tokens = line.tokens;
    if (tokens.size() >= 2) {
      if (const auto value = IntegerValue(tokens[0]);
          value && *value == static_cast<std::int64_t>(tokens.size() - 1))
        add(InlineShape(), j + 1);
    }
    if (depth > 0 && tokens.size() <= kHeaderTokensBound) {
      const int size = static_cast<int>(tokens.size());
      // One count; the last token first, where a header's count of lines
      // mostly is ("n m" then m edges).
      for (int t = size - 1; t >= 0; --t) {
        for (PartOption& option : PartOptions(line, t, j + 1, depth))
          add(HeaderShape({option.part}), option.end);
      }
      // Two counts, their parts in the order of their tokens.
      for (int first = 0; first < size; ++first) {
        for (int second = first + 1; second < size; ++second) {
          for (const PartOption& a : PartOptions(line, first, j + 1, depth)) {
            for (const PartOption& b : PartOptions(line, second, a.end, depth))
              add(HeaderShape({a.part, b.part}), b.end);
          }
        }
      }
    }
    std::stable_sort(found.begin(), found.end(), [](const Reading& a, const Reading& b) {
      if (a.end != b.end) return a.end > b.end;
      return a.shape->key.size() < b.shape->key.size();
    });
    // The plain reading always stays: the last, in a place kept for it.
    if (found.size() + 1 > kReadingsBound) found.resize(kReadingsBound - 1);
    add(PlainShape(), j + 1);
    return readings_[key] = std::move(found);
  }

  std::vector<Line> lines_;
  int n_;
  std::map<std::int64_t, std::vector<Reading>> readings_;
  std::int64_t work_ = 0;
};

void RenderUnit(const Unit& unit, std::string& out) {
  if (unit.hasHeader) {
    const auto& tokens = unit.header.tokens;
    bool stale =
        unit.inlineList && IntegerValue(tokens[0]) != static_cast<std::int64_t>(tokens.size() - 1);
    for (const Part& part : unit.parts) {
      stale =
          stale || IntegerValue(tokens[part.count]) != static_cast<std::int64_t>(ItemCount(part));
    }
    if (stale) {
      Line header = unit.header;
      if (unit.inlineList) header.tokens[0] = std::to_string(tokens.size() - 1);
      for (const Part& part : unit.parts)
        header.tokens[part.count] = std::to_string(ItemCount(part));
      Render(header, out);
    } else {
      Render(unit.header, out);
    }
  }
  for (const Part& part : unit.parts) {
    if (part.onNextLine) {
      Render(part.items, out);
    } else {
      for (const auto& child : part.children) RenderUnit(*child, out);
    }
  }
}

}  // namespace

std::size_t ItemCount(const Part& part) {
  return part.onNextLine ? part.items.tokens.size() : part.children.size();
}

std::string Render(const Unit& root, std::size_t reserve) {
  std::string out;
  out.reserve(reserve);
  RenderUnit(root, out);
  return out;
}

Structure ReadStructure(std::vector<Line> lines) {
  return StructureReader(std::move(lines)).Read();
}

}  // namespace vesk
