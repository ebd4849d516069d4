// The standard streams the children of a job see.
//
// The engine starts children with vesk's own standard input, output and
// error. In a terminal that would let a program under test read keystrokes
// (or stop on SIGTTIN, or wait for ever on a script's open pipe) and write
// into vesk's standard output, where scripts read the two result lines. So
// for the length of a job, standard input is /dev/null and standard output
// is standard error: the children see no input but their files, and whatever
// they print stays visible without touching the results.
#pragma once

#include "engine/unique_fd.h"

namespace vesk::cli {

// Redirects descriptors 0 and 1 as described above while it exists and puts
// the originals back when it goes. Main thread, before the job starts and
// after every child has been reaped.
class ChildStdio {
 public:
  ChildStdio();
  ~ChildStdio();
  ChildStdio(const ChildStdio&) = delete;
  ChildStdio& operator=(const ChildStdio&) = delete;

 private:
  UniqueFd savedInput_;
  UniqueFd savedOutput_;
};

}  // namespace vesk::cli
