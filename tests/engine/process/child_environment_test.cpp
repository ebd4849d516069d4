// The environment made once for a command's children, as a child sees it.
#include "engine/process/child_environment.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/unique_fd.h"
#include "engine/process/child_process.h"
#include "engine/process/spawn_options.h"
#include "tests/support/scoped_env.h"
#include "tests/support/started_child.h"
#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::TempDir;
using test::WaitForExit;

// A child's environment is the tool's own as it is at the start, or the one
// made for it: the tool's as it was then, with the settings in place of the
// tool's variables of those names (one of each name).
TEST(StartChild, EnvironmentIsTheToolsOrTheOneMade) {
  struct Row {
    const char* name;
    std::optional<std::string> toolsB;  // VESK_ENV_B before the environment is made
    std::vector<std::string> settings;
    std::optional<std::string> laterA;  // VESK_ENV_A set after it is made
    std::string printed;                // A|B|how many B there are
  };
  const std::vector<Row> rows = {
      {"the tool's own, as at the start", "old", {}, "later", "later|old|1"},
      {"a setting added", std::nullopt, {"VESK_ENV_A=x"}, std::nullopt, "x|unset|0"},
      {"a setting in place of the tool's", "old", {"VESK_ENV_B=new"}, std::nullopt, "unset|new|1"},
      {"the tool's other variables kept", "old", {"VESK_ENV_A=x"}, std::nullopt, "x|old|1"},
      {"the tool's as it was when made", std::nullopt, {"VESK_ENV_B=new"}, "later", "unset|new|1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const test::ScopedEnv unsetA("VESK_ENV_A", std::nullopt);
    const test::ScopedEnv b("VESK_ENV_B", row.toolsB);
    const ChildEnvironment environment(row.settings);
    EXPECT_EQ(environment.Block() == nullptr, row.settings.empty());
    const test::ScopedEnv a("VESK_ENV_A", row.laterA);
    const UniqueFd out(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    SpawnOptions options;
    options.argv = {"/bin/sh", "-c",
                    "printf '%s|%s|' \"${VESK_ENV_A-unset}\" \"${VESK_ENV_B-unset}\"; "
                    "env | grep -c '^VESK_ENV_B=' | tr -d '\\n'"};
    options.output = out.get();
    options.environment = environment.Block();
    ChildHandle child = StartChild(options);
    ASSERT_TRUE(child.Started());
    WaitForExit(child);
    child.KillAndReap();
    EXPECT_EQ(test::ReadFile(dir / "out"), row.printed);
  }
}

}  // namespace
}  // namespace vesk
