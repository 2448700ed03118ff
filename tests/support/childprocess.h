#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// A program run in the background, for tests that watch it while it runs (and may
// kill it) or that need what the system counted for it, such as its peak memory.
namespace testsupport {

/// How a child process ended.
struct ChildEnd {
  int status = 0;           ///< the wait status (WIFEXITED, WTERMSIG, ...)
  long maxResidentKiB = 0;  ///< the largest resident set it had, in KiB
  bool exitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
  bool killedBy(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
};

/// Starts `program` with `args` in `workDir`, standard input and output on /dev/null.
/// A child still running after `secondsAllowed` is ended by SIGALRM, so that a hang
/// fails the test instead of stopping it; the destructor kills one not waited for.
class ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const std::filesystem::path& workDir,
               const std::vector<std::string>& args = {}, unsigned secondsAllowed = 120) {
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), args.begin(), args.end());
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot fork");
    if (pid_ == 0) runChild(words, workDir, secondsAllowed);
  }
  ~ChildProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  /// True once the child has ended (it is not reaped: `wait` still tells how).
  bool hasEnded() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }

  /// Sends `signal` to the child.
  void kill(int signal) const { ::kill(pid_, signal); }

  /// Waits for the child to end.
  ChildEnd wait() {
    ChildEnd end;
    rusage usage{};
    if (::wait4(pid_, &end.status, 0, &usage) != pid_) throw std::runtime_error("wait4 failed");
    pid_ = -1;
    end.maxResidentKiB = usage.ru_maxrss;
    return end;
  }

 private:
  [[noreturn]] static void runChild(const std::vector<std::string>& words,
                                    const std::filesystem::path& workDir, unsigned seconds) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::chdir(workDir.c_str()) != 0) ::_exit(127);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::alarm(seconds);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  pid_t pid_ = -1;
};

}  // namespace testsupport
