// The environment a child starts with: the tool's own, or the tool's with
// some variables set for the children of one command.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vesk {

// Made once for a command and shared by every start of it (copies share the
// block), so that a start costs no copy of the environment. Immutable once
// made; any thread may read it.
class ChildEnvironment {
 public:
  // The tool's own environment, as it is at each start.
  ChildEnvironment() = default;
  // The tool's environment as it is now, with each of settings ("NAME=value")
  // in place of the tool's NAME, or added after the rest. No settings: the
  // tool's own, as the default.
  explicit ChildEnvironment(const std::vector<std::string>& settings);

  // The block for SpawnOptions::environment: "NAME=value" strings ending in a
  // null pointer, valid while this object or a copy of it lives; nullptr for
  // the tool's own.
  char* const* Block() const { return block_ ? block_->pointers.data() : nullptr; }
  // The settings it was made with; empty for the tool's own.
  const std::vector<std::string>& Settings() const;

 private:
  struct Strings {
    std::vector<std::string> settings;  // as given
    std::vector<std::string> entries;
    std::vector<char*> pointers;  // into entries, then nullptr
  };
  std::shared_ptr<const Strings> block_;
};

}  // namespace vesk
