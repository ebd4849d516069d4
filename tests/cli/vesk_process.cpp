#include "tests/cli/vesk_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace vesk::test {

VeskProcess::VeskProcess(const std::vector<std::string>& args,
                         const std::string& workingDirectory, VeskStreams streams,
                         const std::vector<std::string>& wrapper) {
  std::vector<std::string> argv_text = wrapper;
  argv_text.push_back(VESK_BINARY);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into argv_text, which must stay unchanged until the spawn.
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  const std::string out = captures_ / "out";
  const std::string err = captures_ / "err";
  // Each standard descriptor: the test's, closed, or the default.
  const auto place = [&](int fd, int given, const char* path, int flags) {
    if (given >= 0)
      posix_spawn_file_actions_adddup2(&actions, given, fd);
    else if (given == kClosedStream)
      posix_spawn_file_actions_addclose(&actions, fd);
    else
      posix_spawn_file_actions_addopen(&actions, fd, path, flags, 0644);
  };
  place(STDIN_FILENO, streams.input, "/dev/null", O_RDONLY);
  place(STDOUT_FILENO, streams.output, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
  place(STDERR_FILENO, streams.error, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
  // File actions run in the order added, so this must follow the dup2 calls: run earlier, it would
  // close the test's descriptors before they are copied to 0, 1 or 2.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, terminal;
  sigemptyset(&none);
  sigemptyset(&terminal);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&terminal, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  // Ignored signals stay ignored across exec, so a test runner that ignores SIGINT would otherwise
  // pass that on to vesk.
  posix_spawnattr_setsigdefault(&attr, &terminal);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const int error = posix_spawnp(&pid_, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv_text[0]);
  pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
}

VeskProcess::~VeskProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void VeskProcess::Signal(int signal) const { ::kill(pid_, signal); }

bool VeskProcess::WaitForExit() const {
  // Polling the pidfd does not reap the child, so Wait() can still fetch its status. A timeout (0)
  // and a poll error (-1) both give false.
  pollfd p{pidfd_.get(), POLLIN, 0};
  return ::poll(&p, 1, kPatienceMs) == 1;
}

VeskResult VeskProcess::Wait() {
  VeskResult result;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Once reaped, the pid may be reused; -1 keeps the destructor from killing an unrelated process.
  pid_ = -1;
  // An exit with 3 gives 3; death by SIGKILL (9) gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(captures_ / "out");
  result.err = ReadFile(captures_ / "err");
  return result;
}

VeskResult RunVesk(const std::vector<std::string>& args, const std::string& workingDirectory) {
  return VeskProcess(args, workingDirectory).Wait();
}

namespace {

std::string PathWithFirst(const std::string& folder) {
  const char* path = std::getenv("PATH");
  return folder + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

}  // namespace

// dir_ is declared before path_, so the folder exists when PATH is built and outlives the changed
// PATH.
QuickPythonOnPath::QuickPythonOnPath() : path_("PATH", PathWithFirst(dir_.path())) {
  if (::symlink(Fixture("fast_python").c_str(), (dir_ / "python3").c_str()) != 0)
    throw std::runtime_error("cannot link python3 to the quick fixture");
}

std::vector<std::string> ScratchDirsIn(const std::string& path) {
  std::vector<std::string> dirs;
  for (const std::string& name : ScratchNamesIn(path)) {
    struct stat st;
    // stat() follows symbolic links, so a link to a directory counts; a name that cannot be
    // examined is skipped.
    if (::stat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) dirs.push_back(name);
  }
  return dirs;
}

std::vector<std::string> FixtureRun(const std::string& gen, const std::string& prog1,
                                    const std::string& prog2, std::vector<std::string> more) {
  std::vector<std::string> args = {"run", "-g", Fixture(gen), "-s", Fixture(prog1),
                                   "-p", Fixture(prog2)};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

}  // namespace vesk::test
