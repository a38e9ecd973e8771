/*
 * Writes small shell scripts that stand in for real programs and reads back how they were called.
 * add() turns a behaviour into shell lines for add_script(), which puts a recording line in front
 * and saves the script through write_executable(). Each run appends to a log on disk that calls()
 * parses, so the printf formats in add_script() and the separators in calls() must change
 * together.
 */
#include "support/fake_programs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "support/temp_dir.hpp"

namespace cxa::test {

// A quote cannot be escaped inside single quotes, so each one closes the word, adds \' and reopens
// it: it's becomes 'it'\''s'. Empty text gives '', still one word.
std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

void write_executable(const std::filesystem::path& file, std::string_view content) {
  // Written under a temporary name and renamed, so a running copy is never
  // rewritten in place.
  const std::filesystem::path temporary = file.string() + ".tmp";
  // The umask can take bits off this mode, and a leftover temporary keeps its old one, hence the
  // fchmod before the rename.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), temporary.string());
  std::string_view rest = content;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // close() may overwrite errno, so it is saved first.
      const int error = errno;
      ::close(fd);
      throw std::system_error(error, std::generic_category(), temporary.string());
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  ::fchmod(fd, 0755);
  ::close(fd);
  std::filesystem::rename(temporary, file);
}

FakeBin::FakeBin(std::filesystem::path dir) : dir_(std::move(dir)) {
  std::filesystem::create_directories(dir_);
}

std::filesystem::path FakeBin::add_script(const std::string& name, std::string_view body) {
  const std::filesystem::path log = dir_ / (name + ".calls");
  std::string script = "#!/bin/sh\n";
  // One record per call: the argument count, then each argument after a US
  // (\037), ended by RS (\036) and a line break.
  script += "{ printf '%s' \"$#\"; for arg in \"$@\"; do printf '\\037%s' \"$arg\"; done;";
  script += " printf '\\036\\n'; } >> " + shell_quote(log.string()) + "\n";
  script += body;
  if (!body.empty() && body.back() != '\n') script += '\n';
  const std::filesystem::path path = dir_ / name;
  write_executable(path, script);
  return path;
}

std::filesystem::path FakeBin::add(const std::string& name, const FakeBehaviour& behaviour) {
  std::string body;
  if (behaviour.sleep.count() > 0) {
    const auto ms = behaviour.sleep.count();
    // Adding 1000 and dropping the first digit keeps leading zeros: for 1050 ms, 50 becomes 1050
    // and then 050, so the line is sleep 1.050.
    body += "sleep " + std::to_string(ms / 1000) + "." +
            std::to_string(1000 + ms % 1000).substr(1) + "\n";
  }
  // A script that exits by itself skips the output and the exit code below.
  body += behaviour.script;
  if (!body.empty() && body.back() != '\n') body += '\n';
  if (!behaviour.out.empty()) body += "printf '%s' " + shell_quote(behaviour.out) + "\n";
  if (!behaviour.err.empty()) body += "printf '%s' " + shell_quote(behaviour.err) + " >&2\n";
  body += "exit " + std::to_string(behaviour.exit_code) + "\n";
  return add_script(name, body);
}

FakeBin::Calls FakeBin::calls(const std::string& name) const {
  const std::string log = read_file(dir_ / (name + ".calls"));
  Calls calls;
  std::size_t start = 0;
  // A record without its closing \x1e\n, such as one still being written, is left out.
  for (std::size_t end; (end = log.find("\x1e\n", start)) != std::string::npos; start = end + 2) {
    const std::string_view record = std::string_view(log).substr(start, end - start);
    std::vector<std::string> args;
    // The count before the first \x1f is skipped: 2\x1fa\x1fb gives a and b, and a bare 0 gives an
    // empty list.
    std::size_t from = record.find('\x1f');
    while (from != std::string_view::npos) {
      const std::size_t next = record.find('\x1f', from + 1);
      args.emplace_back(
          record.substr(from + 1, next == std::string_view::npos ? next : next - from - 1));
      from = next;
    }
    calls.push_back(std::move(args));
  }
  return calls;
}

void FakeBin::clear_calls() const {
  std::error_code ignored;
  // A missing folder gives an empty range here, not an exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir_, ignored)) {
    if (entry.path().extension() == ".calls") std::filesystem::remove(entry.path(), ignored);
  }
}

}  // namespace cxa::test
