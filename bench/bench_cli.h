#pragma once

// Runs the built velmora-cli (VELMORA_CLI_PATH, set by the benchmark's CMake target) with its
// output sent to /dev/null, so a benchmark times the whole process: start-up, port, exit.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace velmora::bench {

// Runs `program` with `args` (argv[0] is the program's path). The exit code, or -1 when the
// program could not be run or did not exit normally. With an output path, stdout and stderr go
// to that file instead of /dev/null.
inline int RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& output = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = output.empty() ? open("/dev/null", O_WRONLY)
                                   : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The built CLI.
inline int RunCli(const std::vector<std::string>& args, const std::string& output = {}) {
  return RunProgram(VELMORA_CLI_PATH, args, output);
}

}  // namespace velmora::bench
