#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/expected_header.h"
#include "tests/expected_output.h"
#include "tests/folder_state.h"
#include "tests/hidden_file_folder.h"
#include "tests/loop_disk.h"
#include "tests/scratch_folder.h"
#include "tests/source_folder.h"
#include "tests/tool_run.h"

namespace {

bool is_regular_file(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

struct PlantedCase {
  const char* what;
  // Plants something at A.WAV, perhaps leading outside; false when it cannot be made here.
  std::function<bool(const ScratchFolder& folder, const ScratchFolder& outside)> plant;
  const char* posix_only = nullptr;  // why the row has no meaning on Windows
};

TEST(Commit, DestinationNamesAreReplacedNeverWrittenThrough) {
  const PlantedCase cases[] = {
      {"symbolic link to a file outside the folder",
       [](const ScratchFolder& f, const ScratchFolder& o) {
         return ::symlink((o / "precious").c_str(), (f / "A.WAV").c_str()) == 0;
       },
       "symbolic links"},
      {"hard link to a file outside the folder",
       [](const ScratchFolder& f, const ScratchFolder& o) {
         return ::link((o / "precious").c_str(), (f / "A.WAV").c_str()) == 0;
       }},
      {"dangling symbolic link",
       [](const ScratchFolder& f, const ScratchFolder& o) {
         return ::symlink((o / "missing").c_str(), (f / "A.WAV").c_str()) == 0;
       },
       "symbolic links"},
      {"symbolic link to a full device",
       [](const ScratchFolder& f, const ScratchFolder&) { return ::symlink("/dev/full", (f / "A.WAV").c_str()) == 0; },
       "symbolic links and /dev"},
      {"FIFO", [](const ScratchFolder& f, const ScratchFolder&) { return ::mkfifo((f / "A.WAV").c_str(), 0644) == 0; },
       "FIFOs"},
      {"device node",
       [](const ScratchFolder& f, const ScratchFolder&) {
         return ::mknod((f / "A.WAV").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;  // what /dev/full is
       },
       "device nodes"},
  };
  const std::string data = patterned_bytes(5000);
  for (const PlantedCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (skipped_on_windows(c.what, c.posix_only)) continue;
    ScratchFolder folder;
    ScratchFolder outside;
    write_file(folder / "A.ZDK", data);
    write_file(outside / "precious", "not to be touched");
    if (!c.plant(folder, outside)) {
      std::cout << "skipped: cannot make a " << c.what << " here\n";
      continue;
    }
    const std::map<std::string, std::string> outside_before = snapshot_of(outside.path());

    const ToolRun run = run_tool(folder.path(), wavwrap_arguments());

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, run_opening() + report("A.ZDK", "A.WAV"));
    EXPECT_TRUE(is_regular_file(folder / "A.WAV"));
    EXPECT_EQ(read_file(folder / "A.WAV"), expected_header(5000) + data);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"A.WAV", "A.ZDK"}));
    EXPECT_EQ(snapshot_of(outside.path()), outside_before);
  }
  struct stat full {};
  ASSERT_EQ(::stat("/dev/full", &full), 0);
  EXPECT_TRUE(S_ISCHR(full.st_mode));
}

struct LinkedSourceCase {
  const char* what;
  std::vector<std::string> arguments;
  std::function<void(const ScratchFolder&)> set_up;
  std::string refused;               // the destination refused as a source
  const char* posix_only = nullptr;  // why the row has no meaning on Windows
};

// Whatever the order of the listing, no source loses a byte and the run stops
// at the destination that reaches one.
TEST(Commit, ADestinationReachingAnySourceIsRefused) {
  const LinkedSourceCase cases[] = {
      {"another source's name", wavwrap_arguments("ZDK", "X.ZDK"),
       [](const ScratchFolder& f) {
         write_file(f / "A.ZDK", "first");
         write_file(f / "A.X.ZDK", "second");
       },
       "A.X.ZDK"},
      {"a hard link to another source", wavwrap_arguments(),
       [](const ScratchFolder& f) {
         write_file(f / "A.ZDK", "first");
         write_file(f / "F.ZDK", "second");
         ::link((f / "F.ZDK").c_str(), (f / "A.WAV").c_str());
       },
       "A.WAV"},
      {"a symbolic link to another source", wavwrap_arguments(),
       [](const ScratchFolder& f) {
         write_file(f / "A.ZDK", "first");
         write_file(f / "F.ZDK", "second");
         ::symlink("F.ZDK", (f / "A.WAV").c_str());
       },
       "A.WAV", "symbolic links"},
      {"a hard link to a source that is itself a symbolic link", wavwrap_arguments(),
       [](const ScratchFolder& f) {
         write_file(f / "A.ZDK", "first");
         write_file(f / "data", "second");
         ::symlink("data", (f / "F.ZDK").c_str());
         ::symlink("data", (f / "A.WAV").c_str());
       },
       "A.WAV", "symbolic links"},
  };
  for (const LinkedSourceCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (skipped_on_windows(c.what, c.posix_only)) continue;
    ScratchFolder folder;
    c.set_up(folder);
    const std::map<std::string, std::string> before = snapshot_of(folder.path());

    const ToolRun run = run_tool(folder.path(), c.arguments);

    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(run.output.ends_with(" => " + c.refused + "\n" + is_source(c.refused))) << run.output;
    std::map<std::string, std::string> after = snapshot_of(folder.path());
    for (const auto& [name, entry] : before) EXPECT_EQ(after[name], entry) << name;
  }
}

TEST(Commit, TwoSourcesOfOneDestinationStopAtTheSecond) {
  ScratchFolder folder;
  const std::map<std::string, std::string> sources = {{"a.zdk", "lower"}, {"a.ZDK", "upper case"}};
  for (const auto& [name, bytes] : sources) write_file(folder / name, bytes);

  const ToolRun run = run_tool(folder.path(), wavwrap_arguments());

  EXPECT_EQ(run.status, 255);
  const std::string first = run.output.substr(run_opening().size(), 5);
  const std::string second = first == "a.zdk" ? "a.ZDK" : "a.zdk";
  EXPECT_EQ(run.output,
            run_opening() + report(first, "a.WAV") + report(second, "a.WAV") + is_another_destination("a.WAV"));
  EXPECT_EQ(read_file(folder / "a.WAV"),
            expected_header(static_cast<std::uint32_t>(sources.at(first).size())) + sources.at(first));
  for (const auto& [name, bytes] : sources) EXPECT_EQ(read_file(folder / name), bytes);
}

mode_t permission_bits(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// path as wine shows it to Windows programs: on drive Z:, with backslashes.
std::string windows_path_of(const std::string& path) {
  std::string windows_path = "Z:" + path;
  std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
  return windows_path;
}

// The letters attrib shows for path (A archive, H hidden, S system), as Windows sees the file.
std::string windows_attributes(const std::string& path) {
  const std::string command = "wine cmd /c attrib \"" + windows_path_of(path) + "\" 2>/dev/null";
  // NOLINTNEXTLINE(cert-env33-c): the test's own command, of a path it made
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe{::popen(command.c_str(), "r"), &::pclose};
  char line[1024] = {};
  if (!pipe || std::fgets(line, sizeof line, pipe.get()) == nullptr) return "attrib failed";
  std::string letters = line;
  if (const std::size_t drive = letters.find("Z:"); drive != std::string::npos) letters.resize(drive);
  std::erase(letters, ' ');
  return letters;
}

// Made hidden while written, a file takes its name as a plain one, or with
// the attributes of the file it replaces, as Unix keeps permission bits.
TEST(Commit, WindowsFilesComeOutShownNotHidden) {
  if (!kToolRunsOnWindows) GTEST_SKIP() << "Windows file attributes";
  ScratchFolder folder;
  write_file(folder / "new.ZDK", "data");
  write_file(folder / "plain.ZDK", "data");
  write_file(folder / "plain.WAV", "earlier");
  write_file(folder / "system.ZDK", "data");
  write_file(folder / "system.WAV", "earlier");
  ASSERT_EQ(windows_attributes(folder / "plain.WAV"), "A");
  const std::string make_system = "wine cmd /c attrib +s \"" + windows_path_of(folder / "system.WAV") + "\" >/dev/null";
  ASSERT_EQ(std::system(make_system.c_str()), 0);  // NOLINT(cert-env33-c): the test's own command
  ASSERT_EQ(windows_attributes(folder / "system.WAV"), "AS");

  const ToolRun run = run_tool(folder.path(), wavwrap_arguments());

  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(windows_attributes(folder / "new.WAV"), "A");
  EXPECT_EQ(windows_attributes(folder / "plain.WAV"), "A");
  EXPECT_EQ(windows_attributes(folder / "system.WAV"), "AS");
  EXPECT_EQ(read_file(folder / "system.WAV"), expected_header(4) + "data");
}

// Such a card ignores letter case yet numbers each spelling of a name apart,
// so no identity shows that take1.RAW is take1.raw.
TEST(Commit, ARecordersExfatCardLosesNoSource) {
  SKIP_ON_WINDOWS("loop devices and FUSE");
  const ScratchFolder folder;
  const LoopDisk card(folder.path(), LoopDisk::Kind::kExfatThroughFuse);
  if (!card.why_not().empty()) GTEST_SKIP() << card.why_not();
  const struct {
    const char* source;
    const char* source_suffix;
    const char* target_suffix;
    int status;
    std::string output;
  } cases[] = {
      {"take1.raw", "raw", "RAW", 255, report("take1.raw", "take1.RAW") + is_source("take1.RAW")},
      // The card folds every letter, not ASCII alone: xä and xÄ are one file there.
      {"x\xc3\xa4", "\xc3\xa4", "\xc3\x84", 255, report("x\xc3\xa4", "x\xc3\x84") + is_source("x\xc3\x84")},
      {"take1.raw", "raw", "wav", 0, report("take1.raw", "take1.wav")},  // the card converts as any folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target_suffix);
    const std::string source = card.path() + "/" + c.source;
    write_file(source, "data");
    const ToolRun run = run_tool(card.path(), wavwrap_arguments(c.source_suffix, c.target_suffix));
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, run_opening(c.source_suffix, c.target_suffix) + c.output);
    EXPECT_EQ(read_file(source), "data");
    std::filesystem::remove(source);
    std::filesystem::remove(card.path() + "/take1.wav");
  }
}

// A replaced file's bits stay, but never more open than the source's, so a
// private recording stays private; its owner stays only where it is the
// source's. A new name takes the source's bits less the umask. Root runs it
// without CAP_FOWNER, as a trimmed service may, which changes only the bits
// of files it owns.
TEST(Commit, ReplacedFilesKeepWhatOfTheirAccessTheSourceAllows) {
  SKIP_ON_WINDOWS("permission bits and owners");
  const bool as_root = ::geteuid() == 0;
  const uid_t me = ::geteuid();
  const gid_t my_group = ::getegid();
  const struct {
    const char* stem;
    mode_t source_bits;
    std::function<void(const std::string&)> existing;  // at the destination name
    mode_t expected_bits;
    bool needs_root = false;
    uid_t source_owner = 0;  // as root: the source's owner and group, and the replaced file's
    uid_t existing_owner = 0;
    uid_t expected_owner = 0;
  } cases[] = {
      {"private", 0600, nullptr, 0600},
      {"open", 0666, nullptr, 0644},  // less the run's umask, 022
      {"kept", 0644,
       [](const std::string& path) {
         write_file(path, "earlier");
         ::chmod(path.c_str(), 0640);
       },
       0640},
      {"private-over-open", 0600,
       [](const std::string& path) {
         write_file(path, "earlier");
         ::chmod(path.c_str(), 0666);
       },
       0600},
      {"linked", 0600, [](const std::string& path) { ::symlink("/dev/null", path.c_str()); }, 0600},
      {"same-owner", 0644, [](const std::string& path) { write_file(path, "earlier"); }, 0644, true, 1234, 1234, 1234},
      {"other-owner", 0644, [](const std::string& path) { write_file(path, "earlier"); }, 0644, true, 0, 1234, 0},
      {"same-owner-private", 0644,
       [](const std::string& path) {
         write_file(path, "earlier");
         ::chmod(path.c_str(), 0600);
       },
       0600, true, 1234, 1234, 1234},
  };
  ScratchFolder folder;
  for (const auto& c : cases) {
    if (c.needs_root && !as_root) continue;
    const std::string source = folder / (std::string(c.stem) + ".ZDK");
    const std::string destination = folder / (std::string(c.stem) + ".WAV");
    write_file(source, "data");
    ::chmod(source.c_str(), c.source_bits);
    if (c.existing) c.existing(destination);
    if (c.needs_root) {
      ASSERT_EQ(::chown(source.c_str(), c.source_owner, c.source_owner), 0);
      ASSERT_EQ(::chown(destination.c_str(), c.existing_owner, c.existing_owner), 0);
    }
  }

  const ToolRun run = run_tool(folder.path(), wavwrap_arguments(), {.umask = 022, .without_fowner = as_root});
  if (run.status == kKeptFowner) GTEST_SKIP() << "CAP_FOWNER is inheritable here, so a run keeps it";

  ASSERT_EQ(run.status, 0) << run.output;
  for (const auto& c : cases) {
    if (c.needs_root && !as_root) continue;
    SCOPED_TRACE(c.stem);
    const std::string destination = folder / (std::string(c.stem) + ".WAV");
    EXPECT_EQ(permission_bits(destination), c.expected_bits);
    EXPECT_EQ(read_file(destination), expected_header(4) + "data");
    struct stat status {};
    ASSERT_EQ(::stat(destination.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, c.needs_root ? c.expected_owner : me);
    EXPECT_EQ(status.st_gid, c.needs_root ? static_cast<gid_t>(c.expected_owner) : my_group);
  }
}

// In a sticky, world-writable folder another user plants a link to a file
// only root may read, and a file of theirs at its destination name: the run
// as root must not hand them what it reads.
TEST(Commit, ASharedFolderHandsNoOtherUserAPrivateFile) {
  SKIP_ON_WINDOWS("owners and sticky folders");
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant files as another user";
  const uid_t nobody = 65534;
  ScratchFolder shared;
  ScratchFolder outside;
  ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
  write_file(outside / "secret", "root only");
  ASSERT_EQ(::chmod((outside / "secret").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((outside / "secret").c_str(), (shared / "x.zdk").c_str()), 0);
  ASSERT_EQ(::lchown((shared / "x.zdk").c_str(), nobody, nobody), 0);
  write_file(shared / "x.WAV", "");
  ASSERT_EQ(::chmod((shared / "x.WAV").c_str(), 0666), 0);
  ASSERT_EQ(::chown((shared / "x.WAV").c_str(), nobody, nobody), 0);

  const ToolRun run = run_tool(shared.path(), wavwrap_arguments("zdk", "WAV"));

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(shared / "x.WAV"), expected_header(9) + "root only");
  struct stat status {};
  ASSERT_EQ(::stat((shared / "x.WAV").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 0u);
  EXPECT_EQ(status.st_gid, 0u);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// Without standard input and output the first files opened would take
// descriptors 0 and 1, and buffered messages would be flushed into a destination.
TEST(Commit, ClosedStandardDescriptorsAreNeverTakenByAFile) {
  SKIP_ON_WINDOWS("POSIX descriptors");
  const struct {
    const char* what;
    bool close_output;
    bool without_dev_null;
    int status;
  } cases[] = {
      {"input closed", false, false, 0},
      // The messages are lost, however the descriptor is filled, and the status says so.
      {"input and output closed", true, false, 255},
      {"input and output closed, no /dev/null", true, true, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // In memory, where files are made several at once, if there is such a folder.
    const std::string parent = memory_folder();
    const ScratchFolder folder = parent.empty() ? ScratchFolder() : ScratchFolder(parent);
    std::map<std::string, std::string> sources;
    for (int i = 0; i < 400; ++i) {
      const std::string stem = "a-rather-long-name-so-the-messages-fill-a-buffer-" + std::to_string(i);
      sources[stem] = patterned_bytes(100 + static_cast<std::size_t>(i));
      write_file(folder / (stem + ".ZDK"), sources[stem]);
    }
    const ToolRun run = run_tool(
        folder.path(), wavwrap_arguments(),
        {.close_standard_input = true, .close_standard_output = c.close_output, .without_dev = c.without_dev_null});
    if (run.status == kCannotHideDev) {
      std::cout << "skipped: no mount namespace of its own here\n";
      continue;
    }
    EXPECT_EQ(run.status, c.status);
    if (!c.close_output) {
      EXPECT_TRUE(run.output.starts_with(run_opening()));
    }
    for (const auto& [stem, bytes] : sources) {
      ASSERT_EQ(read_file(folder / (stem + ".WAV")), expected_header(static_cast<std::uint32_t>(bytes.size())) + bytes)
          << stem;
      ASSERT_EQ(read_file(folder / (stem + ".ZDK")), bytes);
    }
    EXPECT_EQ(folder.names().size(), 2 * sources.size());
  }
}

// Where no unnamed files exist, a killed run may leave its hidden temporary;
// that is all it may leave.
std::map<std::string, std::string> without_leftover_temporaries(std::map<std::string, std::string> entries) {
  std::erase_if(entries, [](const auto& entry) { return is_leftover_temporary(entry.first); });
  return entries;
}

// Stopped in the middle of a long copy, by Ctrl-C, SIGTERM, SIGHUP or SIGKILL,
// a run leaves the folder exactly as it found it, the earlier file of that
// name included, and ends as the signal would have it. Only SIGKILL, which no
// run can catch, may leave a hidden temporary, where there are no unnamed
// files; the next run in the folder removes it.
TEST(Commit, RunStoppedMidCopyLeavesTheFolderAsItWas) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(signal);
    if ((signal == SIGTERM || signal == SIGHUP) && skipped_on_windows("SIGTERM, SIGHUP", "Unix signals")) continue;
    ScratchFolder folder;
    write_file(folder / "big.ZDK", "");
    ASSERT_EQ(::truncate((folder / "big.ZDK").c_str(), 3LL << 30), 0);  // sparse: no disk, seconds to copy
    write_file(folder / "big.WAV", "earlier");
    ::chmod((folder / "big.WAV").c_str(), 0640);
    const std::map<std::string, std::string> before = snapshot_of(folder.path());

    // On a terminal the report line comes out as it is printed; the signal
    // lands while the copy goes on.
    const ToolRun run = run_tool(folder.path(), wavwrap_arguments(),
                                 {.on_terminal = true, .kill_while_making_files = 1, .kill_signal = signal});

    // Wine turns SIGINT into Ctrl-C, after which the run ends as a stopped
    // console program does, with STATUS_CONTROL_C_EXIT (0xC000013A), of
    // which the shell sees the low byte; its output is held back there.
    if (kToolRunsOnWindows && signal == SIGINT) {
      EXPECT_EQ(run.status, kControlCExitStatus);
    }
    if (!kToolRunsOnWindows) {
      EXPECT_EQ(run.status, 128 + signal);
      // A worker may have begun the file before the run's report of it; the
      // opening ends with the channel count (in the terminal's character set).
      EXPECT_TRUE(run.output.ends_with(report("big.ZDK", "big.WAV")) || run.output.ends_with("2 ch\n\n")) << run.output;
    }
    if (signal != SIGKILL) {
      EXPECT_EQ(snapshot_of(folder.path()), before);
      continue;
    }
    EXPECT_EQ(without_leftover_temporaries(snapshot_of(folder.path())), before);
    const ToolRun next = run_tool(folder.path(), wavwrap_arguments("XYZ", "WAV"));
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(snapshot_of(folder.path()), before);
  }
}

// Removed only where it is of the tool's own form, a regular file, its maker
// gone, and no live run holding its lock.
TEST(Commit, ALeftoverTemporaryIsRemovedOnlyWhenNoLiveRunHoldsIt) {
  SKIP_ON_WINDOWS("Unix process numbers and locks");
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string of_gone = ".wavwrap-" + std::to_string(gone) + "-";
  const std::string of_this_test = ".wavwrap-" + std::to_string(::getpid()) + "-0000000000000000.tmp";
  ScratchFolder folder;
  // Killed before its header, after it, and before its first byte: each removed.
  write_file(folder / (of_gone + "0000000000000000.tmp"), std::string(44, '\0') + "data");
  write_file(folder / (of_gone + "0000000000000004.tmp"), "RIFF and the rest");
  write_file(folder / (of_gone + "0000000000000005.tmp"), "");
  // Of the form, yet what the tool never writes, or nothing it may open: kept.
  write_file(folder / (of_gone + "0000000000000006.tmp"), "a user's own");
  ASSERT_EQ(::mkfifo((folder / (of_gone + "0000000000000007.tmp")).c_str(), 0644), 0);
  write_file(folder / (of_gone + "0000000000000001.tmp"), "RIFF, locked by a live run");
  // Its maker's number alive, fresh, yet unlocked: removed, since a number
  // seen from another PID namespace, or after a reboot, proves nothing.
  write_file(folder / of_this_test, "RIFF of a run in another PID namespace");
  const timeval hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::mkdir((folder / (of_gone + "0000000000000002.tmp")).c_str(), 0755), 0);
  write_file(folder / ".wavwrap-x-0.tmp", "not of the form");
  // Near misses a user could have made, or an earlier version's counted names: kept, however old.
  write_file(folder / (of_gone + "0.tmp"), std::string(1000, '\0'));
  write_file(folder / (of_gone + "00000000000000a.tmp"), "RIFF");
  write_file(folder / (of_gone + "00000000000000AB.tmp"), "RIFF");
  for (const char* near_miss : {"0.tmp", "00000000000000a.tmp", "00000000000000AB.tmp"}) {
    ASSERT_EQ(::utimes((folder / (of_gone + near_miss)).c_str(), hour_ago), 0);
  }
  write_file(folder / (of_gone + "0000000000000003.tmp.bak"), "not of the form");
  const int held = ::open((folder / (of_gone + "0000000000000001.tmp")).c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  const ToolRun run = run_tool(folder.path(), wavwrap_arguments());
  ::close(held);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, run_opening());
  std::vector<std::string> kept = {of_gone + "0000000000000001.tmp",
                                   of_gone + "0000000000000002.tmp",
                                   of_gone + "0000000000000003.tmp.bak",
                                   of_gone + "0000000000000006.tmp",
                                   of_gone + "0000000000000007.tmp",
                                   ".wavwrap-x-0.tmp",
                                   of_gone + "0.tmp",
                                   of_gone + "00000000000000a.tmp",
                                   of_gone + "00000000000000AB.tmp"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(folder.names(), kept);
}

// The maker's number means nothing to a run in another PID namespace (a
// container sharing the folder), which has only the lock to tell a live
// run's hidden file from a leftover: held from the file's making until
// its rename, however long the run takes between its close and the rename.
TEST(Commit, AHiddenFileStaysLockedUntilItsRenameForARunInAnotherPidNamespace) {
  SKIP_WITHOUT_FAULT_INJECTION();
  const ScratchFolder scratch;
  const FolderOfHiddenFiles hidden(scratch.path());
  if (hidden.path().empty()) GTEST_SKIP() << hidden.why_not();
  const ScratchFolder folder(hidden.path());
  write_file(folder / "take.zdk", "recorded");
  const ScratchFolder flags;
  const std::string held = flags / "held";
  write_file(held, "");
  ToolRun first;
  std::thread first_run([&] {
    first = run_tool(folder.path(), wavwrap_arguments(),
                     {.environment = {preloading_faults(), "WAVWRAP_PAUSE_AT_RENAME=" + held}});
  });
  for (int wait = 0; wait < 2000 && ::access((held + ".reached").c_str(), F_OK) != 0; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool reached = ::access((held + ".reached").c_str(), F_OK) == 0;
  // Any run sweeps leftovers from the folder, whatever its suffix.
  const ToolRun other =
      reached ? run_tool(folder.path(), wavwrap_arguments("XYZ", "WAV"), {.own_pid_namespace = true}) : ToolRun{};
  const auto hidden_meanwhile = static_cast<std::size_t>(std::ranges::count_if(
      snapshot_of(folder.path()), [](const auto& entry) { return is_hidden_temporary(entry.first); }));
  ::unlink(held.c_str());
  first_run.join();
  ASSERT_TRUE(reached) << "the run never came to its rename";
  if (other.status == kNoPidNamespace) GTEST_SKIP() << "no PID namespace to be had here";
  EXPECT_EQ(other.status, 0);
  EXPECT_EQ(hidden_meanwhile, 1u);
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(read_file(folder / "take.WAV"), expected_header(8) + "recorded");
}

// A run killed in a PID namespace of its own leaves hidden files that carry
// its number there, 1, which means nothing outside: the next run, at once,
// removes every one by its lock alone, the one killed while it was being
// made and had no lock yet too.
TEST(Commit, HiddenFilesOfARunKilledInAnotherPidNamespaceGoWithTheNextRun) {
  SKIP_WITHOUT_FAULT_INJECTION();
  const ScratchFolder scratch;
  const FolderOfHiddenFiles hidden(scratch.path());
  if (hidden.path().empty()) GTEST_SKIP() << hidden.why_not();
  const ScratchFolder folder(hidden.path());
  std::vector<std::string> sources;
  for (int i = 0; i < 40; ++i) {
    sources.push_back("take" + std::to_string(i) + ".zdk");
    write_file(folder / sources.back(), "recorded " + std::to_string(i));
  }
  const ScratchFolder flags;
  const std::string made = flags / "made";
  const ToolRun killed = run_tool(folder.path(), wavwrap_arguments(),
                                  {.kill_once_exists = made.c_str(),
                                   .environment = {preloading_faults(), "WAVWRAP_SLOW_CREATE=" + made},
                                   .own_pid_namespace = true});
  if (killed.status == kNoPidNamespace) GTEST_SKIP() << "no PID namespace to be had here";
  ASSERT_EQ(killed.status, 128 + SIGKILL);
  const std::vector<std::string> left = folder.names();
  EXPECT_TRUE(std::ranges::any_of(left, [](const std::string& name) { return name.starts_with(".wavwrap-1-"); }))
      << "the kill left no hidden file: the test proved nothing";

  const ToolRun again = run_tool(folder.path(), wavwrap_arguments());
  EXPECT_EQ(again.status, 0);
  for (const std::string& name : folder.names()) EXPECT_FALSE(is_hidden_temporary(name)) << name;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    EXPECT_EQ(
        read_file(folder / destination_of(sources[i])),
        expected_header(static_cast<std::uint32_t>(9 + std::to_string(i).size())) + "recorded " + std::to_string(i));
  }
}

// A stop waits for a hidden file whose making takes the file system long,
// and removes it; a file made after the stop began is never made at all.
TEST(Commit, AStopWaitsForAHiddenFileBeingMadeHoweverLong) {
  SKIP_WITHOUT_FAULT_INJECTION();
  const ScratchFolder scratch;
  const FolderOfHiddenFiles hidden(scratch.path());
  if (hidden.path().empty()) GTEST_SKIP() << hidden.why_not();
  const ScratchFolder folder(hidden.path());
  for (int i = 0; i < 40; ++i) write_file(folder / ("take" + std::to_string(i) + ".zdk"), "recorded");
  const std::map<std::string, std::string> before = snapshot_of(folder.path());
  const ScratchFolder flags;
  const std::string made = flags / "made";
  const ToolRun run = run_tool(folder.path(), wavwrap_arguments(),
                               {.kill_once_exists = made.c_str(),
                                .kill_signal = SIGTERM,
                                .environment = {preloading_faults(), "WAVWRAP_SLOW_CREATE=" + made}});
  EXPECT_EQ(run.status, 128 + SIGTERM);
  std::map<std::string, std::string> after = snapshot_of(folder.path());
  std::erase_if(after, [](const auto& entry) { return entry.first.ends_with(".WAV"); });  // committed before the stop
  EXPECT_EQ(after, before);
}

// A user's file with a name like an earlier version's leftover, and a source
// of the run: converted like any other, and never taken for a leftover.
TEST(Commit, AUsersFileNamedLikeALeftoverIsASourceLikeAnyOther) {
  ScratchFolder folder;
  const std::string near_miss = ".wavwrap-999999-0.tmp";
  write_file(folder / near_miss, std::string(1000, '\0'));
  write_file(folder / "take.tmp", "data");
  const ToolRun run = run_tool(folder.path(), wavwrap_arguments("tmp", "WAV"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(folder / near_miss), std::string(1000, '\0'));
  EXPECT_EQ(read_file(folder / ".wavwrap-999999-0.WAV"), expected_header(1000) + std::string(1000, '\0'));
  EXPECT_EQ(read_file(folder / "take.WAV"), expected_header(4) + "data");
}

#ifndef WAVWRAP_SANITIZED  // the sanitizers reserve terabytes of address space at start
TEST(Commit, AListingTooLargeForMemoryEndsWithTheAllocationMessage) {
  SKIP_ON_WINDOWS("an address-space limit, which wine itself cannot start under");
  ScratchFolder folder;
  const std::string padding(200, 'p');
  for (int i = 0; i < 60000; ++i) write_file(folder / (padding + std::to_string(i)), "");
  const ToolRun run = run_tool(folder.path(), wavwrap_arguments(), {.address_space_limit = 12u << 20});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.output, run_opening() + cannot_allocate());
}
#endif

}  // namespace
