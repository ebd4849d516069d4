// Programs that converse with an interactor instead of reading an input file.
//
// For each of program 1 and program 2 in turn, the interactor starts as
//   interactor... <input> <result>
// (the convention contest tools share: its hidden data, and a file of its
// own to write), its standard output wired to the program's standard input
// and the program's standard output to its standard input. The program
// starts first, so that only it reads what the interactor writes, from the
// interactor's first write. Both run until both have ended. The
// interactor's exit status is its verdict on the program: 0 accepts, 1
// (wrong answer) and 2 (presentation error) reject, anything else, a
// signal, or going over its limits is its own failure (but see SIGPIPE
// below). A checker, when the job has one, then judges the
// two result files as it judges two answers.
#pragma once

#include <functional>
#include <string>

#include "engine/trial/trial.h"

namespace vesk {

class JobControl;
class WatchedChild;

// Runs program 1's conversation, then program 2's, for a trial whose
// generator has run, and fills result: the programs' and the interactor's
// runs, the result files as answer1 and answer2, the failure. Once the
// interactor has accepted both, judgeResults runs with the two result files
// on disk (in the trial's folder, as answer1 and answer2): the job's checker,
// as CHECKER INPUT RESULT2 RESULT1, which marks the trial failed on a
// difference (Role::kChecker, kDifference) or its own failure; it returns
// false when the trial ended there. With setup.keepAnswers the tool relays
// every byte between the two (so the conversation can be recorded:
// transcript1 and transcript2, each line marked by side, cut at
// kTranscriptBound: transcript_relay.h), and on a rejection (the interactor's or the checker's)
// keeps the result files and transcripts (answersKept); without it the two
// are wired straight to each other, which costs nothing. Otherwise nothing
// of the trial's is left but the input.
//
// Limits: the program runs under the trial's limits as RunTrial's programs
// do (in the lane's groups, judged by them); the interactor is counted
// apart, under the same CPU-time and wall-time limits: with everything it
// starts in setup.interactorGroup where that counts CPU time, else its own
// time, its descendants' as the process tree shows them now and then
// (process_tree.h), and at its end the children it waited for. A
// The output limit bounds only the files the program writes itself (its
// conversation is a pipe): one the system ended for a write past it is over
// it; the interactor is not bounded. A conversation in which neither side (nor anything it started)
// used CPU time for setup.limits.idle, with nothing of either runnable, is stalled: both are ended,
// and it is the program's failure (kIdle), unless the program had ended already (then the
// interactor's).
//
// A generator that left no input file fails the trial (kNoOutput) before
// any conversation. The order of judgement: a stop; a side that could not
// start; the program's limits (memory, output, CPU time, wall time); a stall; the interactor's
// failure; its rejection; the program's runtime error when the job judges that; then judgeResults.
// An interactor ended by SIGPIPE (or a shell that ran it exiting with 128 + SIGPIPE) when the
// program no longer read its output (the program ended, or closed its standard input) has rejected
// the program; ended by any other signal it has failed. The worker's thread.
void RunConversations(const TrialSetup& setup, JobControl& control, WatchedChild& watched,
                      TrialHost& host, TrialResult& result,
                      const std::function<bool()>& judgeResults);

}  // namespace vesk
