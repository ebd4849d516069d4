/*
 * Holds the wording of the help and the manual page as constant data: closing paragraphs as plain
 * string constants, and flag tables that are built when first asked for. FlagTextOf takes either
 * table and picks one entry by a single flag name, so one entry serves both its short and its long
 * spelling. No flag is parsed or acted on here. The text describes behaviour that lives in the
 * engine and in the commands, so a change there needs its sentence changed here by hand, except
 * for the few defaults that help lines take from constants.
 */
#include "cli/help_texts.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/setup/job_options.h"

namespace vesk::cli {

// One string made of adjacent literals, which the compiler joins; each printed line ends with its
// own \n, and the last line has none, as in the other footers. The seed rule works out like this:
// with --seed 100, trial 3 gets 100 + 3 - 1 = 102, and --seed-arg --seed 102 -n 1 repeats it,
// since trial 1 of that job gets 102 + 1 - 1. With --seed 100, shard 1/3 runs seeds 101, 104, 107
// and so on. The modulo wraps: from S = 2^63 - 1, trial 2 gets seed 0.
const char* const kRunHelpFooter =
    "Runs trials until the two answers differ: the generator writes the input file, each\n"
    "program reads it and writes its answer to the output file, and the answers are\n"
    "compared. Ends with \"trials: N\" and the outcome on standard output; with\n"
    "--details or --checker, lines about the trial that ended the job come between.\n"
    "Progress (trial and step) is shown on standard error when it is a terminal.\n"
    "Ctrl-C, SIGTERM or SIGHUP halts the job and cleans up.\n"
    "With -j N, N trials run at once, each in a folder of its own inside the scratch\n"
    "directory; the input and output names must then be plain file names. The first\n"
    "failure stops every lane, and its input file is moved here under the input name.\n"
    "With --details, a job that ends with a difference keeps both answers here beside the\n"
    "input, as OUTPUT.1 (program 1's) and OUTPUT.2 (program 2's), and prints where they\n"
    "first differ; a program of the failing trial that crashed or exited with a status\n"
    "other than 0 is named. With --checker PROG, PROG judges each answer of program 2:\n"
    "it runs in the trial's folder as \"PROG INPUT ANSWER2 ANSWER1\" under the time limit;\n"
    "exit status 0 accepts, 1 (wrong answer) and 2 (presentation error) are a difference,\n"
    "shown with the first line it printed; anything else is \"Checker Failed\".\n"
    "A program may be a C++ source (.cpp, .cc, .cxx), compiled once per job with g++\n"
    "and --cxxflags; a C source (.c), compiled with gcc and --cflags; a Python script\n"
    "(.py), run with python3 from PATH (or --python PROG); or any other file, run as it\n"
    "is. Compiled programs are cached in $XDG_CACHE_HOME/vesk-compare (or\n"
    "~/.cache/vesk-compare), newest 64 kept. When the interpreter alone takes more than\n"
    "a tenth of the time limit to start, a note on standard error says so.\n"
    "--memory MIB ends a program whose resident memory (with the processes it starts,\n"
    "where a cgroup can be made) goes over MIB; --wall SECS one that runs for more than\n"
    "SECS of real time. With --seed-arg the generator gets one argument, the trial's\n"
    "seed: S + k - 1 for trial k, modulo 2^63 (S from --seed, or drawn); a failing job\n"
    "prints \"seed: N\" before the last line, and \"--seed-arg --seed N -n 1\" repeats that\n"
    "trial. --shard K/N with --seed S runs only the trials with seeds S+K, S+K+N, ...:\n"
    "N jobs with the same S and K from 0 to N-1 cover the range without overlap.\n"
    "--report FILE writes the job's report as one JSON object when it ends, also when it\n"
    "fails, is halted or refused; \"vesk report FILES...\" sums such reports. FILE may not\n"
    "be a link, a device or a file of the job. With \"--report -\" the report is all that\n"
    "standard output holds, and the lines the job prints go to standard error.\n"
    "What each program cost (the most CPU time and memory of a run, the mean CPU time)\n"
    "is shown on standard error at the end when it is a terminal; --stats prints it on\n"
    "standard output before the last line, as \"stats: PROGRAM runs=N max_cpu_ms=N\n"
    "mean_cpu_ms=X max_memory_kib=N\" lines.\n"
    "With --stdio, a program that printed nothing has no output, and a generator that\n"
    "printed nothing ends the job (\"Generator Has no Output\"). With --runtime-errors (the\n"
    "default with --stdio), a program ended by a signal or with an exit status other than\n"
    "0 ends the job as \"Program1 Runtime Error\" or \"Program2 Runtime Error\", naming\n"
    "the signal or status; --no-runtime-errors (the default without --stdio) judges only\n"
    "the answers.\n"
    "With --shrink, a job that ends on a difference, or program 2 over its limit, without\n"
    "output or with a runtime error, then searches for a smaller input that fails the\n"
    "same way (program 1 sound, --validator accepting) and leaves the smallest as the\n"
    "input file, the original as INPUT.orig, and prints \"shrunk: A -> B bytes\" before the "
    "outcome.\n"
    "With --validator PROG, every input is judged before the programs run (with or without\n"
    "--shrink): PROG runs in the trial's folder with the input on its standard input (and\n"
    "as the input file); exit status 0 accepts it. Any other status ends the job as\n"
    "\"Generator Invalid Input\", the input kept, shown with the first line PROG printed; a\n"
    "crash, a limit or a PROG that cannot start is \"Validator Failed\".\n"
    "With --interactor PROG, an interactive problem: the generator's input is PROG's hidden\n"
    "data, and for each program PROG runs as \"PROG INPUT RESULT\", its standard output\n"
    "wired to the program's standard input and the program's standard output to its\n"
    "standard input. PROG's exit status is its verdict: 0 accepts, 1 (wrong answer) and\n"
    "2 (presentation error) reject (program 1: \"Program1 Wrong Answer\"; program 2: a\n"
    "difference); anything else, a crash or a limit is \"Interactor Failed\", but PROG\n"
    "ended by SIGPIPE after the program stopped reading it rejects the program. PROG's\n"
    "CPU time counts everything it starts. With --checker CHECKER, once PROG accepted\n"
    "both, \"CHECKER INPUT RESULT2 RESULT1\" judges its result files as it judges answers;\n"
    "--float is refused. A conversation in which neither side (nor anything it started)\n"
    "uses CPU time for 2 seconds has stalled (\"Program2 Idleness Limit Exceed\"). With\n"
    "--details the tool relays the two and, on a rejection, keeps PROG's result files\n"
    "(OUTPUT.1, OUTPUT.2) and transcripts of both conversations (OUTPUT.1.transcript,\n"
    "OUTPUT.2.transcript), and says where they first differ.\n"
    "\n"
    "Exit status:\n"
    "  0    --max-trials reached, no difference (\"No difference in N trials\")\n"
    "  1    the answers differ (\"Difference Data Found!\"); the input file keeps the case\n"
    "  2    a child went over a limit (CPU time, memory, wall time), a program left no\n"
    "       output file or had a runtime error, the checker, the validator or the\n"
    "       interactor failed, the validator rejected an input, a conversation stalled, or\n"
    "       the interactor rejected program 1\n"
    "  3    a bad option, a program missing or not compiling, or the scratch directory\n"
    "       could not be made\n"
    "  130  interrupted (\"Aborted\")";

// The short form for the top-level help. It sums up the exit statuses that kRunHelpFooter and
// kCompareHelpFooter give in full, so a status that changes its meaning has to be edited in both
// places. Status 2 means different things for the two commands, which is why each has its own
// sentence.
const char* const kHelpFooter =
    "vesk run exits with 0 when --max-trials is reached with no difference, 1 when the\n"
    "answers differ, 2 when a child goes over a limit, leaves no output or has a runtime\n"
    "error, 3 for a bad option, a missing program or no scratch directory, and 130 when\n"
    "interrupted.\n"
    "vesk compare exits with 0 for same, 1 for different, 2 when a file cannot be read.\n"
    "Use \"vesk run --help\" for more about a job.";

// The order of the statuses in this text is part of the meaning: a failure comes before the rest.
// If one shard ended on a difference and another sent no report, the status described is 1, not 3;
// only without a failure does the missing report count. The numbers are those of a single job, so
// they have to agree with the list at the end of kRunHelpFooter.
const char* const kReportHelpFooter =
    "Reads the JSON reports that \"vesk run --report FILE\" wrote and prints the sum:\n"
    "the reports, trials, trials per second over all of them, how many ended on each\n"
    "outcome, shards of the range that sent no report, and, when any failed, the first\n"
    "failing seed in the range, its saved case and the command that repeats that trial\n"
    "alone. Exits as one job would: with the first failure's status (1 or 2); else 3\n"
    "when a shard sent no report, a job was refused or a report cannot be read; 130\n"
    "when a job was interrupted; 0 when every job reached --max-trials with no\n"
    "difference.";

// The tolerance rules differ in which number scales EPS. Take EPS 0.1, 100 in FILE1 and 111 in
// FILE2, which differ by 11. With --float the bound is 0.1 * 111 = 11.1, so they agree; with
// --float-rel it is 0.1 * 100 = 10, so they do not; with --float-abs it is 0.1. Swapping the files
// makes --float-rel agree, so the order of the arguments matters there. Statuses 0, 1 and 2 are
// written out here and have to match kExitSame, kExitDifferent and kExitUnreadable in
// cli/exit_status.h.
const char* const kCompareHelpFooter =
    "Prints \"same\" or \"different\"; after \"different\", a line that says where the files\n"
    "first differ. With --float, files are compared token by token and two numbers agree\n"
    "when they differ by at most EPS, or by at most EPS times the larger of the two;\n"
    "with --float-abs by at most EPS; with --float-rel by at most EPS times FILE1's\n"
    "number. Numbers equal in value always agree (with EPS 0 only they do), and so do\n"
    "two NaNs.\n"
    "Exit status: 0 same, 1 different, 2 a file cannot be read, 3 a bad command line.";

// The manual's paragraphs are roff, as the page's own text is: "\-" for the
// minus of a flag, a macro such as ".IR" at the start of a line. The line
// of names above each is written by vesk_manual_page.
const std::vector<FlagText>& RunFlagTexts() {
  // Built once, on the first call, since some help lines are joined at run time from
  // kDefaultCxxFlags, kDefaultCFlags and kStdioOutputLimitMiB. Those lines follow a changed
  // constant, but the manual paragraphs beside them spell out the defaults as plain text and need
  // the edit by hand. An entry lists names, value, help and manual in that order. The raw strings
  // keep their line breaks, and roff takes a line for a macro by the dot in its first column, so
  // lines inside them must not be indented. The \& before the full stop under --shrink keeps that
  // line from being read as a macro.
  static const std::vector<FlagText> flags{
      {"-g,--gen", "CMD", "Generator: writes the input file (a command: program, then arguments)",
       R"roff(The generator, which writes the input file (default
.IR Generator.exe ).
Every program's field is a command: the program (a path or a source), then its
arguments, split into words as a shell splits them (quotes and backslashes; nothing
is expanded, no shell runs); a name that is an existing file as a whole, spaces and
all, is that file. An argument that names an existing file by a relative path is made
whole, so that it reaches the file from every lane's folder. In the generator's
arguments
.RI [ A .. B ]
is a whole number from
.I A
to
.I B
and a lone
.B @
is the trial's seed, both drawn anew each trial from its seed: with
.BR \-\-seed\-arg " " \-\-seed " " \fIS\fR
a trial draws the same again (the seed is still passed last).)roff"},
      {"-s,--std", "CMD", "Reference program (a command, as -g)",
       R"roff(The reference program (default
.IR Standard.exe ).)roff"},
      {"-p,--prog", "CMD", "Program under test (a command, as -g)",
       R"roff(The program under test (default
.IR Yourprog.exe ).)roff"},
      {"-i,--input", "NAME", "Input file the generator writes (the tool never reads it)",
       R"roff(The input file the generator writes (default
.IR input.txt ).)roff"},
      {"-o,--output", "NAME", "Output file name: each program's answer",
       R"roff(The output file each program writes its answer to (default
.IR output.txt ).)roff"},
      {"-t,--time-limit", "SECS", "CPU-time limit of every child, 1 to 20 seconds",
       R"roff(CPU-time limit of every program, 1 to 20 seconds (default 1).)roff"},
      {"-w,--ignore-spaces", "", "Compare with all blanks ignored",
       R"roff(Compare with all blanks ignored.)roff"},
      {"-n,--max-trials", "N", "Stop after N agreeing trials (default: run until interrupted)",
       R"roff(Stop after
.I N
agreeing trials (default: run until interrupted).)roff"},
      {"-j,--jobs", "N", "Run N trials at once, each in a folder of its own (0: one per core)",
       R"roff(Run
.I N
trials at once, each in a folder of its own inside the scratch directory
(0: one per core; default 1).
The input and output names must then be plain file names.)roff"},
      {"--float", "EPS", "Compare token by token; numbers agree within EPS (absolute or relative)",
       R"roff(Compare token by token; two numbers agree when they differ by at most
.IR EPS ,
or by at most
.I EPS
times the larger of the two. Words must be equal byte for byte. Numbers equal
in value always agree (1, 1.0 and 1e0 are one number); with
.I EPS
0 only they do, compared as decimals however many digits they have. With
.I EPS
above 0 the nearest doubles are compared. Two NaNs (nan, \-nan, NaN) agree, and
a NaN agrees with nothing else; inf is a word.)roff"},
      {"--float-abs", "EPS", "Compare token by token; numbers agree when |a - b| <= EPS",
       R"roff(As
.BR \-\-float ,
but two numbers agree only when they differ by at most
.IR EPS .)roff"},
      {"--float-rel", "EPS",
       "Compare token by token; numbers agree when |a - b| <= EPS * |a|, a being program 1's",
       R"roff(As
.BR \-\-float ,
but two numbers agree only when they differ by at most
.I EPS
times program 1's number, the reference.
Only one of
.BR \-\-float ,
.B \-\-float\-abs
and
.B \-\-float\-rel
may be given.)roff"},
      {"--checker", "PATH", "A program that judges program 2's answer instead of the comparison",
       R"roff(Let the program
.I PATH
judge each answer of program 2 instead of the comparison: it runs as
.RI \(dq PATH " INPUT ANSWER2 ANSWER1" \(dq
(a command's arguments come before INPUT);
exit status 0 accepts, 1 and 2 are a difference, anything else is
.BR "Checker Failed" .)roff"},
      {"--interactor", "PROG",
       "An interactive problem: each program converses with PROG, which judges it",
       R"roff(An interactive problem: each program converses with
.IR PROG ,
run as
.I "PROG INPUT RESULT"
with its standard output wired to the program's standard input and back; its
exit status is its verdict on the program (0 accepted, 1 wrong answer, 2
presentation error, anything else
.BR "Interactor Failed" ;
ended by SIGPIPE after the program stopped reading, a rejection).
With
.B \-\-checker
the checker then judges the two result files, as
.IR "CHECKER INPUT RESULT2 RESULT1" ;
.B \-\-float
is refused.)roff"},
      {"--stdio", "",
       "Standard streams: the generator prints the input, each program reads it on standard "
       "input and prints its answer (the files keep their names)",
       R"roff(The generator prints the input, and each program reads it on standard input and
prints its answer.)roff"},
      {"--runtime-errors", "",
       "Fail a program ended by a signal or with an exit status other than 0 (\"Program1 "
       "Runtime Error\"); the default with --stdio",
       R"roff(Fail a program ended by a signal or with an exit status other than 0
.RB ( "Program1 Runtime Error" ,
or Program2); the default with
.BR \-\-stdio .)roff"},
      {"--no-runtime-errors", "",
       "Judge only the answers, however the programs ended; the default without --stdio",
       R"roff(Judge only the answers, however the programs ended; the default without
.BR \-\-stdio .)roff"},
      {"--cxxflags", "FLAGS",
       "Flags for g++, for a C++ source, added after the defaults (" +
           std::string(kDefaultCxxFlags) +
           "); \"=FLAGS\" replaces them but for -std, unless FLAGS give one",
       R"roff(Flags for
.B g++
for a C++ source, split on blanks, added after the defaults
.RB ( "\-O2 \-std=gnu++20" );
a value that starts with
.B =
replaces them but for the language standard, which stays unless the value gives a
.B \-std=
of its own.)roff"},
      {"--cflags", "FLAGS",
       "Flags for gcc, for a C source, added after the defaults (" + std::string(kDefaultCFlags) +
           "); \"=FLAGS\" replaces them",
       R"roff(Flags for
.B gcc
for a C source, added after the default
.RB ( \-O2 );
a value that starts with
.B =
replaces it.)roff"},
      {"--sanitize", "",
       "Build C and C++ sources with AddressSanitizer and UndefinedBehaviorSanitizer; a "
       "sanitizer's report is that program's runtime error",
       R"roff(Build C and C++ sources with AddressSanitizer and UndefinedBehaviorSanitizer
.RB ( "\-fsanitize=address,undefined \-fno\-sanitize\-recover=undefined"
.BR "\-fno\-omit\-frame\-pointer \-g" ,
and
.B \-D_GLIBCXX_ASSERTIONS
for C++), after the flags. When a sanitizer of program 1 or 2 reports (an
out-of-bounds access, undefined behaviour), the trial fails as that program's
runtime error, whether or not runtime errors are judged otherwise, and the
report's first lines are among the notes. Such programs run several times
slower; with
.BR \-\-memory ,
their reserved address space is not counted, only their resident memory.)roff"},
      {"--python", "PROG", "The interpreter of .py scripts: a name looked up on PATH, or a path",
       R"roff(The interpreter of Python scripts
.RB ( .py ),
instead of
.B python3
found on PATH: a name is looked up on PATH, a name with a
.B /
is a path. One that is not found or not executable stops the job before
any trial. When the interpreter alone takes more than a tenth of the time
limit to start (measured once, on an empty program), a note on standard
error says so.)roff"},
      {"-d,--details", "",
       "On a difference keep both answers (OUTPUT.1, OUTPUT.2) and say where they differ; "
       "name a program that ended abnormally",
       R"roff(On a difference keep both answers beside the input (as
.IB OUTPUT .1
and
.IB OUTPUT .2\c
) and print where they first differ; name a program that ended abnormally.)roff"},
      {"--memory", "MIB", "Memory limit of every child, MiB of resident memory (default: none)",
       R"roff(Memory limit of every program, in MiB of resident memory (default: none).)roff"},
      {"--wall", "SECS", "Wall-clock limit of every child, in seconds (default: none)",
       R"roff(Wall-clock limit of every program, in seconds (default: none).)roff"},
      {"--output-limit", "MIB",
       "The most the generator and each program may write into a file, in MiB; 0: no limit "
       "(default: " +
           std::to_string(kStdioOutputLimitMiB) + " with --stdio, else none)",
       R"roff(The most the generator and each program may write into a file, in MiB: what it
prints with
.BR \-\-stdio ,
or a file it writes; 0 for no limit (default: 1024 with
.BR \-\-stdio ,
else none). A program over it ends the job as
.BR "Program2 Output Limit Exceed"
(or Program1, Generator); what it printed is not kept.)roff"},
      {"--seed-arg", "",
       "Run the generator with one argument, the trial's seed (S + k - 1 for trial k)",
       R"roff(Run the generator with one argument, the trial's seed:
.IR S " + " k " \- 1"
for trial
.IR k .)roff"},
      {"--seed", "S", "The first trial's seed S (default: drawn at random)",
       R"roff(The first trial's seed (needs
.BR \-\-seed\-arg ;
default: drawn at random).)roff"},
      {"--stats", "", "Print what each program cost on standard output, before the last line",
       R"roff(Print what each program cost on standard output, before the last line.)roff"},
      {"--shrink", "",
       "After a difference, or program 2 over its limit or without output, shrink the input to "
       "the smallest that fails the same way (the original kept as INPUT.orig)",
       R"roff(After a failure, search for a smaller input that fails the same way; the original
is kept as
.IB INPUT .orig\c
\&.)roff"},
      {"--shrink-time", "SECS", "Shrink for at most SECS seconds",
       R"roff(Shrink for at most
.I SECS
seconds (default 30).)roff"},
      {"--validator", "PROG",
       "Judge every input (and each shrinking candidate) before the programs run: PROG reads it "
       "on standard input and accepts it with exit status 0",
       R"roff(Judge every input before the programs run (the generator's, a replayed case's
and, with
.BR \-\-shrink ,
each candidate):
.I PROG
reads it on its standard input and accepts it with exit status 0. Any other
status ends the job as
.BR "Generator Invalid Input" ,
the input kept and the first line
.I PROG
printed shown; a crash, a limit or a
.I PROG
that cannot start is
.BR "Validator Failed" .
A shrinking candidate
.I PROG
rejects does not count.)roff"},
      {"--save-cases", "DIR",
       "Keep each failing case in a numbered folder of DIR (input, answers, outcome)",
       R"roff(Keep each failing case in a new numbered folder of
.IR DIR .)roff"},
      {"--replay", "DIR", "Before the first random trial, run every case saved in DIR",
       R"roff(Before the first random trial, run every case saved in
.IR DIR .)roff"},
      {"--shard", "K/N",
       "Run shard K of N of the seed range from --seed S: the trials with seeds S+K, S+K+N, "
       "S+K+2N, ... (K from 0 to N-1)",
       R"roff(Run only the trials whose seeds are
.IR S + K ,
.IR S + K + N ", ..."
(with
.B \-\-seed
.IR S ),
so that
.I N
jobs, on as many machines, cover one seed range between them.)roff"},
      {"--report", "FILE",
       "When the job ends, however it ends, write its report to FILE as JSON (-: to standard "
       "output, the job's lines then on standard error)",
       R"roff(When the job ends, however it ends, write one JSON object to
.I FILE
(atomically): the options that decide the verdict, trials, seeds covered, the
outcome and its exit status, the failing seed, the saved case, costs and times.
A
.I FILE
that is a link, a folder, a device or a fifo, a file of the job (a program, the
input or output file, a kept answer, the original input) or inside the
.B \-\-save\-cases
or
.B \-\-replay
folder is refused before the job starts (exit status 3) and left as it was.
.B \-\-report \-
writes the report to standard output, and the lines the job prints go to
standard error.)roff"},
      {"-q,--quiet", "", "No progress display", R"roff(No progress display.)roff"},
  };
  // The table is a static that is never changed after it is built, so callers may keep this
  // reference, or one to an entry, for as long as the program runs.
  return flags;
}

// Four flags that also stand in the table of vesk run, under the same names but with words of
// their own: there the reference number is program 1's, here it is FILE1's. Because the names
// overlap, a lookup has to be given the table of the right command. FlagTextOf would find
// --float-rel in either one without complaint and return the other command's wording.
const std::vector<FlagText>& CompareFlagTexts() {
  // The order matters to the text as well as to the listing: the manual paragraphs of --float-abs
  // and --float-rel begin with "The same" and lean on the --float paragraph above them. An entry
  // put between them, or a new order, would make those words point at the wrong flag.
  static const std::vector<FlagText> flags{
      {"-w,--ignore-spaces", "", "Compare with all blanks ignored",
       R"roff(Compare with all blanks ignored.)roff"},
      {"--float", "EPS", "Compare token by token; numbers agree within EPS (absolute or relative)",
       R"roff(Compare token by token, numbers within
.IR EPS ,
as
.B vesk run \-\-float
does.)roff"},
      {"--float-abs", "EPS", "Compare token by token; numbers agree when |a - b| <= EPS",
       R"roff(The same, numbers within
.I EPS
absolutely.)roff"},
      {"--float-rel", "EPS",
       "Compare token by token; numbers agree when |a - b| <= EPS * |a|, a being FILE1's",
       R"roff(The same, numbers within
.I EPS
times
.IR FILE1 's.)roff"},
  };
  return flags;
}

// Walks the table from the top and, within an entry, its comma-separated names from left to right;
// the first match wins, so a name listed twice would give the earlier entry. The name must be one
// spelling with its dashes: "-g" and "--gen" both find the generator's entry, while "gen" and
// "-g,--gen" find nothing. The result refers into flags and copies nothing, so the vector must
// outlive it. That holds for the two static tables, but a reference taken from a temporary vector
// would dangle.
const FlagText& FlagTextOf(const std::vector<FlagText>& flags, std::string_view name) {
  // Taken by reference because this very element is what gets returned; a copy made for the loop
  // would be gone by the time the caller used it.
  for (const FlagText& flag : flags) {
    // What is left to test of this entry's names. The view only moves along the string held by the
    // entry, so cutting names off its front allocates nothing and leaves the table as it was.
    std::string_view names = flag.names;
    // An empty rest means that all names of the entry were tried, and the search moves on to the
    // next entry. An entry whose names are empty is passed over without a comparison.
    while (!names.empty()) {
      // The end of the first remaining name, or npos when that name is the last one: for
      // "-g,--gen" it is 2 at first, then npos for "--gen".
      const std::size_t comma = names.find(',');
      // With npos as the length, substr takes all that is left, so the last name, or the only one,
      // needs no branch of its own. The whole name is compared, not a prefix: "--float" must not
      // stop at "--float-abs" or "--float-rel", nor "--seed" at "--seed-arg", which comes before
      // it in the table.
      if (names.substr(0, comma) == name) return flag;
      // The test for npos is what ends the loop. npos + 1 wraps round to 0, so without it substr
      // would hand back the same last name again and again. Otherwise the rest starts just behind
      // the comma: "-g,--gen" goes on from position 3 as "--gen".
      names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
  }
  // Reached only after every name of every entry has failed to match, which also holds for any
  // name in an empty table. The view is turned into a std::string first so that it can be appended
  // to the literal; the message then ends with the name as it was asked for.
  throw std::logic_error("no help text for " + std::string(name));
}

}  // namespace vesk::cli
