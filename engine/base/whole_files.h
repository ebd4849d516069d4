// A small file read or written whole, for inputs the tool itself handles
// (a failing input being shrunk) and the kernel's files it reads (/proc's,
// a cgroup's), and files of any size copied whole (a saved case).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// Reads the file at path into text; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);

// Makes a new file at path holding text, mode 0644 (before the umask); false
// when one is there already (left as it was) or the file cannot be made or
// written whole. For names the tool has just drawn in a folder of its own.
bool WriteNewFile(const std::string& path, const std::string& text);

// The text of a small file at path, read whole as ReadWholeFile does (one
// of /proc's, or a cgroup's); empty when it cannot be read.
std::string ReadSmallFile(const std::string& path);

// The first bytes of the file at path, at most count of them: as many as
// could be read before its end or an error; empty when it cannot be opened.
// For the start of a file that may be large (a judge's first line).
std::string ReadFirstBytes(const std::string& path, std::size_t count);

// Makes the file at path hold text, replacing it in one step: a fresh file
// of a name no one else uses, made in tempDir (a folder of the tool's own,
// never the user's: any name there could be a file of theirs), renamed over
// it. When path is on another file system than tempDir, where no rename can
// reach, the file is written in place instead. False when it cannot be
// done, leaving what was there (but for a failed write in place). The file
// is created with mode 0644 (before the umask).
bool WriteWholeFile(const std::string& path, const std::string& text,
                    const std::string& tempDir);

// Makes the file at path hold bytes and be executable (mode 0755, whatever
// mode it had), written in place: for a file of the tool's own that no one
// runs or reads while it is written (a program copied out of the compile
// cache, an entry written aside before it is renamed in). False when it
// cannot be written whole.
bool WriteExecutableFile(const std::string& path, std::string_view bytes);

// Makes the file at to a copy of the file at from, replacing it as
// WriteWholeFile does. The bytes are streamed a block at a time, so a file
// of any size is copied in the same small memory. False when from cannot be
// read or the copy cannot be made.
bool CopyWholeFile(const std::string& from, const std::string& to, const std::string& tempDir);

// Writes the first bytes of what the descriptor from holds (read from its
// start, whatever its offset) to the descriptor to: what a child wrote into
// a capture file, passed on to where it would have gone. A negative to
// passes nothing; an error on the way ends it quietly.
void PassOnWritten(int from, std::int64_t bytes, int to);

}  // namespace vesk
