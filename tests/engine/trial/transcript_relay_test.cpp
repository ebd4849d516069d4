// A conversation's transcript: each side's lines marked, in the order their
// ends came, a line without its end said so, and the whole cut at its bound.
#include "engine/trial/transcript_relay.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

void Add(Transcript& transcript, int side, const std::string& text) {
  transcript.Add(side, text.data(), text.size());
}

TEST(Transcript, LinesAreMarkedInTheOrderTheirEndsCame) {
  Transcript transcript;
  Add(transcript, 0, "5\n");
  Add(transcript, 1, "? ");
  Add(transcript, 0, "hel");  // the interactor's line, begun before the program's ends
  Add(transcript, 1, "3\n");
  Add(transcript, 0, "lo\n\n");
  Add(transcript, 1, "! 3");
  EXPECT_EQ(transcript.Finish(),
            "interactor> 5\n"
            "program> ? 3\n"
            "interactor> hello\n"
            "interactor> \n"
            "program> ! 3 (no line end)\n");
}

TEST(Transcript, IsCutAtItsBoundAndSaysSo) {
  Transcript transcript;
  const std::string line(1000, 'x');
  for (std::size_t written = 0; written < 2 * kTranscriptBound; written += line.size() + 1)
    Add(transcript, 1, line + "\n");
  const std::string text = transcript.Finish();
  EXPECT_LE(text.size(), kTranscriptBound + 64);
  const std::string cut = "... (cut at " + std::to_string(kTranscriptBound) + " bytes)\n";
  ASSERT_GE(text.size(), cut.size());
  EXPECT_EQ(text.substr(text.size() - cut.size()), cut);
  EXPECT_EQ(text.find(cut), text.size() - cut.size()) << "said once";
}

}  // namespace
}  // namespace vesk
