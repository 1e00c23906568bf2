#ifndef WAVWRAP_TESTS_TOOL_RUN_H_
#define WAVWRAP_TESTS_TOOL_RUN_H_

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef WAVWRAP_TESTS_WINDOWS
inline constexpr bool kToolRunsOnWindows = true;  // the tool under test is a .exe, run under wine
#else
inline constexpr bool kToolRunsOnWindows = false;
#endif

#ifdef WAVWRAP_NAMED_TEMPORARIES
inline constexpr bool kNamedTemporaries = true;  // no unnamed files anywhere: a killed run may leave hidden ones
#else
inline constexpr bool kNamedTemporaries = false;
#endif

// The tests' library of faults (fault_injection.cc), preloaded into a run:
// none for a Windows program, nor under a sanitizer, whose runtime must be
// the first library loaded.
#if defined(WAVWRAP_FAULT_INJECTION) && !defined(WAVWRAP_SANITIZED)
inline constexpr const char* kFaultInjection = WAVWRAP_FAULT_INJECTION;
#else
inline constexpr const char* kFaultInjection = nullptr;
#endif

/// The setting that preloads it, for ToolRunOptions::environment.
inline std::string preloading_faults() { return std::string("LD_PRELOAD=") + kFaultInjection; }

/// Skips the rest of a test that needs the library of faults where there is none.
#define SKIP_WITHOUT_FAULT_INJECTION() \
  if (kFaultInjection == nullptr)      \
  GTEST_SKIP() << "no library of faults to preload into a Windows program or a sanitized one"

/// True for a hidden temporary of the tool's, which a killed run may leave in
/// a folder that makes no unnamed files.
inline bool is_hidden_temporary(const std::string& name) { return name.starts_with(".wavwrap-"); }

/// True for what a killed run may leave in this build's usual folders.
inline bool is_leftover_temporary(const std::string& name) { return kNamedTemporaries && is_hidden_temporary(name); }

/// Skips the rest of a test whose fixture has no meaning on Windows, saying why.
#define SKIP_ON_WINDOWS(why) \
  if (kToolRunsOnWindows) GTEST_SKIP() << "no Windows meaning: " << (why)

/// For a row of a table that has no meaning on Windows: true, after saying why.
bool skipped_on_windows(const std::string& row, const char* why);

/// The status of a run whose /dev could not be hidden: no mount namespace to be had.
inline constexpr int kCannotHideDev = 125;
/// What the shell sees of a Windows console program ended by Ctrl-C: the low
/// byte of STATUS_CONTROL_C_EXIT (0xC000013A).
inline constexpr int kControlCExitStatus = 0x3A;
/// The status of a run that could have no PID namespace of its own.
inline constexpr int kNoPidNamespace = 119;
/// The status of a run that could not give up CAP_FOWNER.
inline constexpr int kKeptFowner = 118;

struct ToolRun {
  int status = -1;     // exit status as the shell sees it; 128 + n after signal n
  std::string output;  // every byte written to standard output
};

struct ToolRunOptions {
  rlim_t address_space_limit = RLIM_INFINITY;
  rlim_t file_size_limit = RLIM_INFINITY;  // a write past it fails, no root needed
  rlim_t stack_limit = RLIM_INFINITY;      // the main thread's stack, and every thread's by default
  rlim_t descriptor_limit = RLIM_INFINITY;
  rlim_t process_limit = RLIM_INFINITY;  // of the user's processes and threads: with drop_root, no thread to be had
  int umask = 022;                       // the run's, so permission bits are foreseeable
  bool close_standard_input = false;
  bool close_standard_output = false;  // then nothing of the output is seen
  const char* output_file = nullptr;   // standard output written there, and nothing seen
  bool reader_leaves = false;          // the pipe's reader goes after the first bytes, as head does
  bool sigpipe_ignored = false;        // started with SIGPIPE ignored, as by `trap '' PIPE`
  bool without_dev = false;            // an empty /dev in a mount namespace of its own: no /dev/null
  bool drop_root = false;              // run as nobody, so permission bits hold
  bool without_fowner = false;         // as root: without CAP_FOWNER, as a trimmed service may run
  uid_t user = 65534;                  // whom drop_root runs as: nobody, unless a test needs a user of its own
  unsigned timeout_seconds = 60;       // SIGALRM ends a hung run
  const char* locale = nullptr;        // LC_ALL for the run, if set
  bool on_terminal = false;            // standard output a pseudo-terminal in raw mode, not a pipe
  // Standard error where standard output goes, the terminal or the pipe;
  // under wine the output then comes back as it is, CR LF and wine's own lines too.
  bool errors_too = false;
  // Where not 0, the run is let go this many milliseconds of every twenty
  // times as many (SIGSTOP, SIGCONT), as a slow card would pace its copy,
  // until it is sent its kill_signal.
  unsigned paced_ms = 0;
  const char* program = WAVWRAP_BINARY;  // another copy of the tool, if set
  // kill_signal once the run is seen making at least this many files at once
  // in its folder, counted again with the run stopped, so that it cannot
  // finish meanwhile; under wine, hidden files there with data (0: never).
  std::size_t kill_while_making_files = 0;
  const char* kill_once_exists = nullptr;  // kill_signal once this path exists (nullptr: never)
  const char* kill_once_shown = nullptr;   // kill_signal once the output holds this (nullptr: never)
  // On a terminal, at kill_once_shown: the terminal held, as by Ctrl-S, for
  // a second with the run free of the pacing; then kill_signal sent with the
  // terminal still held, or where it is 0, the terminal let go (Ctrl-Q).
  bool hold_terminal = false;
  unsigned short terminal_columns = 0;  // the terminal's width, where not 0
  int kill_signal = SIGKILL;
  int then_signal = 0;                     // sent at once after kill_signal, as by a hasty second stop (0: none)
  unsigned cpus = 0;                       // pinned to this many of the CPUs the test may use (0: all of them)
  std::vector<std::string> environment{};  // NAME=value settings added for the run
  // Run as process 1 of a PID namespace of its own, which sees no other
  // process; the kill options signal it there.
  bool own_pid_namespace = false;
};

/// Windows ends each line with CR LF: checked, so that every test can state
/// the output with plain line feeds.
std::string without_carriage_returns(const std::string& output);

/// Runs the built wavwrap in folder with the given arguments. Output from a
/// Windows tool comes back with its CR LF line ends checked and made LF.
ToolRun run_tool(const std::string& folder, const std::vector<std::string>& arguments,
                 const ToolRunOptions& options = {});

#endif  // WAVWRAP_TESTS_TOOL_RUN_H_
