#include "tests/tool_run.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

namespace {

void pin_to_cpus(unsigned count) {
  cpu_set_t allowed;
  cpu_set_t pinned;
  CPU_ZERO(&pinned);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) ::_exit(124);
  for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<unsigned>(CPU_COUNT(&pinned)) < count; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &pinned);
  }
  if (::sched_setaffinity(0, sizeof pinned, &pinned) != 0) ::_exit(124);
}

}  // namespace

ToolRun run_tool(const std::string& folder, const std::vector<std::string>& arguments, const ToolRunOptions& options) {
  std::vector<char*> argv;
  std::string program = options.program;
  argv.push_back(program.data());
  std::vector<std::string> owned = arguments;
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // [0] is read here, [1] becomes the tool's standard output.
  int pipe_ends[2];
  termios raw{};
  ::cfmakeraw(&raw);  // no newline translation: the bytes arrive as written
  const bool opened = options.on_terminal ? ::openpty(&pipe_ends[0], &pipe_ends[1], nullptr, &raw, nullptr) == 0
                                          : ::pipe(pipe_ends) == 0;
  if (!opened) {
    ADD_FAILURE() << "cannot make the output channel";
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    if (::chdir(folder.c_str()) != 0) ::_exit(120);
    const rlimit address_space{options.address_space_limit, options.address_space_limit};
    if (options.address_space_limit != RLIM_INFINITY && ::setrlimit(RLIMIT_AS, &address_space) != 0) ::_exit(121);
    const rlimit file_size{options.file_size_limit, options.file_size_limit};
    if (options.file_size_limit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &file_size) != 0) ::_exit(121);
    ::umask(static_cast<mode_t>(options.umask));
    if (options.cpus > 0) pin_to_cpus(options.cpus);
    if (options.close_standard_input) ::close(STDIN_FILENO);
    if (options.close_standard_output) ::close(STDOUT_FILENO);
    if (options.drop_root && ::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(122);
    if (options.locale != nullptr) ::setenv("LC_ALL", options.locale, 1);
    ::alarm(options.timeout_seconds);
    ::execv(argv[0], argv.data());
    ::_exit(123);
  }
  ::close(pipe_ends[1]);
  ToolRun run;
  char chunk[4096];
  // A terminal's master side reports EIO, not end of file, once the tool has gone.
  for (ssize_t count; (count = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;) {
    run.output.append(chunk, static_cast<std::size_t>(count));
    if (options.kill_after_lines > 0 &&
        static_cast<std::size_t>(std::count(run.output.begin(), run.output.end(), '\n')) >= options.kill_after_lines) {
      ::kill(child, options.kill_signal);
    }
  }
  ::close(pipe_ends[0]);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return run;
}
