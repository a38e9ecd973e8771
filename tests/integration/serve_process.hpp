#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace cxa::test {

// `codex-assistant-dev [ARGS] serve …` running as a child process, with the
// test's environment (set HOME first). Construction waits for the line that
// names the address; the destructor kills the child if it still runs.
class ServeProcess {
 public:
  explicit ServeProcess(const std::vector<std::string>& args);
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  // The first line the tool printed, e.g. "serving http://127.0.0.1:PORT/".
  [[nodiscard]] const std::string& first_line() const { return first_line_; }
  // The port in that line; 0 when the line did not name one.
  [[nodiscard]] int port() const { return port_; }

  // Sends `signal` and waits for the exit: the exit status, or -1 when the
  // child ended by a signal.
  int stop(int signal);

 private:
  pid_t pid_ = -1;
  int out_ = -1;  // read end of the child's stdout, open while it runs
  std::string first_line_;
  int port_ = 0;
};

}  // namespace cxa::test
