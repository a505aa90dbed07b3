// End-to-end helpers for Linux: a simulator program on its own
// pseudo-terminal, and the host program run on a plug-in with the operator's
// answers coming from a file on its standard input.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/common/sim_process.h"

namespace test_support {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One simulator process, stopped at the end. Its first stdout line names the port.
using simproc::SimulatorProcess;

struct HostRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// Runs `host` on `driver` with `args` in the current directory, the operator typing `answers`.
inline HostRun RunHostProgram(const std::string& host, const std::string& driver,
                              std::vector<std::string> args, const std::string& answers) {
  { std::ofstream("answers.txt") << answers; }
  args.insert(args.begin(), driver);
  args.insert(args.begin(), host);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("answers.txt", O_RDONLY);
    const int out = open("host.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    alarm(60);  // never hang the suite
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  HostRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.output = ReadWholeFile("host.out");
  return run;
}

}  // namespace test_support
