// Where the kept transcripts of two conversations (transcript_relay.h) part.
#pragma once

#include <string>

namespace vesk {

// Where two transcripts first differ: "the conversations first differ at
// line 4: program 1's \"program> ? 7\", program 2's \"program> ? 6\"" (or
// "... program 2's ended"); empty when they are the same or one cannot be
// read.
std::string FirstConversationDifference(const std::string& transcript1,
                                        const std::string& transcript2);

}  // namespace vesk
