// A pipe's two ends as descriptors the tool owns, for wiring children to
// each other or to the tool.
#pragma once

#include "engine/base/unique_fd.h"

namespace vesk {

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// Makes a pipe whose ends close on exec; false (errno set) when it cannot.
bool MakePipe(Pipe& pipe);

void SetNonBlocking(int fd);

// Whether the pipe whose write end fd is has no reader left.
bool NoReader(int fd);

}  // namespace vesk
