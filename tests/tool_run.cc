#include "tests/tool_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

ToolRun run_tool(const std::string& folder, const std::vector<std::string>& arguments,
                 const ToolRunOptions& options) {
  std::vector<char*> argv;
  std::string program = WAVWRAP_BINARY;
  argv.push_back(program.data());
  std::vector<std::string> owned = arguments;
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    if (::chdir(folder.c_str()) != 0) ::_exit(120);
    const rlimit limit{options.address_space_limit, options.address_space_limit};
    if (options.address_space_limit != RLIM_INFINITY && ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(121);
    if (options.drop_root && ::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(122);
    ::alarm(options.timeout_seconds);
    ::execv(argv[0], argv.data());
    ::_exit(123);
  }
  ::close(pipe_ends[1]);
  ToolRun run;
  char chunk[4096];
  for (ssize_t count; (count = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;) {
    run.output.append(chunk, static_cast<std::size_t>(count));
  }
  ::close(pipe_ends[0]);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return run;
}
