#include "engine/process/child_environment.h"

#include <string_view>

extern char** environ;

namespace vesk {
namespace {

// The name part of "NAME=value" (the whole entry when it has no "=").
std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

ChildEnvironment::ChildEnvironment(const std::vector<std::string>& settings) {
  if (settings.empty()) return;
  auto strings = std::make_shared<Strings>();
  strings->settings = settings;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view name = NameOf(*entry);
    bool replaced = false;
    for (const std::string& setting : settings) replaced = replaced || NameOf(setting) == name;
    if (!replaced) strings->entries.emplace_back(*entry);
  }
  strings->entries.insert(strings->entries.end(), settings.begin(), settings.end());
  // The strings stay where they are from here on: entries is not changed again.
  strings->pointers.reserve(strings->entries.size() + 1);
  for (std::string& entry : strings->entries) strings->pointers.push_back(entry.data());
  strings->pointers.push_back(nullptr);
  block_ = std::move(strings);
}

const std::vector<std::string>& ChildEnvironment::Settings() const {
  static const std::vector<std::string> kNone;
  return block_ ? block_->settings : kNone;
}

}  // namespace vesk
