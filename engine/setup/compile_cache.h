// The cache of compiled programs: a source compiled once is copied from the
// cache by the next job that compiles it the same way. Where it is kept, the
// key an entry is filed under (CacheKey), who a compiler is (part of the
// key), an entry written, checked and copied out, and the cache kept small.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Compiled programs the cache keeps, newest by modification time.
inline constexpr std::size_t kCacheEntries = 64;

// $XDG_CACHE_HOME/vesk-compare, else $HOME/.cache/vesk-compare; empty
// when neither is set.
std::string DefaultCacheDir();

// The cache key: a 64-bit FNV-1a hash, as 16 hex digits, of everything a
// compile's result depends on but the local headers' content (which the
// entry keeps and checks): the compiler's identity (its real file, and what
// it says of itself), the flags, the folder the compiler runs in (from which
// relative names in the flags and in its dependencies resolve), the source's
// name as the compiler is given it (whose folder its quoted includes are
// looked up in first, and which __FILE__ says) and the source's content. So
// one source in two folders, each with a header of the same name, is two
// entries.
std::string CacheKey(const std::string& compilerIdentity, const std::vector<std::string>& flags,
                     const std::string& workingDirectory, const std::string& sourceName,
                     std::string_view source);

// Keeps only the newest `keep` regular files of dir by modification time.
void TrimCache(const std::string& dir, std::size_t keep = kCacheEntries);

// Marks the entry at path as used now (its modification time), so that
// TrimCache keeps it among the newest.
void TouchCacheEntry(const std::string& path);

// Puts the entry's program at copy when the entry is whole and made from the
// headers as they are now; false otherwise (copy is then to be compiled).
bool CopyFromCache(const std::string& entry, const std::string& copy);

// Puts the compiled program into the cache under its key, with the headers
// its dependencies (the compiler's rule) name, but the source: written aside,
// then renamed, so no job ever copies half an entry. Nothing is cached when a
// header cannot be read or named on one line. An empty rule names no headers
// (a compiler that was not asked for its dependencies).
void StoreCacheEntry(const std::string& compiled, const std::string& entry, const std::string& rule,
                     const std::string& source, const std::string& workingDirectory);

// Who the compiler at path is, for the cache: its real file (path, size,
// modification time, so that an upgrade or another compiler of the same
// name shows), what it says of itself with -v (its version with the
// package's, its target, how it was built: one run, where -dumpfullversion
// and -dumpmachine would take one each) and the variables that steer it.
// Empty when it cannot be told: the file cannot be looked at, or the
// compiler did not start, did not end with status 0 having said something,
// or stopFd became readable first (it is then ended). Another compiler is
// asked by its own arguments (asking: "--version").
std::string CompilerIdentity(const std::string& path, int stopFd,
                             const std::vector<std::string>& asking = {"-v"});

}  // namespace vesk
