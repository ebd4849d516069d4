// A small file read or written whole, for inputs the tool itself handles
// (a failing input being shrunk, a saved case).
#pragma once

#include <string>

namespace vesk {

// Reads the file at path into text; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);
// Makes the file at path hold text, replacing it in one step (a fresh file
// beside it, renamed over it); false when that cannot be done, leaving what
// was there. The file is created with mode 0644 (before the umask).
bool WriteWholeFile(const std::string& path, const std::string& text);

}  // namespace vesk
