#include "tests/tool_run.h"

#include "tests/cpu_pinning.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <thread>
#include <vector>

namespace {

#ifdef WAVWRAP_LAUNCHER
constexpr const char* kLauncher = WAVWRAP_LAUNCHER;
#else
constexpr const char* kLauncher = "";
#endif

// Once data is in it: the copy has started, and the file is long since marked
// to vanish with the process.
std::size_t hidden_temporaries_with_data(const std::string& folder) {
  std::size_t count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (is_hidden_temporary(entry.path().filename().string()) && entry.file_size(error) > 0) ++count;
  }
  return count;
}

// The files of folder that process holds open with no name of their own yet:
// unnamed (O_TMPFILE shows as "#<number> (deleted)") or under a hidden name.
std::size_t unseen_files_held(pid_t process, const std::string& folder) {
  const std::string prefix = std::filesystem::canonical(folder).string() + "/";
  std::size_t count = 0;
  std::error_code error;
  const std::filesystem::path descriptors = "/proc/" + std::to_string(process) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (error || !target.starts_with(prefix)) continue;
    const std::string name = target.substr(prefix.size());
    if ((name.starts_with('#') && name.ends_with(" (deleted)")) || is_hidden_temporary(name)) ++count;
  }
  return count;
}

// Whether this process hands CAP_FOWNER on as inheritable, which dropping it
// from the bounding set leaves to a root program.
bool fowner_inheritable() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("CapInh:")) return ((std::stoull(line.substr(7), nullptr, 16) >> CAP_FOWNER) & 1) != 0;
  }
  return false;
}

// A run that is making files has not finished: counted again with the run
// stopped, so that it cannot finish between the look and the signal.
bool is_making_files(pid_t process, const std::string& folder, std::size_t at_least) {
  const auto making = [&] {
    return (kToolRunsOnWindows ? hidden_temporaries_with_data(folder) : unseen_files_held(process, folder)) >= at_least;
  };
  if (!making()) return false;
  (void)::kill(process, SIGSTOP);
  const bool still = making();
  if (!still) (void)::kill(process, SIGCONT);
  return still;  // left stopped: the signal lands there
}

void wait_for_folder_to_settle(const std::string& folder) {
  constexpr auto kStill = std::chrono::milliseconds(150);
  constexpr auto kAtMost = std::chrono::seconds(3);
  const auto names_in = [&folder] {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> seen = names_in();
  auto still_since = start;
  while (std::chrono::steady_clock::now() - still_since < kStill &&
         std::chrono::steady_clock::now() - start < kAtMost) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> now = names_in();
    if (now != seen) {
      seen = std::move(now);
      still_since = std::chrono::steady_clock::now();
    }
  }
}

// In a mount namespace of the child's own, an empty /dev: nothing there opens.
bool hide_dev() {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("wavwrap-test", "/dev", "tmpfs", 0, "size=64k") == 0;
}

}  // namespace

std::string without_carriage_returns(const std::string& output) {
  std::string lines;
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n') continue;
    if (output[i] == '\n' && (i == 0 || output[i - 1] != '\r')) {
      ADD_FAILURE() << "a line feed without a carriage return at byte " << i;
    }
    lines += output[i];
  }
  return lines;
}

bool skipped_on_windows(const std::string& row, const char* why) {
  if (!kToolRunsOnWindows || why == nullptr) return false;
  std::cout << "skipped on Windows, " << row << ": no Windows meaning: " << why << "\n";
  return true;
}

ToolRun run_tool(const std::string& folder, const std::vector<std::string>& arguments, const ToolRunOptions& options) {
  std::vector<char*> argv;
  std::string launcher = kLauncher;
  if (!launcher.empty()) argv.push_back(launcher.data());
  std::string program = options.program;
  argv.push_back(program.data());
  std::vector<std::string> owned = arguments;
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // Made before the fork: a child of a test with threads may not allocate.
  std::vector<std::string> settings = options.environment;
  if (options.locale != nullptr) settings.push_back(std::string("LC_ALL=") + options.locale);
  std::vector<std::string> inherited;
  for (char** setting = environ; *setting != nullptr; ++setting) {
    const std::string_view line = *setting;
    const std::string_view name_and_equals = line.substr(0, line.find('=') + 1);
    if (std::ranges::none_of(settings, [&](const std::string& own) { return own.starts_with(name_and_equals); })) {
      inherited.emplace_back(line);
    }
  }
  std::vector<char*> environment;
  for (std::vector<std::string>* list : {&inherited, &settings}) {
    for (std::string& setting : *list) environment.push_back(setting.data());
  }
  environment.push_back(nullptr);

  // [0] is read here, [1] becomes the tool's standard output.
  int pipe_ends[2];
  termios raw{};
  ::cfmakeraw(&raw);  // no newline translation: the bytes arrive as written
  winsize size{};
  size.ws_col = options.terminal_columns;
  const bool opened =
      options.on_terminal ? ::openpty(&pipe_ends[0], &pipe_ends[1], nullptr, &raw, &size) == 0 : ::pipe(pipe_ends) == 0;
  if (!opened) {
    ADD_FAILURE() << "cannot make the output channel";
    return {};
  }
  // Where the tool is the first process of a PID namespace, the one between
  // sends its number here, so that the kill options signal the tool itself.
  int tool_number[2] = {-1, -1};
  if (options.own_pid_namespace && ::pipe2(tool_number, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot make the pipe for the tool's number";
    return {};
  }
  if (options.without_fowner && fowner_inheritable()) return {kKeptFowner, ""};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    if (options.errors_too) ::dup2(pipe_ends[1], STDERR_FILENO);
    // Paced, in a process group of its own under the suite's: stopped in a
    // group left orphaned (a suite run in the background whose shell went),
    // it would get the SIGHUP the kernel sends such a group.
    if (options.paced_ms > 0) (void)::setpgid(0, 0);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    if (::chdir(folder.c_str()) != 0) ::_exit(120);
    // As a shell starts a command in the foreground: a suite started in the
    // background or under nohup would hand on its ignored stops.
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) (void)::signal(stop, SIG_DFL);
    (void)::signal(SIGPIPE, options.sigpipe_ignored ? SIG_IGN : SIG_DFL);
    const auto limit = [](auto resource, rlim_t value) {
      const rlimit both{value, value};
      if (value != RLIM_INFINITY && ::setrlimit(resource, &both) != 0) ::_exit(121);
    };
    limit(RLIMIT_AS, options.address_space_limit);
    limit(RLIMIT_FSIZE, options.file_size_limit);
    limit(RLIMIT_STACK, options.stack_limit);
    limit(RLIMIT_NOFILE, options.descriptor_limit);
    limit(RLIMIT_NPROC, options.process_limit);
    if (options.output_file != nullptr) {
      const int output = ::open(options.output_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (output < 0 || ::dup2(output, STDOUT_FILENO) < 0) ::_exit(126);
      ::close(output);
    }
    if (options.without_dev && !hide_dev()) ::_exit(kCannotHideDev);
    ::umask(static_cast<mode_t>(options.umask));
    if (options.cpus > 0 && !pin_to_cpus(options.cpus)) ::_exit(124);
    if (options.close_standard_input) ::close(STDIN_FILENO);
    if (options.close_standard_output) ::close(STDOUT_FILENO);
    if (options.drop_root && ::geteuid() == 0 && ::setuid(options.user) != 0) ::_exit(122);
    // Out of the bounding set, which is all a root program's capabilities
    // come from, unless they are inheritable (fowner_inheritable).
    if (options.without_fowner && ::prctl(PR_CAPBSET_DROP, CAP_FOWNER, 0, 0, 0) != 0) ::_exit(kKeptFowner);
    if (options.own_pid_namespace) {
      // The next child is the namespace's first process; this one only passes its status on.
      if (::unshare(CLONE_NEWPID) != 0) ::_exit(kNoPidNamespace);
      const pid_t first = ::fork();
      if (first < 0) ::_exit(kNoPidNamespace);
      if (first > 0) {
        (void)!::write(tool_number[1], &first, sizeof first);
        ::close(tool_number[1]);
        // The timeout is kept here: a namespace's first process never gets a
        // signal it has no handler for (SIGALRM) from inside it.
        int status = 0;
        for (unsigned waited_ms = 0; ::waitpid(first, &status, WNOHANG) == 0; waited_ms += 10) {
          if (waited_ms >= options.timeout_seconds * 1000) ::kill(first, SIGKILL);
          ::usleep(10000);
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      }
    }
    // Only the standard descriptors, as a shell hands a command: whatever
    // ran the suite (ctest, say) may hold others open.
    if (::close_range(3, ~0U, 0) != 0) {
      for (int fd = 3; fd < 1024; ++fd) (void)::close(fd);
    }
    ::alarm(options.timeout_seconds);  // not inherited: set in the process that becomes the tool
    ::execvpe(argv[0], argv.data(), environment.data());
    ::_exit(123);
  }
  ::close(pipe_ends[1]);
  pid_t tool = child;
  if (options.own_pid_namespace) {
    ::close(tool_number[1]);
    pid_t first = 0;
    if (::read(tool_number[0], &first, sizeof first) == sizeof first) tool = first;  // none: no namespace was had
    ::close(tool_number[0]);
  }
  ToolRun run;
  bool stopped = false;
  bool paused = false;  // by the pacing
  // Ctrl-S holds the terminal's output where IXON is on, as in a terminal's usual mode.
  if (options.hold_terminal) {
    termios held{};
    ::tcgetattr(pipe_ends[0], &held);
    held.c_iflag |= IXON;
    held.c_cc[VSTOP] = '\x13';  // the raw termios the terminal was made with has none
    held.c_cc[VSTART] = '\x11';
    ::tcsetattr(pipe_ends[0], TCSANOW, &held);
  }
  const auto stop_child = [&options, &stopped, &paused, tool, &pipe_ends] {
    // Held, the run goes free of the pacing, so that a message falls due.
    if (options.hold_terminal) {
      (void)!::write(pipe_ends[0], "\x13", 1);
      (void)::kill(tool, SIGCONT);
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (options.kill_signal != 0) ::kill(tool, options.kill_signal);
    // A stop is to end the run while the terminal is still held.
    if (options.hold_terminal && options.kill_signal == 0) (void)!::write(pipe_ends[0], "\x11", 1);
    if (options.then_signal != 0) ::kill(tool, options.then_signal);
    (void)::kill(tool, SIGCONT);
    stopped = true;
    paused = false;
  };
  char chunk[4096];
  auto next_pace = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.paced_ms);
  // A terminal's master side reports EIO, not end of file, once the tool has gone.
  for (;;) {
    // Looked at on every pass, when the kill waits for files being made,
    // with the output still read.
    const bool stops_when_seen = options.kill_while_making_files > 0 || options.kill_once_exists != nullptr;
    if (stops_when_seen && !stopped) {
      if (options.kill_while_making_files > 0 && is_making_files(tool, folder, options.kill_while_making_files)) {
        stop_child();
      }
      if (options.kill_once_exists != nullptr && ::access(options.kill_once_exists, F_OK) == 0) stop_child();
    }
    // Paced until it is stopped, which then goes its own pace.
    int wait_ms = stops_when_seen && !stopped ? 1 : -1;
    if (options.paced_ms > 0 && !stopped) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= next_pace) {
        (void)::kill(tool, paused ? SIGCONT : SIGSTOP);
        paused = !paused;
        next_pace = now + std::chrono::milliseconds(options.paced_ms * (paused ? 19 : 1));
      }
      const auto to_next = std::chrono::duration_cast<std::chrono::milliseconds>(next_pace - now).count() + 1;
      wait_ms = wait_ms < 0 ? static_cast<int>(to_next) : std::min(wait_ms, static_cast<int>(to_next));
    }
    pollfd output{pipe_ends[0], POLLIN, 0};
    if (wait_ms >= 0 && ::poll(&output, 1, wait_ms) == 0) continue;
    const ssize_t count = ::read(pipe_ends[0], chunk, sizeof chunk);
    if (count <= 0) break;
    run.output.append(chunk, static_cast<std::size_t>(count));
    if (options.kill_once_shown != nullptr && !stopped &&
        run.output.find(options.kill_once_shown) != std::string::npos) {
      stop_child();
    }
    if (options.reader_leaves) break;
  }
  ::close(pipe_ends[0]);
  if (paused) (void)::kill(tool, SIGCONT);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  // Wine closes a process's handles after its end is seen, and a file marked
  // to vanish with them goes a moment later: the folder is read once it has
  // held still for a while, within a bound.
  if (kToolRunsOnWindows) wait_for_folder_to_settle(folder);
  if (options.kill_while_making_files > 0 && !stopped)
    ADD_FAILURE() << "the run ended before it was seen making a file";
  if (options.kill_once_exists != nullptr && !stopped)
    ADD_FAILURE() << "the run ended before " << options.kill_once_exists << " was made";
  if (options.kill_once_shown != nullptr && !stopped)
    ADD_FAILURE() << "the run ended before it showed " << options.kill_once_shown;
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  if (kToolRunsOnWindows && !options.errors_too) run.output = without_carriage_returns(run.output);
  return run;
}
