/*
 * Runs the developer tool as a child process with its output on a pipe. The constructor blocks
 * until a first line or the end of output, and takes the port from that line if it has the
 * expected prefix. stop sends a signal, collects the exit status and clears pid_, so a second call
 * returns -1 and the destructor has nothing left to kill.
 */
#include "serve_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "support/test_context.hpp"

extern char** environ;

namespace cxa::test {

ServeProcess::ServeProcess(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  const std::string tool = dev_tool_path().string();
  std::vector<std::string> words{tool};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const int spawned = posix_spawn(&pid_, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this end open, the read below would never see the end of output from a
  // child that exits silently.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start " + tool);
  }

  out_ = out[0];
  char c = 0;
  while (read(out_, &c, 1) == 1 && c != '\n') first_line_.push_back(c);
  const std::string prefix = "serving http://127.0.0.1:";
  if (first_line_.starts_with(prefix)) {
    port_ = std::atoi(first_line_.c_str() + prefix.size());
  }
}

ServeProcess::~ServeProcess() {
  if (pid_ > 0) stop(SIGKILL);
}

int ServeProcess::stop(int signal) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  close(out_);
  out_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace cxa::test
