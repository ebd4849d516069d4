// `vesk languages`: the table of languages (engine/setup/languages.h), with
// where each compiler and interpreter was found.
#pragma once

namespace vesk::cli {

// Prints one block a row: its extensions, its commands, and each tool's
// path on PATH or "not found" with how to install it. A broken user file is
// named on standard error (status kExitCannotRun); otherwise 0.
int LanguagesCommand();

}  // namespace vesk::cli
