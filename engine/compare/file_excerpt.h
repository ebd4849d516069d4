// A part of a file around one place, for showing it: whole lines where the
// bounds allow, and how many lines the file has past the part.
#pragma once

#include <cstdint>
#include <string>

namespace vesk {

struct FileExcerpt {
  // At most this many bytes are read on either side of the place, and at
  // most this many lines kept on either side of the place's own line.
  static constexpr std::int64_t kBytesAround = 64 * 1024;
  static constexpr std::int64_t kLinesAround = 300;
  // At most this many bytes past the excerpt are read to count its lines;
  // holes of a sparse file are skipped unread (they hold no line feed).
  static constexpr std::int64_t kCountBytes = 16 * 1024 * 1024;

  std::string bytes;
  std::int64_t firstLine = 1;  // the line number of the excerpt's first line
  std::size_t point = 0;       // where the place is in bytes
  bool cutBefore = false;      // the file goes on before the excerpt
  bool cutAfter = false;       // and after it
  std::int64_t bytesRead = 0;  // read from the file to make the excerpt
  // With cutAfter, the lines after the excerpt (a last line without its line
  // feed counts too). linesAfterExact is false when the file is longer than
  // counting reads: then it is how many there are at least.
  std::int64_t linesAfter = 0;
  bool linesAfterExact = true;
};

// Reads the excerpt of the file at path around the byte offset, which is on
// the given line. Reads only the bytes around it and at most kCountBytes
// after it, whatever the file's size; an unreadable file, or one that is not
// a regular file, gives an empty excerpt.
FileExcerpt ReadExcerpt(const std::string& path, std::int64_t offset, std::int64_t line);

}  // namespace vesk
