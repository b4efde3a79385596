#pragma once

// Runs the built velmora-cli (VELMORA_CLI_PATH, set by the benchmark's CMake target) with its
// output sent to /dev/null, so a benchmark times the whole process: start-up, port, exit.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace velmora::bench {

// Runs `program` with `args` (argv[0] is the program's path). The exit code, or -1 when the
// program could not be run or did not exit normally. With an output path, stdout and stderr go
// to that file instead of /dev/null.
//
// posix_spawn, not fork: a fork copies the page tables of this process, simulator threads and
// all, which would charge the tool a start-up cost that a user's shell does not pay.
inline int RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& output = {}) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  const char* path = output.empty() ? "/dev/null" : output.c_str();
  const int flags = output.empty() ? O_WRONLY : O_WRONLY | O_CREAT | O_TRUNC;
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, path, flags, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The built CLI.
inline int RunCli(const std::vector<std::string>& args, const std::string& output = {}) {
  return RunProgram(VELMORA_CLI_PATH, args, output);
}

}  // namespace velmora::bench
