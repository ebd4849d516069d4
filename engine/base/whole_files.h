// A small file read or written whole, for inputs the tool itself handles
// (a failing input being shrunk), and files of any size copied whole (a
// saved case).
#pragma once

#include <string>

namespace vesk {

// Reads the file at path into text; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);
// Makes the file at path hold text, replacing it in one step (a fresh file
// beside it, renamed over it); false when that cannot be done, leaving what
// was there. The file is created with mode 0644 (before the umask).
bool WriteWholeFile(const std::string& path, const std::string& text);
// Makes the file at to a copy of the file at from, replacing it in one step
// as WriteWholeFile does; the bytes are streamed a block at a time, so a
// file of any size is copied in the same small memory. False when from
// cannot be read or the copy cannot be made, leaving what was at to.
bool CopyWholeFile(const std::string& from, const std::string& to);

}  // namespace vesk
