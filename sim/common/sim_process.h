// A simulator program run as a child process for end-to-end tests and
// benchmarks (POSIX): started with its arguments, its first standard-output
// line taken as the pseudo-terminal it serves, stopped with SIGTERM at the end.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace simproc {

class SimulatorProcess {
 public:
  // `stderrPath`: a file for the simulator's diagnostics ("" keeps ours).
  SimulatorProcess(const std::string& program, std::vector<std::string> args,
                   const std::string& stderrPath = "") {
    int out[2];
    if (pipe(out) != 0) return;
    args.insert(args.begin(), program);
    const int err =
        stderrPath.empty() ? -1 : open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      if (err >= 0) dup2(err, STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (err >= 0) close(err);
    close(out[1]);
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') port_.push_back(c);
    close(out[0]);
  }
  ~SimulatorProcess() { Stop(); }
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;

  // Empty when the simulator did not start.
  const std::string& Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string port_;
};

}  // namespace simproc
