/*
 * Helpers that bring a job under test into awkward states and then judge the files it left. Fifos
 * hold a child at a known point, while immutable files and a seccomp filter make deletions fail.
 * After the job, LeftoversIn sorts the directory's names into kinds, and CheckLeftovers measures
 * them against the last status shown and the outcome, returning an empty string when they fit.
 */
#include "tests/reliability/reliability_support.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "engine/trial/outcome.h"
#include "tests/support/test_support.h"

namespace vesk::test {

// Also false when the name already exists, since mkfifo does not replace it.
bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// Opening a fifo for writing blocks until a reader has it open, so the return itself tells the
// caller that the child has reached its gate. The reader sees end of file once the returned
// descriptor closes. On failure the result holds -1.
UniqueFd OpenGate(const std::string& path) {
  for (;;) {
    // Close-on-exec matters here: a child that inherited this write end would keep the gate open
    // after the test had closed its own.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return UniqueFd(fd);
  }
}

// Gives -1 for empty text; text that does not begin with a number makes std::stoi throw.
int ReadGrandchildPid(const std::string& readyFifo) {
  const std::string text = ReadFile(readyFifo);
  return text.empty() ? -1 : std::stoi(text);
}

namespace {

bool ChangeImmutable(const std::string& path, bool immutable) {
  // Read access is enough for the flag ioctls, and O_NONBLOCK keeps the open from waiting if the
  // path is a fifo.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return false;
  int flags = 0;
  // The flags are set as a whole, so the present ones are read first and just the immutable bit is
  // changed.
  if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
  flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

}  // namespace

bool SetImmutable(const std::string& path, bool immutable) {
  return ChangeImmutable(path, immutable);
}

// Setting the flag is not taken as proof: the probe must also survive an unlink. The flag has to
// be cleared before the final unlink, or the probe would stay behind.
bool ImmutableSupported(const std::string& directory) {
  const std::string probe = directory + "/immutable-probe";
  WriteFile(probe, "probe");
  const bool set = SetImmutable(probe, true);
  const bool stuck = set && ::unlink(probe.c_str()) != 0;
  if (set) SetImmutable(probe, false);
  ::unlink(probe.c_str());
  return stuck;
}

bool RefuseDeletionsFromThisThreadOn() {
  // Without this, the kernel refuses a filter from a thread lacking CAP_SYS_ADMIN.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  // Jump counts are instructions skipped: a match on the first call number skips 2 and one on
  // unlinkat skips 1, both landing on the last return, which fails the call with EPERM. Other
  // calls, renames included, reach the ALLOW before it.
  sock_filter filter[] = {
#if defined(__x86_64__)
      // Calls made through another architecture's table pass untouched.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
#endif
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_unlink
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unlink, 2, 0),
#else
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unlinkat, 2, 0),
#endif
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unlinkat, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  // The filter cannot be removed again, and threads or children created by this thread afterwards
  // inherit it.
  return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// Must run before the directory is removed, as an immutable file cannot be unlinked.
ImmutableFiles::~ImmutableFiles() { ClearAll(); }

bool ImmutableFiles::Add(const std::string& path) {
  // A path is recorded only once its flag is set, so ClearAll touches no other file.
  if (!SetImmutable(path, true)) return false;
  paths_.push_back(path);
  return true;
}

void ImmutableFiles::ClearAll() {
  for (const std::string& path : paths_) SetImmutable(path, false);
  paths_.clear();
}

Leftovers LeftoversIn(const std::string& directory, const std::vector<std::string>& testFiles) {
  Leftovers left;
  for (const std::string& name : ListDir(directory)) {
    // The test's own files are dropped before any name is classified.
    if (std::find(testFiles.begin(), testFiles.end(), name) != testFiles.end()) continue;
    if (name == "input.txt") {
      left.input = true;
    } else if (name == "output.txt") {
      left.output = true;
    } else if (name.size() == 7 && name.find_first_not_of("0123456789") == std::string::npos) {
      // Exactly seven digits: "0001234" counts as an answer, "001234" goes to others.
      left.answers.push_back(name);
    } else {
      left.others.push_back(name);
    }
  }
  return left;
}

std::string CheckLeftovers(const Leftovers& left, const std::string& lastStatus,
                           Outcome outcome, const std::string& directory,
                           const std::vector<std::string>& possibleAnswers) {
  std::string wrong;
  // Adds to the text instead of stopping, so one call reports every mismatch.
  const auto expect = [&](bool holds, const char* what) {
    if (!holds) wrong += std::string(what) + "; ";
  };
  const std::size_t n = left.answers.size();

  for (const std::string& other : left.others) wrong += "unexpected file " + other + "; ";
  for (const std::string& answer : left.answers) {
    expect(answer[0] == '0', "a seven-digit name that is no renamed answer");
    const std::string content = ReadFile(directory + "/" + answer);
    expect(std::find(possibleAnswers.begin(), possibleAnswers.end(), content) !=
               possibleAnswers.end(),
           "a renamed answer holds something no program wrote for this input");
  }

  if (lastStatus.empty()) {
    expect(!left.input && !left.output && n == 0, "files although no step was announced");
  } else if (lastStatus == "Running Generator") {
    // The input is not checked, as a generator cut short may or may not have written it.
    expect(!left.output && n == 0, "answers although only the generator ran");
  } else if (lastStatus == "Running Program 1" || lastStatus == "Running Program 2") {
    // However the trial ends, program 1's renamed answer goes with it.
    expect(left.input, "the input file is gone");
    // output.txt is tolerated here, because a program stopped midway may have created it.
    expect(n == 0, "a renamed answer outlived its trial");
  } else if (lastStatus == "Comparing Difference") {
    expect(left.input, "the input file is gone");
    expect(n == 0 && !left.output, "a renamed answer outlived its trial");
  } else if (lastStatus == "Deleting Temp Files") {
    expect(left.input, "the input file is gone");
    // A halt can interrupt the deletion, so none, one or both answers may remain.
    expect(n <= 2 && !left.output, "more than the two renamed answers");
  } else if (lastStatus == "Terminating") {
    expect(left.input, "the input file is gone");
    expect(n == 0 && !left.output, "answers left after the last trial");
    expect(outcome == Outcome::kDifference, "\"Terminating\" shown, but the outcome is no difference");
  } else {
    wrong += "unknown status " + lastStatus + "; ";
  }

  // These rules come on top of those for the status, so one stray answer can be reported twice.
  switch (outcome) {
    case Outcome::kDifference:
      expect(left.input && n == 0 && !left.output, "a difference must leave only the input");
      break;
    case Outcome::kGenTimeLimit:
    case Outcome::kProg1TimeLimit:
    case Outcome::kProg1NoOutput:
      expect(n == 0, "a renamed answer although program 1 failed");
      break;
    case Outcome::kProg2TimeLimit:
    case Outcome::kProg2NoOutput:
      expect(n == 0, "program 1's renamed answer stayed when program 2 failed");
      break;
    // Other outcomes, kAborted among them, are judged by the last status alone.
    default:
      break;
  }
  return wrong;
}

}  // namespace vesk::test
