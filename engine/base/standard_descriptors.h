// Standard input, output and error that are really there.
//
// A program started with one of descriptors 0-2 closed (`prog <&-`,
// `prog >&-`) hands that number to the next descriptor it opens. A job's
// event descriptor that lands there is later overwritten when the children's
// standard streams are set up, or read and written as if it were a stream;
// either way the job goes wrong. Every front end therefore fills the gaps
// before it opens anything.
#pragma once

namespace vesk {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, leaving
// open ones as they are. The new descriptors are inheritable, as standard
// streams are. Call it first thing in main, before anything opens a
// descriptor. If /dev/null cannot be opened the process cannot run safely
// and aborts.
void EnsureStandardDescriptors();

}  // namespace vesk
